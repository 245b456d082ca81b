#include "station/record_export.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <iterator>

namespace {

enum class Kind { kText, kNumber, kFieldList, kJson };
struct Column {
    const char* name;
    Kind kind;
};

// In the order of the SELECT below.
constexpr std::array<Column, 13> kColumns = {{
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
}};

void ForEachRecord(StationDatabase& db, const RecordFilter& filter,
                   const std::function<void(const QSqlQuery&)>& visit) {
    // A database of version 1, which a reader may not migrate, has no reasons: they read as unknown.
    QSqlQuery rows =
        db.schemaVersion() >= 2
            ? db.Run(
                  "SELECT finished_at, station, port, serial_number, local_id, result, differing, written, "
                  "read_back, ms, message_code, message_text, received FROM records" QV880_RECORD_FILTER(
                      "finished_at", "result") " ORDER BY record_id",
                  FilterBindings(filter))
            : db.Run(
                  "SELECT finished_at, station, port, serial_number, local_id, result, differing, written, "
                  "read_back, ms, NULL, NULL, NULL FROM records" QV880_RECORD_FILTER(
                      "finished_at", "result") " ORDER BY record_id",
                  FilterBindings(filter));
    while (rows.next()) visit(rows);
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

// Every taken ID, lowest first, in the order of the SELECT below.
constexpr std::array<Column, 6> kIdColumns = {{
    {"local_id", Kind::kNumber},
    {"state", Kind::kText},
    {"reason", Kind::kText},
    {"station", Kind::kText},
    {"reserved_at", Kind::kText},
    {"spent_at", Kind::kText},
}};

void ForEachId(StationDatabase& db, const RecordFilter& filter,
               const std::function<void(const QSqlQuery&)>& visit) {
    QSqlQuery rows =
        db.Run("SELECT local_id, state, reason, station, reserved_at, spent_at FROM ids" QV880_RECORD_FILTER(
                   "reserved_at", "reason") " ORDER BY local_id",
               FilterBindings(filter));
    while (rows.next()) visit(rows);
}

template <std::size_t count>
void WriteCsv(const std::array<Column, count>& columns,
              const std::function<void(const std::function<void(const QSqlQuery&)>&)>& forEachRow,
              std::ostream& out) {
    for (std::size_t i = 0; i < count; ++i) out << (i ? "," : "") << columns[i].name;
    out << "\r\n";
    forEachRow([&](const QSqlQuery& row) {
        for (std::size_t i = 0; i < count; ++i)
            out << (i ? "," : "") << CsvField(row.value(int(i)), columns[i].kind);
        out << "\r\n";
    });
}

}  // namespace

void WriteRecordsCsv(StationDatabase& db, std::ostream& out, const RecordFilter& filter) {
    WriteCsv(
        kColumns, [&](const auto& visit) { ForEachRecord(db, filter, visit); }, out);
}

void WriteIdsCsv(StationDatabase& db, std::ostream& out, const RecordFilter& filter) {
    WriteCsv(
        kIdColumns, [&](const auto& visit) { ForEachId(db, filter, visit); }, out);
}

void ForEachIdObject(StationDatabase& db, const std::function<void(const QJsonObject&)>& visit,
                     const RecordFilter& filter) {
    ForEachId(db, filter, [&visit](const QSqlQuery& row) {
        QJsonObject object;
        for (std::size_t i = 0; i < kIdColumns.size(); ++i)
            object[QLatin1String(kIdColumns[i].name)] = JsonValue(row.value(int(i)), kIdColumns[i].kind);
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
    ForEachRecord(db, filter, [&visit](const QSqlQuery& row) {
        visit(ObjectOf([&row](int i) { return row.value(i); }));
    });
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
    };
    static_assert(std::size(values) == kColumns.size());
    return ObjectOf([&values](int i) { return values[i]; });
}
