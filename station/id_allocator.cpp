#include "station/id_allocator.h"

#include <QRegularExpression>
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
    // The lowest ID of the range that has no row: the range's first, or one past a taken ID.
    // Released IDs are holes and so come first; ranges of other stations may overlap this one.
    const QVariant free = db_.Scalar(
        "SELECT MIN(candidate) FROM ("
        "  SELECT CAST(:first AS BIGINT) AS candidate"
        "    WHERE NOT EXISTS (SELECT 1 FROM ids WHERE local_id = CAST(:first AS BIGINT))"
        "  UNION ALL"
        "  SELECT taken.local_id + 1 FROM ids AS taken"
        "    WHERE taken.local_id >= CAST(:first AS BIGINT) AND taken.local_id < CAST(:last AS BIGINT)"
        "      AND NOT EXISTS (SELECT 1 FROM ids AS next WHERE next.local_id = taken.local_id + 1)"
        ") AS free_ids",
        {{":first", range_.first}, {":last", range_.last}});
    if (free.isNull()) return std::nullopt;
    const qint64 id = free.toLongLong();
    db_.Run(
        "INSERT INTO ids (local_id, state, station, reserved_at) VALUES (:id, 'reserved', :station, :now)",
        {{":id", id}, {":station", db_.stationName()}, {":now", StationDatabase::Now()}});
    transaction.Commit();
    handedOut_.insert(id);
    return id;
}

void IdAllocator::MarkSent(qint64 id) {
    StationDatabase::Transaction transaction(db_, StationDatabase::Lock::kWrites);
    const QVariant state = db_.Scalar("SELECT state FROM ids WHERE local_id = :id", {{":id", id}});
    if (state.isNull()) {
        throw StationError(
            QStringLiteral("ID %1 went out in a frame without being taken in %2; another module "
                           "may get it too")
                .arg(id)
                .arg(db_.url().Display())
                .toStdString());
    }
    db_.Run(
        "UPDATE ids SET state = 'spent', reason = :reason, spent_at = :now "
        "WHERE local_id = :id AND state = 'reserved'",
        {{":reason", QLatin1String(kSpentSent)}, {":now", StationDatabase::Now()}, {":id", id}});
    transaction.Commit();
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
    // Reserved, or sent without a record: the station stopped before it knew how either ended.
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
    return usage;
}
