/*
 * Stores module records and, in the same step, settles the ID each one names. Commit() gives
 * Insert() a transaction of its own, while a caller with several records runs Insert() inside one
 * it already holds. Insert() adds the record first, and whether a row was added decides if the ids
 * table is touched. IsPassed() and PassedIds() answer later from the stored rows.
 */
#include "station/record_store.h"

#include <algorithm>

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

// Compares with the words of RecordResultWord(), so both directions share one spelling. The match
// is case-sensitive: "Pass" yields nothing.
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
    // Joining an empty list gives a null QString, and the differing column is NOT NULL, so the
    // insert would fail.
    return text.isNull() ? QStringLiteral("") : text;
}

QString Stamp(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : StationDatabase::Now();
}

}  // namespace

void RecordStore::Commit(const StationRecord& record) {
    // If Insert() throws, the transaction is rolled back, so a record never stays without the
    // change to its ID.
    StationDatabase::Transaction transaction(db_, StationDatabase::Lock::kWrites);
    Insert(record);
    transaction.Commit();
}

void RecordStore::Insert(const StationRecord& record) {
    const QString result = QLatin1String(RecordResultWord(record.result));
    // Taken once, so that a forwarded record's arrival and the spending of its ID carry the same
    // moment.
    const QString now = StationDatabase::Now();
    // Only a repeated pair of run_id and seq is passed over. A record stored directly binds both
    // as NULL, which a unique index treats as distinct, so it is added each time.
    QSqlQuery stored = db_.Run(
        "INSERT INTO records (finished_at, station, port, serial_number, local_id, result, differing, "
        "written, "
        "read_back, ms, message_code, message_text, received, run_id, seq, recorded_at, forwarded_at) "
        "VALUES (:finished_at, :station, :port, :serial_number, :local_id, :result, :differing, :written, "
        ":read_back, :ms, :message_code, :message_text, :received, :run_id, :seq, :recorded_at, :now) "
        "ON CONFLICT (run_id, seq) DO NOTHING",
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
            {":run_id", NullIfEmpty(record.runId)},
            {":seq", record.runId.isEmpty() ? QVariant() : QVariant(record.seq)},
            // A record stored directly, not forwarded from a journal, reached the database as it
            // finished: its times are its finished_at.
            {":recorded_at", record.runId.isEmpty() ? QVariant() : QVariant(Stamp(record.recordedAt))},
            {":now", record.runId.isEmpty() ? QVariant() : QVariant(now)},
        });
    // Must be read before finish(), after which the query is inactive and reports -1. A conflict
    // affects 0 rows.
    const bool new_ = stored.numRowsAffected() == 1;
    stored.finish();
    // A record forwarded again stops here, so the ID is settled only once.
    if (!new_ || !record.localId || record.result == RecordResult::kSkipped) return;
    // Spent by the run that leased it; a record without a run (stored directly) spends it whoever
    // holds it, as records always did.
    db_.Run(
        "UPDATE ids SET state = 'spent', reason = :result, spent_at = COALESCE(spent_at, :now) "
        "WHERE local_id = :id AND state = 'reserved' "
        "AND (CAST(:run AS TEXT) IS NULL OR run_id = CAST(:run AS TEXT))",
        {{":result", result}, {":now", now}, {":id", *record.localId}, {":run", NullIfEmpty(record.runId)}});
    // Takes effect only for an ID without a row. One spent by the update above, or earlier,
    // conflicts and keeps its first reason.
    db_.Run(
        "INSERT INTO ids (local_id, state, reason, station, reserved_at, spent_at, run_id) "
        "VALUES (:id, 'spent', :result, :station, :now, :now, :run) ON CONFLICT (local_id) DO NOTHING",
        {{":id", *record.localId},
         {":result", result},
         {":station", db_.stationName()},
         {":now", now},
         {":run", NullIfEmpty(record.runId)}});
}

bool RecordStore::IsPassed(qint64 id) {
    return !db_.Scalar("SELECT 1 FROM records WHERE local_id = :id AND result = 'pass' LIMIT 1",
                       {{":id", id}})
                .isNull();
}

// The caller passes the same cursor back each time. With after at 40 and matching records 41 and
// 45 for IDs 7 and 9, this returns 7 and 9 and sets after to 45. Records that don't match leave it
// alone, and an ID passed in two records comes back twice.
std::vector<qint64> RecordStore::PassedIds(qint64 first, qint64 last, qint64& after) {
    QSqlQuery rows = db_.Run(
        "SELECT record_id, local_id FROM records WHERE record_id > :after AND result = 'pass' "
        "AND local_id BETWEEN :first AND :last ORDER BY record_id",
        {{":after", after}, {":first", first}, {":last", last}});
    std::vector<qint64> ids;
    while (rows.next()) {
        after = std::max(after, rows.value(0).toLongLong());
        ids.push_back(rows.value(1).toLongLong());
    }
    return ids;
}
