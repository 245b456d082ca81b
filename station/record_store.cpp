#include "station/record_store.h"

const char* RecordResultWord(RecordResult result) {
    switch (result) {
        case RecordResult::kPass:
            return "pass";
        case RecordResult::kDiffers:
            return "differs";
        case RecordResult::kNoReply:
            return "no-reply";
        case RecordResult::kBadResponse:
            return "bad-response";
        case RecordResult::kPortError:
            return "port-error";
        case RecordResult::kSkipped:
            return "skipped";
    }
    return "";
}

std::optional<RecordResult> RecordResultOfWord(const QString& word) {
    for (const RecordResult result : kRecordResults) {
        if (word == QLatin1String(RecordResultWord(result))) return result;
    }
    return std::nullopt;
}

QString ReceivedText(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

namespace {

QVariant NullIfEmpty(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

// Empty when no field differs: a null string would be stored as NULL.
QString FieldList(const QStringList& names) {
    const QString text = names.join(u',');
    return text.isNull() ? QStringLiteral("") : text;
}

QString Stamp(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : StationDatabase::Now();
}

}  // namespace

void RecordStore::Commit(const StationRecord& record) {
    StationDatabase::Transaction transaction(db_, StationDatabase::Lock::kWrites);
    const QString refused = Insert(record);
    if (!refused.isEmpty()) throw StationError(refused.toStdString());
    transaction.Commit();
}

QString RecordStore::Insert(const StationRecord& record) {
    const QString result = QLatin1String(RecordResultWord(record.result));
    if (record.localId) {
        const QVariant taken =
            db_.Scalar("SELECT 1 FROM ids WHERE local_id = :id", {{":id", *record.localId}});
        if (taken.isNull()) {
            return QStringLiteral("the record of %1 names ID %2, which is not taken in %3")
                .arg(record.port)
                .arg(*record.localId)
                .arg(db_.url().Display());
        }
        if (record.result != RecordResult::kSkipped) {
            db_.Run(
                "UPDATE ids SET state = 'spent', reason = :result, spent_at = COALESCE(spent_at, :now) "
                "WHERE local_id = :id",
                {{":result", result}, {":now", StationDatabase::Now()}, {":id", *record.localId}});
        }
    }
    db_.Run(
        "INSERT INTO records (finished_at, station, port, serial_number, local_id, result, differing, "
        "written, "
        "read_back, ms, message_code, message_text, received) VALUES (:finished_at, :station, :port, "
        ":serial_number, :local_id, :result, :differing, :written, :read_back, :ms, :message_code, "
        ":message_text, :received)",
        {
            {":finished_at", Stamp(record.finishedAt)},
            {":station", db_.stationName()},
            {":port", record.port},
            {":serial_number", NullIfEmpty(record.serialNumber)},
            {":local_id", record.localId ? QVariant(*record.localId) : QVariant()},
            {":result", result},
            {":differing", FieldList(record.differing)},
            {":written", NullIfEmpty(record.written)},
            {":read_back", NullIfEmpty(record.readBack)},
            {":ms", record.ms},
            {":message_code", NullIfEmpty(record.messageCode)},
            {":message_text", NullIfEmpty(record.messageText)},
            {":received", NullIfEmpty(ReceivedText(record.received))},
        });
    return QString();
}

bool RecordStore::IsPassed(qint64 id) {
    return !db_.Scalar("SELECT 1 FROM records WHERE local_id = :id AND result = 'pass' LIMIT 1",
                       {{":id", id}})
                .isNull();
}
