#include "station/id_allocator.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

QString IdRange::Text() const { return QStringLiteral("%1-%2").arg(first).arg(last); }

std::optional<IdRange> ParseIdRange(const QString& text, QString& problem) {
    static const QRegularExpression kForm(QStringLiteral("^([0-9]+)-([0-9]+)$"));
    const QRegularExpressionMatch match = kForm.match(text.trimmed());
    bool firstOk = false;
    bool lastOk = false;
    IdRange range;
    if (match.hasMatch()) {
        range.first = match.captured(1).toLongLong(&firstOk);
        range.last = match.captured(2).toLongLong(&lastOk);
    }
    // The allocator looks one past an ID for the next free one; the largest value has no next.
    if (!firstOk || !lastOk || range.last == std::numeric_limits<qint64>::max()) {
        problem = QStringLiteral("\"%1\" is not an ID range such as 1000-1999").arg(text);
        return std::nullopt;
    }
    if (range.first > range.last) {
        problem = QStringLiteral("the ID range %1 ends before it starts").arg(text);
        return std::nullopt;
    }
    return range;
}

IdAllocator::IdAllocator(StationDatabase& db, IdRange range) : db_(db), range_(range) {}

QString RandomKey() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

std::vector<qint64> IdAllocator::Lease(const QString& runId, const QString& host, int count) {
    std::vector<qint64> ids;
    if (count <= 0) return ids;
    StationDatabase::Transaction transaction(db_, StationDatabase::Lock::kAllocation);
    const bool running =
        !db_.Scalar("SELECT 1 FROM stations WHERE run_id = :run AND stopped_at IS NULL", {{":run", runId}})
             .isNull();
    if (!running) return ids;
    // Free IDs lie in gaps: each starts at the range's first ID or one past a taken ID, and ends
    // before the next taken ID or at the range's last. The lowest `count` gaps hold the lowest
    // `count` free IDs, so at most count * count candidates are ever made. Returned IDs are holes
    // and so come first; ranges of other stations may overlap this one.
    QSqlQuery leased = db_.Run(
        "WITH RECURSIVE"
        " starts(s) AS ("
        "  SELECT CAST(:first AS BIGINT)"
        "    WHERE NOT EXISTS (SELECT 1 FROM ids WHERE local_id = CAST(:first AS BIGINT))"
        "  UNION ALL"
        "  SELECT taken.local_id + 1 FROM ids AS taken"
        "    WHERE taken.local_id >= CAST(:first AS BIGINT) AND taken.local_id < CAST(:last AS BIGINT)"
        "      AND NOT EXISTS (SELECT 1 FROM ids AS next WHERE next.local_id = taken.local_id + 1)),"
        " gaps(s, e) AS ("
        "  SELECT s, COALESCE((SELECT MIN(local_id) - 1 FROM ids WHERE local_id > s), CAST(:last AS BIGINT))"
        "    FROM starts ORDER BY s LIMIT CAST(:count AS BIGINT)),"
        " free(id, e, k) AS ("
        "  SELECT s, CASE WHEN e > CAST(:last AS BIGINT) THEN CAST(:last AS BIGINT) ELSE e END, 1 FROM gaps"
        "  UNION ALL"
        "  SELECT id + 1, e, k + 1 FROM free WHERE id < e AND k < CAST(:count AS BIGINT))"
        " INSERT INTO ids (local_id, state, station, reserved_at, run_id)"
        "  SELECT id, 'reserved', :station, :now, :run FROM free ORDER BY id LIMIT CAST(:count AS BIGINT)"
        " RETURNING local_id",
        {{":first", range_.first},
         {":last", range_.last},
         {":count", count},
         {":station", db_.stationName()},
         {":now", StationDatabase::Now()},
         {":run", runId}});
    while (leased.next()) ids.push_back(leased.value(0).toLongLong());
    std::sort(ids.begin(), ids.end());  // RETURNING promises no order
    if (!ids.empty()) {
        db_.Run(
            "INSERT INTO leases (lease_id, run_id, station, host, first_id, last_id, id_count, leased_at) "
            "VALUES (:lease, :run, :station, :host, :first, :last, :count, :now)",
            {{":lease", RandomKey()},
             {":run", runId},
             {":station", db_.stationName()},
             {":host", host},
             {":first", ids.front()},
             {":last", ids.back()},
             {":count", qint64(ids.size())},
             {":now", StationDatabase::Now()}});
    }
    transaction.Commit();
    return ids;
}

void IdAllocator::Settle(const QString& runId, const std::vector<qint64>& interrupted,
                         const std::vector<qint64>& notRecorded) {
    const QString now = StationDatabase::Now();
    // The allocation lock: a lease of this run that comes late, from a connection given up for lost,
    // either lands before this and is returned with the rest, or after it and finds the run stopped.
    StationDatabase::Transaction transaction(db_, StationDatabase::Lock::kAllocation);
    const auto spend = [&](const std::vector<qint64>& ids, const char* reason) {
        for (const qint64 id : ids) {
            db_.Run(
                "UPDATE ids SET state = 'spent', reason = :reason, spent_at = :now "
                "WHERE local_id = :id AND run_id = :run AND state = 'reserved'",
                {{":reason", QLatin1String(reason)}, {":now", now}, {":id", id}, {":run", runId}});
        }
    };
    spend(interrupted, kSpentInterrupted);
    spend(notRecorded, kSpentNotRecorded);
    db_.Run("DELETE FROM ids WHERE run_id = :run AND state = 'reserved'", {{":run", runId}});
    db_.Run(
        "UPDATE stations SET stopped_at = COALESCE(stopped_at, :now), heartbeat_at = :now WHERE run_id = "
        ":run",
        {{":now", now}, {":run", runId}});
    transaction.Commit();
}

qint64 IdAllocator::SpendUnaccounted(const QString& runId) {
    const QString now = StationDatabase::Now();
    StationDatabase::Transaction transaction(db_, StationDatabase::Lock::kWrites);
    QSqlQuery spent = db_.Run(
        "UPDATE ids SET state = 'spent', reason = :reason, spent_at = :now "
        "WHERE run_id = :run AND state = 'reserved'",
        {{":reason", QLatin1String(kSpentByHand)}, {":now", now}, {":run", runId}});
    const qint64 count = spent.numRowsAffected();
    spent.finish();
    db_.Run("UPDATE stations SET stopped_at = COALESCE(stopped_at, :now) WHERE run_id = :run",
            {{":now", now}, {":run", runId}});
    transaction.Commit();
    return count;
}

IdAllocator::Usage IdAllocator::usage() {
    Usage usage;
    usage.usedInRange = db_.Scalar("SELECT COUNT(*) FROM ids WHERE local_id BETWEEN :first AND :last",
                                   {{":first", range_.first}, {":last", range_.last}})
                            .toLongLong();
    usage.leftInRange = range_.size() - usage.usedInRange;
    return usage;
}
