// Hands out local IDs from a range so that no two modules ever get the same one, whichever
// station, process or crash is involved.
//
// The order of operations carries the guarantee:
//   1. Allocate() commits the ID as 'reserved' before it returns; only then may a frame carry it.
//   2. MarkSent() once the frame has gone out: the ID is 'spent' for good.
//   3. Release() only when the frame certainly never went out: the ID is free again.
// An ID is handed out only while it has no row at all, so a frame can never go out with an ID the
// database does not hold as taken. A station killed between 1 and 2 leaves the ID 'reserved',
// which is never handed out either; SpendInterrupted() at the next start marks it spent, since
// nobody can know any more whether its frame went out.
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

// Why an ID is spent, in the `reason` column of `ids`. A committed record's result replaces them.
inline constexpr char kSpentSent[] = "sent";                // frame out, record not yet committed
inline constexpr char kSpentInterrupted[] = "interrupted";  // the station stopped in between

class IdAllocator {
public:
    IdAllocator(StationDatabase& db, IdRange range);

    // The lowest free ID of the range, committed as reserved by this station; nothing when every
    // ID of the range is taken.
    std::optional<qint64> Allocate();
    // The frame carrying `id` went out. Throws when `id` is not taken: a frame carrying it may
    // then duplicate another module's.
    void MarkSent(qint64 id);
    // The frame carrying `id` never went out: the ID is free again and is the next handed out.
    // False when it was spent meanwhile (then it stays spent).
    bool Release(qint64 id);
    // Marks spent what this station left reserved, or sent without a record, when it stopped
    // unexpectedly; call once at start, before the first Allocate(). Returns those IDs, lowest first.
    std::vector<qint64> SpendInterrupted();

    struct Usage {
        qint64 usedHere = 0;     // handed out by this allocator and not released
        qint64 usedInRange = 0;  // taken in the range by any station
        qint64 leftInRange = 0;  // free in the range
    };
    Usage usage();

    const IdRange& range() const { return range_; }

private:
    StationDatabase& db_;
    IdRange range_;
    std::set<qint64> handedOut_;
};
