#include "station/record_export.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <iterator>

#include "station/station_registry.h"

namespace {

enum class Kind { kText, kNumber, kFieldList, kJson };
struct Column {
    const char* name;
    Kind kind;
};

// In the order of the SELECT below.
constexpr std::array<Column, 15> kColumns = {{
    {"finished_at", Kind::kText},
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
    {"recorded_at", Kind::kText},
    {"forwarded_at", Kind::kText},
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

QJsonValue JsonValue(const QVariant& value, Kind kind) {
    if (kind == Kind::kFieldList) {
        return QJsonArray::fromStringList(value.toString().split(u',', Qt::SkipEmptyParts));
    }
    if (value.isNull()) return QJsonValue::Null;
    switch (kind) {
        case Kind::kNumber:
            return value.toLongLong();
        case Kind::kJson:
            return EmbeddedJson(value);
        default:
            return value.toString();
    }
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
    {"reserved_at", Kind::kText},
    {"spent_at", Kind::kText},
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

template <std::size_t count>
void WriteCsv(const std::array<Column, count>& columns,
              const std::function<void(const std::function<void(const Row&)>&)>& forEachRow,
              std::ostream& out) {
    for (std::size_t i = 0; i < count; ++i) out << (i ? "," : "") << columns[i].name;
    out << "\r\n";
    forEachRow([&](const Row& row) {
        for (std::size_t i = 0; i < count; ++i)
            out << (i ? "," : "") << CsvField(row(int(i)), columns[i].kind);
        out << "\r\n";
    });
}

}  // namespace

void WriteRecordsCsv(StationDatabase& db, std::ostream& out, const RecordFilter& filter) {
    WriteCsv(
        kColumns, [&](const auto& visit) { ForEachRecord(db, filter, visit); }, out);
}

void WriteIdsCsv(StationDatabase& db, std::ostream& out, const RecordFilter& filter,
                 const RunLiveness& alive) {
    WriteCsv(
        kIdColumns, [&](const auto& visit) { ForEachId(db, filter, alive, visit); }, out);
}

void ForEachIdObject(StationDatabase& db, const std::function<void(const QJsonObject&)>& visit,
                     const RecordFilter& filter, const RunLiveness& alive) {
    ForEachId(db, filter, alive, [&visit](const Row& row) {
        QJsonObject object;
        for (std::size_t i = 0; i < kIdColumns.size(); ++i)
            object[QLatin1String(kIdColumns[i].name)] = JsonValue(row(int(i)), kIdColumns[i].kind);
        visit(object);
    });
}

namespace {

// The object of one record whose stored values `valueAt` gives, column by column.
QJsonObject ObjectOf(const std::function<QVariant(int column)>& valueAt) {
    QJsonObject object;
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        object[QLatin1String(kColumns[i].name)] = JsonValue(valueAt(int(i)), kColumns[i].kind);
    return object;
}

QVariant NullIfEmpty(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

}  // namespace

void ForEachRecordObject(StationDatabase& db, const std::function<void(const QJsonObject&)>& visit,
                         const RecordFilter& filter) {
    ForEachRecord(db, filter, [&visit](const Row& row) { visit(ObjectOf(row)); });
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
    return ObjectOf([&values](int i) { return values[i]; });
}
