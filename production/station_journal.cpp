/*
 * Keeps a station's IDs and records in a local SQLite file, so that what a dead run left behind
 * can be picked up by the next one. Begin() collects the leftovers of earlier runs and registers
 * the new run; Apply() then writes entries in batches, one transaction each. An ID's row moves
 * through its states while records wait as JSON in a table of their own until they are forwarded.
 * SQL failures surface as a StationError that names the journal.
 */
#include "production/station_journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <atomic>
#include <cstring>
#include <map>

#include "station/station_error.h"

namespace {

QString Now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// Qt's connection names are shared by the whole process, and adding a name twice replaces the
// first connection. The counter keeps two journals apart: "qv880-journal-0", then
// "qv880-journal-1".
QString ConnectionName() {
    static std::atomic<int> serial{0};
    return QStringLiteral("qv880-journal-%1").arg(serial++);
}

// An invalid time becomes the present one, so the stored text can always be parsed again.
QString Stamp(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : Now();
}

// A record as the journal keeps it: every field, as text a later run reads back whole.
QString RecordText(const StationRecord& record) {
    // JSON holds no raw bytes, so `received` goes in as hex: the bytes 0A FF are kept as "0aff".
    QJsonObject object{
        {"finished_at", Stamp(record.finishedAt)},
        {"recorded_at", Stamp(record.recordedAt)},
        {"port", record.port},
        {"serial_number", record.serialNumber},
        {"result", QLatin1String(RecordResultWord(record.result))},
        {"differing", QJsonArray::fromStringList(record.differing)},
        {"written", record.written},
        {"read_back", record.readBack},
        {"ms", record.ms},
        {"message_code", record.messageCode},
        {"message_text", record.messageText},
        {"received", QString::fromLatin1(record.received.toHex())},
    };
    // Left out rather than written as 0, so that reading back can tell "no ID" from an ID.
    if (record.localId) object["local_id"] = *record.localId;
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The inverse of RecordText(). The run and sequence number come from the row's key, not from the
// body; a key missing from the body yields an empty or zero field, not an error.
StationRecord RecordOfText(const QString& runId, qint64 seq, const QString& text) {
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    StationRecord record;
    record.runId = runId;
    record.seq = seq;
    record.finishedAt = QDateTime::fromString(object["finished_at"].toString(), Qt::ISODateWithMs);
    record.recordedAt = QDateTime::fromString(object["recorded_at"].toString(), Qt::ISODateWithMs);
    record.port = object["port"].toString();
    record.serialNumber = object["serial_number"].toString();
    if (object.contains("local_id")) record.localId = object["local_id"].toInteger();
    // An unknown word does not drop the record: it comes back as a port error.
    record.result = RecordResultOfWord(object["result"].toString()).value_or(RecordResult::kPortError);
    for (const QJsonValue& name : object["differing"].toArray()) record.differing.append(name.toString());
    record.written = object["written"].toString();
    record.readBack = object["read_back"].toString();
    record.ms = object["ms"].toInteger();
    record.messageCode = object["message_code"].toString();
    record.messageText = object["message_text"].toString();
    record.received = QByteArray::fromHex(object["received"].toString().toLatin1());
    return record;
}

}  // namespace

// Throws StationError when the folder, the file or a table cannot be made. Qt ties a connection to
// the thread that opened it, so the journal must be used and destroyed on the thread that
// constructs it.
StationJournal::StationJournal(const QString& path) : path_(path), connectionName_(ConnectionName()) {
    const QFileInfo file(path_);
    if (!QDir().mkpath(file.absolutePath()))
        Fail(QStringLiteral("cannot make the folder %1").arg(file.absolutePath()));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(file.absoluteFilePath());
    // A lock held by another connection is waited for up to 5000 ms before a statement fails as
    // busy.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db_.open()) Fail(db_.lastError().text());
    // WAL with FULL: a commit survives a power cut, which the promise never to hand an ID out twice
    // rests on, at the cost of one flush per commit, and commits are grouped.
    Execute("PRAGMA journal_mode=WAL");
    Execute("PRAGMA synchronous=FULL");
    Execute("CREATE TABLE IF NOT EXISTS runs (run_id TEXT PRIMARY KEY, started_at TEXT NOT NULL)");
    // state: 'free' (leased, not handed), 'handed' (its frame may go out), 'sent', 'recorded'.
    Execute(
        "CREATE TABLE IF NOT EXISTS ids (run_id TEXT NOT NULL, local_id INTEGER NOT NULL, state TEXT NOT "
        "NULL, "
        "port TEXT, PRIMARY KEY (run_id, local_id))");
    // `refused` stays NULL while a record is still to be forwarded; a refused one keeps its row
    // and the reason, but Begin() no longer returns it.
    Execute(
        "CREATE TABLE IF NOT EXISTS records (run_id TEXT NOT NULL, seq INTEGER NOT NULL, body TEXT NOT NULL, "
        "refused TEXT, PRIMARY KEY (run_id, seq))");
}

StationJournal::~StationJournal() {
    prepared_.clear();  // before the connection they belong to
    db_.close();
    // removeDatabase() needs every handle to the connection gone, so the member is emptied first.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

// Never returns: callers go on as if the step had succeeded, without checking anything.
void StationJournal::Fail(const QString& what) const {
    throw StationError(
        QStringLiteral("the station's journal %1: %2")
            .arg(QDir::toNativeSeparators(QFileInfo(path_).absoluteFilePath()), what.simplified())
            .toStdString());
}

void StationJournal::Execute(const char* sql) {
    QSqlQuery query(db_);
    if (!query.exec(QLatin1String(sql))) Fail(query.lastError().text());
}

// Reads before it inserts, so the new run is not among the earlier ones. `runId` must be new to
// the journal: it is the primary key, and a repeated one throws.
std::vector<EarlierRun> StationJournal::Begin(const QString& runId) {
    std::map<QString, EarlierRun> earlier;
    {
        // This scope ends the three reading queries before the insert below writes.
        QSqlQuery runs(db_);
        if (!runs.exec(QStringLiteral("SELECT run_id FROM runs ORDER BY started_at")))
            Fail(runs.lastError().text());
        while (runs.next()) earlier[runs.value(0).toString()].runId = runs.value(0).toString();
        // Only these two states count as interrupted: a 'free' ID never went to a module, and a
        // 'recorded' one is accounted for by its record.
        QSqlQuery held(db_);
        if (!held.exec(QStringLiteral(
                "SELECT run_id, local_id FROM ids WHERE state IN ('handed', 'sent') ORDER BY local_id")))
            Fail(held.lastError().text());
        while (held.next()) {
            EarlierRun& run = earlier[held.value(0).toString()];
            run.runId = held.value(0).toString();
            run.interrupted.push_back(held.value(1).toLongLong());
        }
        QSqlQuery records(db_);
        if (!records.exec(QStringLiteral(
                "SELECT run_id, seq, body FROM records WHERE refused IS NULL ORDER BY run_id, seq")))
            Fail(records.lastError().text());
        while (records.next()) {
            EarlierRun& run = earlier[records.value(0).toString()];
            run.runId = records.value(0).toString();
            run.unforwarded.push_back(
                RecordOfText(run.runId, records.value(1).toLongLong(), records.value(2).toString()));
        }
    }
    QSqlQuery begin(db_);
    begin.prepare(QStringLiteral("INSERT INTO runs (run_id, started_at) VALUES (:run, :now)"));
    begin.bindValue(QStringLiteral(":run"), runId);
    begin.bindValue(QStringLiteral(":now"), Now());
    if (!begin.exec()) Fail(begin.lastError().text());
    std::vector<EarlierRun> runs;
    // The map merged the three queries into one entry per run; they come out in order of run ID.
    for (auto& [id, run] : earlier) runs.push_back(std::move(run));
    return runs;
}

namespace {

// Each kind's statement, bound with :run, :id and :text (and :body for a record).
const char* StatementOf(JournalEntry::Kind kind) {
    // `:id` is the local ID for the kinds that touch `ids`, and the sequence number for those that
    // touch `records`.
    switch (kind) {
        case JournalEntry::Kind::kLeased:
            // Leasing an ID that is already here changes nothing, so its state is not set back to
            // 'free'.
            return "INSERT OR IGNORE INTO ids (run_id, local_id, state) VALUES (:run, :id, 'free')";
        case JournalEntry::Kind::kHanded:
            return "UPDATE ids SET state = 'handed', port = :text WHERE run_id = :run AND local_id = :id";
        case JournalEntry::Kind::kReturned:
            // The state condition keeps a 'sent' or 'recorded' ID from becoming free again; the
            // update then matches no row, which is no error.
            return "UPDATE ids SET state = 'free', port = NULL WHERE run_id = :run AND local_id = :id "
                   "AND state = 'handed'";
        case JournalEntry::Kind::kSent:
            return "UPDATE ids SET state = 'sent' WHERE run_id = :run AND local_id = :id AND state = "
                   "'handed'";
        case JournalEntry::Kind::kRecorded:
            return "INSERT INTO records (run_id, seq, body) VALUES (:run, :id, :text)";
        case JournalEntry::Kind::kForwarded:
            return "DELETE FROM records WHERE run_id = :run AND seq = :id";
        case JournalEntry::Kind::kRefused:
            return "UPDATE records SET refused = :text WHERE run_id = :run AND seq = :id";
        case JournalEntry::Kind::kSettled:
            return "DELETE FROM ids WHERE run_id = :run";
    }
    return "";
}

}  // namespace

// All or nothing: when this throws, no entry of the batch has been applied. Entries run in the
// order given, which matters because some updates depend on the state an earlier one set.
void StationJournal::Apply(const JournalBatch& batch) {
    if (batch.empty()) return;
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not
    // halfway through the batch.
    Execute("BEGIN IMMEDIATE");
    // Each statement is prepared once for the journal's life: a flush carries many entries, and a
    // station makes thousands of flushes a shift.
    const auto run = [this](const char* sql, const QString& runId, qint64 id, const QString& text) {
        std::unique_ptr<QSqlQuery>& prepared = prepared_[sql];
        if (!prepared) {
            prepared = std::make_unique<QSqlQuery>(db_);
            if (!prepared->prepare(QLatin1String(sql))) {
                const QString problem = prepared->lastError().text();
                // A statement that failed to prepare is not kept, so the next call tries afresh.
                prepared.reset();
                return problem;
            }
        }
        QSqlQuery& query = *prepared;
        const char* statement = sql;
        // Binds only what the statement names: the settling DELETE has just `:run`.
        if (std::strstr(statement, ":run")) query.bindValue(QStringLiteral(":run"), runId);
        if (std::strstr(statement, ":id")) query.bindValue(QStringLiteral(":id"), id);
        if (std::strstr(statement, ":text")) query.bindValue(QStringLiteral(":text"), text);
        const QString problem = query.exec() ? QString() : query.lastError().text();
        // Resets the statement but keeps it prepared, so none is left active when the batch
        // commits.
        query.finish();
        return problem;
    };
    for (const JournalEntry& entry : batch) {
        QString problem;
        if (entry.kind == JournalEntry::Kind::kRecorded) {
            // With sequence number 7 and local ID 42, this inserts record 7 and the update below
            // marks ID 42 as 'recorded', both in the same transaction.
            problem = run(StatementOf(entry.kind), entry.runId, entry.record.seq, RecordText(entry.record));
            // The record spends its ID here too: a later run must not take it for interrupted.
            if (problem.isEmpty() && entry.record.localId && entry.record.result != RecordResult::kSkipped) {
                problem = run("UPDATE ids SET state = 'recorded' WHERE run_id = :run AND local_id = :id",
                              entry.runId, *entry.record.localId, QString());
            }
        } else {
            problem = run(StatementOf(entry.kind), entry.runId, entry.id, entry.text);
            // Settling removes the run and its IDs but not its records: those still waiting are
            // found by the next Begin(), which needs no row in `runs` for them.
            if (problem.isEmpty() && entry.kind == JournalEntry::Kind::kSettled)
                problem = run("DELETE FROM runs WHERE run_id = :run", entry.runId, 0, QString());
        }
        if (!problem.isEmpty()) {
            QSqlQuery rollback(db_);
            rollback.exec(QStringLiteral("ROLLBACK"));
            Fail(problem);
        }
    }
    QSqlQuery commit(db_);
    // A failed commit can leave the transaction open, and SQLite does not nest them: without the
    // rollback the next BEGIN would fail.
    if (!commit.exec(QStringLiteral("COMMIT"))) {
        const QString problem = commit.lastError().text();
        QSqlQuery rollback(db_);
        rollback.exec(QStringLiteral("ROLLBACK"));
        Fail(problem);
    }
}

namespace {

// The station's folder of journals, without its last slash.
QString JournalsOf(const QString& name) {
    // A relative value is ignored like an empty one; it would make the place depend on the working
    // directory.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    // Percent-encoded, dots too: a name such as "../x" or "a/b" stays one entry in the folder.
    return state + QStringLiteral("/qv880/journals/") +
           QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArray(), "."));
}

}  // namespace

QString DefaultJournalPath(const QString& name, const QString& database) {
    // Gives each database its own journal under the station's name: 16 hex digits, the first 8
    // bytes of the hash. The text itself is hashed, so another spelling of the same database leads
    // to another journal.
    const QByteArray key =
        QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return JournalsOf(name) + u'/' + QString::fromLatin1(key) + QStringLiteral(".journal");
}

// Depends on the name alone, so one name shares one lock whatever the database. It lies beside the
// folder of journals: station "A" has "A/" and "A.lock", while a station named "A.lock" becomes
// "A%2Elock" and cannot collide.
QString NameLockPath(const QString& name) { return JournalsOf(name) + QStringLiteral(".lock"); }
