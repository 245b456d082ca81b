// Hands out local IDs from a range so that no two modules ever get the same one, whichever
// station, process or crash is involved.
//
// The order of operations carries the guarantee:
//   1. Allocate() or ReserveLowest() commits the ID as 'reserved' before the frame carrying it is
//      built; only then may a frame carry it.
//   2. Release() only when the frame certainly never went out: the ID is free again.
//   3. The module's record spends the ID with its result as the reason.
// An ID is handed out only while it has no row at all, so a frame can never go out with an ID the
// database does not hold as taken. Whether the frame went out is not written down: a 'reserved'
// row is never handed out again either, only this station releases it, and only when it knows the
// frame never went out; a station killed with IDs reserved spends every one of them at its next
// start (SpendInterrupted()), since nobody can know any more whether their frames went out. A
// write to the database when the frame goes out would therefore add nothing a restart does not
// do, and cost a flush per module.
//
// Every function throws StationError when the database fails.
#pragma once

#include <QString>
#include <optional>
#include <set>
#include <vector>

#include "station/station_database.h"

struct IdRange {
    qint64 first = 0;
    qint64 last = 0;
    qint64 size() const { return last - first + 1; }
    QString Text() const;  // "FIRST-LAST"
};

// Reads "FIRST-LAST": whole numbers, FIRST no greater than LAST. Whether the module takes IDs that
// large is for the caller to check. Nothing, with the reason, when the text is not a range.
std::optional<IdRange> ParseIdRange(const QString& text, QString& problem);

// Why an ID is spent, in the `reason` column of `ids`, when no record says it.
inline constexpr char kSpentInterrupted[] = "interrupted";   // the station stopped with it in flight
inline constexpr char kSpentNotRecorded[] = "not-recorded";  // its module's record could not be stored

class IdAllocator {
public:
    IdAllocator(StationDatabase& db, IdRange range);

    // The lowest free ID of the range, committed as reserved by this station; nothing when every
    // ID of the range is taken.
    std::optional<qint64> Allocate();
    // Up to `count` of the lowest free IDs of the range, reserved by this station in one
    // statement, lowest first; fewer when the range runs out. The caller holds a
    // Transaction(kAllocation) and, once it has committed, calls Account().
    std::vector<qint64> ReserveLowest(int count);
    // The frame carrying `id` never went out: the ID is free again and is the next handed out.
    // False when it was spent meanwhile (then it stays spent). Counted at once: a transaction that
    // releases and then rolls back gives it back to Account() as reserved.
    bool Release(qint64 id);
    // `id`, reserved by this station, was spent without a record: its module's record could not
    // be stored. False when it is not this station's reserved ID.
    bool SpendUnrecorded(qint64 id);
    // For usage(): IDs reserved by the caller's transaction, or given back to this station's
    // count because a transaction that released them rolled back; and IDs to count no more.
    void Account(const std::vector<qint64>& held, const std::vector<qint64>& notHeld = {});
    // Marks spent what this station left reserved when it stopped unexpectedly; call once at
    // start, before the first Allocate(). Returns those IDs, lowest first.
    std::vector<qint64> SpendInterrupted();

    struct Usage {
        qint64 usedHere = 0;     // handed out by this allocator and not released
        qint64 usedInRange = 0;  // taken in the range by any station
        qint64 leftInRange = 0;  // free in the range
    };
    // Counts the range's IDs in the database.
    Usage usage();
    // Without asking the database: the range as of the last usage(), this station's count now.
    Usage lastUsage() const;

    const IdRange& range() const { return range_; }

private:
    StationDatabase& db_;
    IdRange range_;
    std::set<qint64> handedOut_;
    Usage lastUsage_;
};
