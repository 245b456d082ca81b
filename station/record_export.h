// Every module record, oldest first, for a spreadsheet or a script; or those a RecordFilter takes.
//
// Both throw StationError when the database fails.
#pragma once

#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "station/record_filter.h"
#include "station/record_store.h"
#include "station/station_database.h"

// How an export writes a moment: in UTC as stored ("2026-12-17T08:00:00.000Z"), or in the machine's
// local time with its offset ("2026-12-17T09:00:00.000+01:00"). Either is ISO 8601, one moment.
enum class TimesShown { kUtc, kLocal };

// A stored time (UTC ISO 8601 text) as `shown` asks; text that is no time stays as it is.
QString ShownTime(const QString& stored, TimesShown shown);
QString ShownTime(const QDateTime& time, TimesShown shown);

// The set written and the set read back have a column per parameter in the CSV, named after the
// JSON key: "written_band" ... "written_uart_format", then "read_back_band" and so on.
//
// CSV as RFC 4180 has it: a header line of the column names, then one line per record, CRLF line
// ends, fields with a comma, quote or line break quoted. UTF-8 without a byte-order mark, so that
// scripts read the first column's name as it is; spreadsheets take UTF-8 when asked on import, and
// what a station stores (paths, host names, serial numbers, the JSON) is ASCII in practice.
// An unknown value is an empty field. A text that a spreadsheet would take for a formula (one that
// begins with =, +, -, @, a tab or a CR) gets a leading apostrophe, and control characters other
// than tabs and line breaks are written as \x1b (C1 as \u009b), so that neither a crafted station
// name nor an adapter's serial number acts in a sheet or on a terminal.
void WriteRecordsCsv(StationDatabase& db, std::ostream& out, const RecordFilter& filter = {},
                     TimesShown times = TimesShown::kUtc);

// Each record as one JSON object, with the names of the CSV's columns, for the command line to
// print in its JSON format. `written` and `read_back` are objects (where the CSV has a column per
// parameter), `differing` an array of field names, unknown values null.
void ForEachRecordObject(StationDatabase& db, const std::function<void(const QJsonObject&)>& visit,
                         const RecordFilter& filter = {}, TimesShown times = TimesShown::kUtc);

// The object ForEachRecordObject() gives for `record` once stored by `station` (a record whose
// finishedAt is set), for whoever is told of a record as it is committed.
QJsonObject RecordObject(const StationRecord& record, const QString& station);

// Whether the run registered with `host` and `pid` still lives, where the caller can tell better
// than a heartbeat (a process of its own host killed a moment ago); true where it cannot tell.
using RunLiveness = std::function<bool(const QString& host, qint64 pid)>;

// Every ID taken from the pool, lowest first, whether or not a record names it (a station killed
// with IDs in hand spends them without one): `local_id`, `state` (spent; leased to a live run;
// unaccounted, leased to a run that ended without settling it; reserved by a station of before
// leases), `reason` (a record's result, or why it was spent without one), `station`, `reserved_at`,
// `spent_at`, `run_id`, `host`. CSV and JSON as for the records. A filter takes an ID by its
// station, `reserved_at` and `reason`. A run lives while its heartbeat does and `alive` says so.
void WriteIdsCsv(StationDatabase& db, std::ostream& out, const RecordFilter& filter = {},
                 const RunLiveness& alive = {}, TimesShown times = TimesShown::kUtc);
void ForEachIdObject(StationDatabase& db, const std::function<void(const QJsonObject&)>& visit,
                     const RecordFilter& filter = {}, const RunLiveness& alive = {},
                     TimesShown times = TimesShown::kUtc);

// A failed module's record (`records --failures`): every record whose result is neither pass nor
// skipped, oldest first, among those the filter takes.
struct FailedRecord {
    QString finishedAt;  // as stored
    QString station;
    QString port;
    std::optional<qint64> localId;
    QString result;
    QStringList differing;  // JSON keys
    QString messageCode;
    QString messageText;
    QString received;  // hex
};
void ForEachFailedRecord(StationDatabase& db, const RecordFilter& filter,
                         const std::function<void(const FailedRecord&)>& visit);

// An ID spent without a pass (`records --ids --burnt`), lowest first, among those the filter takes
// (by station, reserved_at and reason), with what its record says where one names it.
struct BurntId {
    qint64 localId = 0;
    QString reason;  // the record's result, or why it was spent without one
    QString station;
    QString spentAt;  // as stored
    QString port;     // from the record, where one names the ID; empty otherwise
    QStringList differing;
    QString messageCode;
    QString messageText;
};
void ForEachBurntId(StationDatabase& db, const RecordFilter& filter,
                    const std::function<void(const BurntId&)>& visit);

// The names of every station with a record or an ID in the database, by name.
QStringList StationNames(StationDatabase& db);

// A line of CSV cells, quoted and made safe as WriteRecordsCsv() does; null is an empty field.
void WriteCsvLine(std::ostream& out, const std::vector<QVariant>& cells);
