/*
 * Reads the records, IDs and station runs of a finished fault run into a History, from PostgreSQL
 * or from an SQLite file. One list pairs each query with the function that stores its rows, so
 * both databases go through the same SQL and the same conversions. The first failing query ends
 * the reading, and rows stored before it stay in the history.
 */
#include "tests/faults/history.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

#include "tests/support/postgres_cluster.h"

namespace {

using Row = std::function<void(const QSqlQuery&)>;

// `problem` must be empty on entry: it doubles as the success flag, and old text in it would skip
// every query.
bool QuerySqlite(const QString& path, const std::vector<std::pair<QString, Row>>& queries, QString& problem) {
    const QString connection = QStringLiteral("qv880-fault-reader");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // Read-only, so the reader cannot change what is being judged; it waits up to 10 s for a
        // lock held by another connection.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) problem = db.lastError().text();
        for (const auto& [sql, row] : queries) {
            if (!problem.isEmpty()) break;
            QSqlQuery query(db);
            if (!query.exec(sql)) problem = query.lastError().text();
            while (problem.isEmpty() && query.next()) row(query);
        }
    }
    // Qt wants no handle on a connection when it is removed, hence the inner block around the
    // database and its queries.
    QSqlDatabase::removeDatabase(connection);
    return problem.isEmpty();
}

// Times arrive as ISO text and are compared in UTC. A NULL or unreadable value gives an invalid
// QDateTime.
QDateTime Time(const QVariant& value) {
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toUTC();
}

}  // namespace

bool ReadSharedDatabase(const SharedDatabase& database, History& history, QString& problem) {
    history.records.clear();
    history.ids.clear();
    history.stationRuns.clear();
    // The row functions read columns by position, so a change in a SELECT list must be matched in
    // its function.
    const std::vector<std::pair<QString, Row>> queries = {
        {QStringLiteral("SELECT record_id, run_id, seq, local_id, result, port, station, finished_at, "
                        "forwarded_at FROM records ORDER BY record_id"),
         [&](const QSqlQuery& q) {
             RecordRow row;
             row.recordId = q.value(0).toLongLong();
             row.runId = q.value(1).toString();
             row.seq = q.value(2).toLongLong();
             // A NULL ID stays unset and is not confused with ID 0.
             if (!q.value(3).isNull()) row.localId = q.value(3).toLongLong();
             row.result = q.value(4).toString();
             row.port = q.value(5).toString();
             row.station = q.value(6).toString();
             row.finishedAt = Time(q.value(7));
             row.forwardedAt = Time(q.value(8));
             history.records.push_back(row);
         }},
        {QStringLiteral("SELECT local_id, state, reason, station, run_id FROM ids ORDER BY local_id"),
         [&](const QSqlQuery& q) {
             history.ids.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                                    q.value(3).toString(), q.value(4).toString()});
         }},
        {QStringLiteral("SELECT run_id, name, stopped_at FROM stations"),
         [&](const QSqlQuery& q) {
             // A run without a stop time is one that never recorded its end.
             history.stationRuns.push_back(
                 {q.value(0).toString(), q.value(1).toString(), !q.value(2).isNull()});
         }},
    };
    if (database.cluster) {
        for (const auto& [sql, row] : queries) {
            if (!database.cluster->QueryDatabase(database.database, sql, row, problem)) return false;
        }
        return true;
    }
    return QuerySqlite(database.sqlitePath, queries, problem);
}
