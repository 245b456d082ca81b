#include "station/id_allocator.h"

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

std::optional<qint64> IdAllocator::Allocate() {
    StationDatabase::Transaction transaction(db_, StationDatabase::Lock::kAllocation);
    const std::vector<qint64> ids = ReserveLowest(1);
    transaction.Commit();
    Account(ids);
    if (ids.empty()) return std::nullopt;
    return ids.front();
}

std::vector<qint64> IdAllocator::ReserveLowest(int count) {
    std::vector<qint64> ids;
    if (count <= 0) return ids;
    // Free IDs lie in gaps: each starts at the range's first ID or one past a taken ID, and ends
    // before the next taken ID or at the range's last. The lowest `count` gaps hold the lowest
    // `count` free IDs, so at most count * count candidates are ever made. Released IDs are holes
    // and so come first; ranges of other stations may overlap this one.
    QSqlQuery reserved = db_.Run(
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
        " INSERT INTO ids (local_id, state, station, reserved_at)"
        "  SELECT id, 'reserved', :station, :now FROM free ORDER BY id LIMIT CAST(:count AS BIGINT)"
        " RETURNING local_id",
        {{":first", range_.first},
         {":last", range_.last},
         {":count", count},
         {":station", db_.stationName()},
         {":now", StationDatabase::Now()}});
    while (reserved.next()) ids.push_back(reserved.value(0).toLongLong());
    std::sort(ids.begin(), ids.end());  // RETURNING promises no order
    return ids;
}

void IdAllocator::Account(const std::vector<qint64>& held, const std::vector<qint64>& notHeld) {
    handedOut_.insert(held.begin(), held.end());
    for (const qint64 id : notHeld) handedOut_.erase(id);
}

bool IdAllocator::SpendUnrecorded(qint64 id) {
    QSqlQuery spent = db_.Run(
        "UPDATE ids SET state = 'spent', reason = :reason, spent_at = :now "
        "WHERE local_id = :id AND state = 'reserved' AND station = :station",
        {{":reason", QLatin1String(kSpentNotRecorded)},
         {":now", StationDatabase::Now()},
         {":id", id},
         {":station", db_.stationName()}});
    return spent.numRowsAffected() == 1;
}

bool IdAllocator::Release(qint64 id) {
    QSqlQuery deleted =
        db_.Run("DELETE FROM ids WHERE local_id = :id AND state = 'reserved' AND station = :station",
                {{":id", id}, {":station", db_.stationName()}});
    const bool released = deleted.numRowsAffected() == 1;
    if (released) handedOut_.erase(id);
    return released;
}

std::vector<qint64> IdAllocator::SpendInterrupted() {
    StationDatabase::Transaction transaction(db_, StationDatabase::Lock::kAllocation);
    // Reserved: the station stopped before it knew how the module ended. 'spent/sent' is how
    // stations before this one marked an ID whose frame had gone out and had no record yet.
    static constexpr char kSpentSent[] = "sent";
    std::vector<qint64> ids;
    QSqlQuery found = db_.Run(
        "SELECT local_id FROM ids WHERE station = :station "
        "AND (state = 'reserved' OR (state = 'spent' AND reason = :sent)) ORDER BY local_id",
        {{":station", db_.stationName()}, {":sent", QLatin1String(kSpentSent)}});
    while (found.next()) ids.push_back(found.value(0).toLongLong());
    found.finish();
    db_.Run(
        "UPDATE ids SET state = 'spent', reason = :interrupted, spent_at = COALESCE(spent_at, :now) "
        "WHERE station = :station AND (state = 'reserved' OR (state = 'spent' AND reason = :sent))",
        {{":interrupted", QLatin1String(kSpentInterrupted)},
         {":now", StationDatabase::Now()},
         {":station", db_.stationName()},
         {":sent", QLatin1String(kSpentSent)}});
    transaction.Commit();
    return ids;
}

IdAllocator::Usage IdAllocator::usage() {
    Usage usage;
    usage.usedHere = static_cast<qint64>(handedOut_.size());
    usage.usedInRange = db_.Scalar("SELECT COUNT(*) FROM ids WHERE local_id BETWEEN :first AND :last",
                                   {{":first", range_.first}, {":last", range_.last}})
                            .toLongLong();
    usage.leftInRange = range_.size() - usage.usedInRange;
    lastUsage_ = usage;
    return usage;
}

IdAllocator::Usage IdAllocator::lastUsage() const {
    Usage usage = lastUsage_;
    usage.usedHere = static_cast<qint64>(handedOut_.size());
    return usage;
}
