// Every module record, oldest first, for a spreadsheet or a script; or those a RecordFilter takes.
//
// Both throw StationError when the database fails.
#pragma once

#include <QJsonObject>
#include <functional>
#include <ostream>

#include "station/record_filter.h"
#include "station/record_store.h"
#include "station/station_database.h"

// CSV as RFC 4180 has it: a header line of the column names, then one line per record, CRLF line
// ends, fields with a comma, quote or line break quoted. UTF-8 without a byte-order mark, so that
// scripts read the first column's name as it is; spreadsheets take UTF-8 when asked on import, and
// what a station stores (paths, host names, serial numbers, the JSON) is ASCII in practice.
// An unknown value is an empty field. A text that a spreadsheet would take for a formula (one that
// begins with =, +, -, @, a tab or a CR) gets a leading apostrophe, and control characters other
// than tabs and line breaks are written as \x1b (C1 as \u009b), so that neither a crafted station
// name nor an adapter's serial number acts in a sheet or on a terminal.
void WriteRecordsCsv(StationDatabase& db, std::ostream& out, const RecordFilter& filter = {});

// Each record as one JSON object, with the same names as the CSV columns, for the command line to
// print in its JSON format. `written` and `read_back` are objects, `differing` an array of field
// names, unknown values null.
void ForEachRecordObject(StationDatabase& db, const std::function<void(const QJsonObject&)>& visit,
                         const RecordFilter& filter = {});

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
                 const RunLiveness& alive = {});
void ForEachIdObject(StationDatabase& db, const std::function<void(const QJsonObject&)>& visit,
                     const RecordFilter& filter = {}, const RunLiveness& alive = {});
