#include "station/record_export.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <iterator>

#include "protocol/field_names.h"
#include "station/station_registry.h"

namespace {

enum class Kind { kText, kNumber, kFieldList, kJson, kTime };
struct Column {
    const char* name;
    Kind kind;
};

// In the order of the SELECT below.
constexpr std::array<Column, 15> kColumns = {{
    {"finished_at", Kind::kTime},
    {"station", Kind::kText},
    {"port", Kind::kText},
    {"serial_number", Kind::kText},
    {"local_id", Kind::kNumber},
    {"result", Kind::kText},
    {"differing", Kind::kFieldList},
    {"written", Kind::kJson},
    {"read_back", Kind::kJson},
    {"ms", Kind::kNumber},
    // Added with schema 2, after the others, so that a CSV reader's positions stay as they were.
    {"message_code", Kind::kText},
    {"message_text", Kind::kText},
    {"received", Kind::kText},
    // Added with schema 3: when the station's journal kept it, and when it reached this database.
    {"recorded_at", Kind::kTime},
    {"forwarded_at", Kind::kTime},
}};

// A row's value in a column, by the column's place.
using Row = std::function<QVariant(int column)>;

void ForEachRecord(StationDatabase& db, const RecordFilter& filter,
                   const std::function<void(const Row&)>& visit) {
    // A database of version 1, which a reader may not migrate, has no reasons: they read as unknown.
    const int version = db.schemaVersion();
    QSqlQuery rows =
        version >= 3
            ? db.Run(
                  "SELECT finished_at, station, port, serial_number, local_id, result, differing, written, "
                  "read_back, ms, message_code, message_text, received, recorded_at, forwarded_at FROM "
                  "records" QV880_RECORD_FILTER(QV880_RECORD_TIME, "result") " ORDER BY record_id",
                  FilterBindings(filter))
        : version == 2
            ? db.Run(
                  "SELECT finished_at, station, port, serial_number, local_id, result, differing, written, "
                  "read_back, ms, message_code, message_text, received, NULL, NULL FROM "
                  "records" QV880_RECORD_FILTER("finished_at", "result") " ORDER BY record_id",
                  FilterBindings(filter))
            : db.Run(
                  "SELECT finished_at, station, port, serial_number, local_id, result, differing, written, "
                  "read_back, ms, NULL, NULL, NULL, NULL, NULL FROM records" QV880_RECORD_FILTER(
                      "finished_at", "result") " ORDER BY record_id",
                  FilterBindings(filter));
    while (rows.next()) visit([&rows](int column) { return rows.value(column); });
}

// A cell's text made safe to open and to print. A spreadsheet takes a cell that begins with one of
// these for a formula, and station names, ports and the serial numbers adapters report can be
// anything: the usual guidance for exports is a leading apostrophe, which shows the text as it is.
// Control characters a terminal acts on (ESC and the rest, C1 too) are written as \xHH or \uHHHH;
// tabs and line breaks stay, quoted where need be.
std::string SafeCellText(const QString& value, Kind kind) {
    QString text;
    for (const QChar c : value) {
        const char16_t code = c.unicode();
        const bool kept = code == u'\t' || code == u'\r' || code == u'\n';
        if ((code < 0x20 || code == 0x7F) && !kept) {
            text += QString::asprintf("\\x%02x", unsigned(code));
        } else if (code >= 0x80 && code <= 0x9F) {
            text += QString::asprintf("\\u%04x", unsigned(code));
        } else {
            text += c;
        }
    }
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    if (kind != Kind::kNumber && !text.isEmpty() && kFormulaStarts.contains(text.front()))
        text.prepend(u'\'');
    return text.toStdString();
}

std::string CsvField(const QVariant& value, Kind kind) {
    if (value.isNull()) return {};
    const std::string text = SafeCellText(value.toString(), kind);
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// A JSON column as stored; text that is not JSON (not written by this program) stays text.
QJsonValue EmbeddedJson(const QVariant& value) {
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
    if (document.isObject()) return document.object();
    if (document.isArray()) return document.array();
    return value.toString();
}

QJsonValue JsonValue(const QVariant& value, Kind kind, TimesShown times) {
    if (kind == Kind::kFieldList) {
        return QJsonArray::fromStringList(value.toString().split(u',', Qt::SkipEmptyParts));
    }
    if (value.isNull()) return QJsonValue::Null;
    switch (kind) {
        case Kind::kNumber:
            return value.toLongLong();
        case Kind::kJson:
            return EmbeddedJson(value);
        case Kind::kTime:
            return ShownTime(value.toString(), times);
        default:
            return value.toString();
    }
}

// The CSV's cells of a value: a set of parameters spread over a cell per parameter, a time as
// asked, the rest as it is.
void AppendCells(std::vector<std::string>& cells, const QVariant& value, Kind kind, TimesShown times) {
    if (kind == Kind::kJson) {
        const QJsonValue embedded = value.isNull() ? QJsonValue() : EmbeddedJson(value);
        const QJsonObject set = embedded.toObject();
        for (const FieldNames& field : kFieldNames) {
            const QJsonValue cell = set.value(QLatin1String(field.jsonKey));
            cells.push_back(
                cell.isDouble()
                    ? std::to_string(cell.toInteger())
                    : CsvField(cell.isString() ? QVariant(cell.toString()) : QVariant(), Kind::kText));
        }
        // A text that is no set (not written by this program) is kept, in the first of its cells.
        if (embedded.isString()) cells[cells.size() - kFieldNames.size()] = CsvField(value, Kind::kText);
        return;
    }
    if (kind == Kind::kTime && !value.isNull()) {
        cells.push_back(CsvField(ShownTime(value.toString(), times), kind));
        return;
    }
    cells.push_back(CsvField(value, kind));
}

// Every taken ID, lowest first, in the order of the SELECT below. State: "spent"; "leased" to a run
// that lives; "unaccounted", leased to a run that stopped or fell silent without settling it (its
// journal is gone: `records --spend-unaccounted RUN` spends them); "reserved" by a station of
// before leases.
constexpr std::array<Column, 8> kIdColumns = {{
    {"local_id", Kind::kNumber},
    {"state", Kind::kText},
    {"reason", Kind::kText},
    {"station", Kind::kText},
    {"reserved_at", Kind::kTime},
    {"spent_at", Kind::kTime},
    {"run_id", Kind::kText},
    {"host", Kind::kText},
}};

void ForEachId(StationDatabase& db, const RecordFilter& filter, const RunLiveness& alive,
               const std::function<void(const Row&)>& visit) {
    if (db.schemaVersion() < 3) {
        QSqlQuery rows = db.Run(
            "SELECT local_id, state, reason, station, reserved_at, spent_at, NULL, NULL "
            "FROM ids" QV880_RECORD_FILTER("reserved_at", "reason") " ORDER BY local_id",
            FilterBindings(filter));
        while (rows.next()) visit([&rows](int column) { return rows.value(column); });
        return;
    }
    StationDatabase::Bindings bindings = FilterBindings(filter);
    const qint64 silentMs = qint64(StationRegistry::kMissedHeartbeats) * StationRegistry::kHeartbeatMs;
    bindings.emplace_back(":alive_since",
                          QDateTime::currentDateTimeUtc().addMSecs(-silentMs).toString(Qt::ISODateWithMs));
    // After the columns: the live run's host and process, which `alive` may know better than its
    // heartbeat (a process killed a moment ago).
    QSqlQuery rows = db.Run(
        "SELECT local_id, CASE WHEN state <> 'reserved' OR run_id IS NULL THEN state "
        "WHEN EXISTS (SELECT 1 FROM stations WHERE stations.run_id = ids.run_id AND stopped_at IS NULL "
        "AND heartbeat_at >= CAST(:alive_since AS TEXT)) THEN 'leased' ELSE 'unaccounted' END, "
        "reason, station, reserved_at, spent_at, run_id, "
        "(SELECT MIN(host) FROM leases WHERE leases.run_id = ids.run_id), "
        "(SELECT MIN(host) FROM stations WHERE stations.run_id = ids.run_id), "
        "(SELECT MIN(pid) FROM stations WHERE stations.run_id = ids.run_id) FROM ids" QV880_RECORD_FILTER(
            "reserved_at", "reason") " ORDER BY local_id",
        bindings);
    while (rows.next()) {
        const bool dead = alive && rows.value(1).toString() == QLatin1String("leased") &&
                          !alive(rows.value(8).toString(), rows.value(9).toLongLong());
        visit([&rows, dead](int column) {
            return column == 1 && dead ? QVariant(QStringLiteral("unaccounted")) : rows.value(column);
        });
    }
}

void WriteCells(std::ostream& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) out << (i ? "," : "") << cells[i];
    out << "\r\n";
}

template <std::size_t count>
void WriteCsv(const std::array<Column, count>& columns,
              const std::function<void(const std::function<void(const Row&)>&)>& forEachRow,
              std::ostream& out, TimesShown times) {
    std::vector<std::string> header;
    for (const Column& column : columns) {
        if (column.kind != Kind::kJson) {
            header.push_back(column.name);
            continue;
        }
        for (const FieldNames& field : kFieldNames)
            header.push_back(std::string(column.name) + '_' + field.jsonKey);
    }
    WriteCells(out, header);
    forEachRow([&](const Row& row) {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < count; ++i) AppendCells(cells, row(int(i)), columns[i].kind, times);
        WriteCells(out, cells);
    });
}

}  // namespace

QString ShownTime(const QDateTime& time, TimesShown shown) {
    if (!time.isValid()) return {};
    if (shown == TimesShown::kUtc) return time.toUTC().toString(Qt::ISODateWithMs);
    // A local time of Qt's prints without its offset; as an offset from UTC it prints with it.
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString ShownTime(const QString& stored, TimesShown shown) {
    const QDateTime time = QDateTime::fromString(stored, Qt::ISODateWithMs);
    return time.isValid() ? ShownTime(time, shown) : stored;
}

void WriteRecordsCsv(StationDatabase& db, std::ostream& out, const RecordFilter& filter, TimesShown times) {
    WriteCsv(
        kColumns, [&](const auto& visit) { ForEachRecord(db, filter, visit); }, out, times);
}

void WriteIdsCsv(StationDatabase& db, std::ostream& out, const RecordFilter& filter, const RunLiveness& alive,
                 TimesShown times) {
    WriteCsv(
        kIdColumns, [&](const auto& visit) { ForEachId(db, filter, alive, visit); }, out, times);
}

void ForEachIdObject(StationDatabase& db, const std::function<void(const QJsonObject&)>& visit,
                     const RecordFilter& filter, const RunLiveness& alive, TimesShown times) {
    ForEachId(db, filter, alive, [&visit, times](const Row& row) {
        QJsonObject object;
        for (std::size_t i = 0; i < kIdColumns.size(); ++i)
            object[QLatin1String(kIdColumns[i].name)] = JsonValue(row(int(i)), kIdColumns[i].kind, times);
        visit(object);
    });
}

void WriteCsvLine(std::ostream& out, const std::vector<QVariant>& cells) {
    std::vector<std::string> fields;
    for (const QVariant& cell : cells) {
        const bool number = cell.typeId() == QMetaType::LongLong || cell.typeId() == QMetaType::Int;
        fields.push_back(CsvField(cell, number ? Kind::kNumber : Kind::kText));
    }
    WriteCells(out, fields);
}

void ForEachFailedRecord(StationDatabase& db, const RecordFilter& filter,
                         const std::function<void(const FailedRecord&)>& visit) {
    // As ForEachRecord() chooses them, less the modules that passed or were left as they were.
    const int version = db.schemaVersion();
    QSqlQuery rows =
        version >= 3
            ? db.Run("SELECT finished_at, station, port, local_id, result, differing, message_code, message_text, "
                     "received FROM records" QV880_RECORD_FILTER(QV880_RECORD_TIME, "result") " AND result NOT "
                                                                                                "IN ('pass', "
                                                                                                "'skipped') "
                                                                                                "ORDER BY "
                                                                                                "record_id",
                     FilterBindings(filter))
        : version == 2
            ? db.Run("SELECT finished_at, station, port, local_id, result, differing, message_code, message_text, "
                     "received FROM records" QV880_RECORD_FILTER("finished_at", "result") " AND result NOT IN "
                                                                                           "('pass', 'skipped') "
                                                                                           "ORDER BY record_id",
                     FilterBindings(filter))
            : db.Run("SELECT finished_at, station, port, local_id, result, differing, NULL, NULL, NULL FROM "
                     "records" QV880_RECORD_FILTER("finished_at", "result") " AND result NOT IN ('pass', "
                                                                            "'skipped') ORDER BY record_id",
                     FilterBindings(filter));
    while (rows.next()) {
        FailedRecord record;
        record.finishedAt = rows.value(0).toString();
        record.station = rows.value(1).toString();
        record.port = rows.value(2).toString();
        if (!rows.value(3).isNull()) record.localId = rows.value(3).toLongLong();
        record.result = rows.value(4).toString();
        record.differing = rows.value(5).toString().split(u',', Qt::SkipEmptyParts);
        record.messageCode = rows.value(6).toString();
        record.messageText = rows.value(7).toString();
        record.received = rows.value(8).toString();
        visit(record);
    }
}

void ForEachBurntId(StationDatabase& db, const RecordFilter& filter,
                    const std::function<void(const BurntId&)>& visit) {
    // The IDs as ForEachId() chooses them, spent for anything but a pass, each beside the last
    // record that names it (a skip only reads an ID, and says nothing of why it was spent). Joined
    // below a derived table, so that the filter's column names are the ID's alone.
    QSqlQuery rows =
        db.schemaVersion() >= 2
            ? db.Run(
                  "SELECT local_id, reason, station, spent_at, port, differing, message_code, message_text FROM "
                  "(SELECT ids.local_id, ids.reason, ids.station, ids.state, ids.reserved_at, ids.spent_at, "
                  "r.port, r.differing, r.message_code, r.message_text FROM ids LEFT JOIN records r ON "
                  "r.record_id = (SELECT MAX(x.record_id) FROM records x WHERE x.local_id = ids.local_id "
                  "AND x.result <> 'skipped')) burnt" QV880_RECORD_FILTER(
                      "reserved_at", "reason") " AND state = 'spent' AND (reason IS NULL OR reason <> 'pass') "
                                               "ORDER BY local_id",
                  FilterBindings(filter))
            : db.Run(
                  "SELECT local_id, reason, station, spent_at, port, differing, NULL, NULL FROM "
                  "(SELECT ids.local_id, ids.reason, ids.station, ids.state, ids.reserved_at, ids.spent_at, "
                  "r.port, r.differing FROM ids LEFT JOIN records r ON r.record_id = (SELECT MAX(x.record_id) "
                  "FROM records x WHERE x.local_id = ids.local_id AND x.result <> 'skipped')) "
                  "burnt" QV880_RECORD_FILTER("reserved_at", "reason") " AND state = 'spent' AND (reason IS "
                                                                       "NULL OR reason <> 'pass') ORDER BY "
                                                                       "local_id",
                  FilterBindings(filter));
    while (rows.next()) {
        BurntId id;
        id.localId = rows.value(0).toLongLong();
        id.reason = rows.value(1).toString();
        id.station = rows.value(2).toString();
        id.spentAt = rows.value(3).toString();
        id.port = rows.value(4).toString();
        id.differing = rows.value(5).toString().split(u',', Qt::SkipEmptyParts);
        id.messageCode = rows.value(6).toString();
        id.messageText = rows.value(7).toString();
        visit(id);
    }
}

QStringList StationNames(StationDatabase& db) {
    QStringList names;
    QSqlQuery rows = db.Run(
        "SELECT station FROM records WHERE station IS NOT NULL UNION SELECT station FROM ids WHERE station "
        "IS "
        "NOT NULL ORDER BY 1",
        {});
    while (rows.next()) names.append(rows.value(0).toString());
    return names;
}

namespace {

// The object of one record whose stored values `valueAt` gives, column by column.
QJsonObject ObjectOf(const std::function<QVariant(int column)>& valueAt, TimesShown times) {
    QJsonObject object;
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        object[QLatin1String(kColumns[i].name)] = JsonValue(valueAt(int(i)), kColumns[i].kind, times);
    return object;
}

QVariant NullIfEmpty(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

}  // namespace

void ForEachRecordObject(StationDatabase& db, const std::function<void(const QJsonObject&)>& visit,
                         const RecordFilter& filter, TimesShown times) {
    ForEachRecord(db, filter, [&visit, times](const Row& row) { visit(ObjectOf(row, times)); });
}

QJsonObject RecordObject(const StationRecord& record, const QString& station) {
    // In the order of kColumns, as RecordStore stores them.
    const QVariant values[] = {
        record.finishedAt.toUTC().toString(Qt::ISODateWithMs),
        station,
        record.port,
        NullIfEmpty(record.serialNumber),
        record.localId ? QVariant(*record.localId) : QVariant(),
        QString::fromLatin1(RecordResultWord(record.result)),
        record.differing.join(u','),
        NullIfEmpty(record.written),
        NullIfEmpty(record.readBack),
        record.ms,
        NullIfEmpty(record.messageCode),
        NullIfEmpty(record.messageText),
        NullIfEmpty(ReceivedText(record.received)),
        record.recordedAt.isValid() ? QVariant(record.recordedAt.toUTC().toString(Qt::ISODateWithMs))
                                    : QVariant(),
        QVariant(),  // not yet: the hook runs as the journal keeps it
    };
    static_assert(std::size(values) == kColumns.size());
    return ObjectOf([&values](int i) { return values[i]; }, TimesShown::kUtc);
}
