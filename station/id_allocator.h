// Hands out the local IDs of a range in leases, so that no two modules ever get the same one,
// whichever station, run, process or crash is involved.
//
// Every taken ID has a row in `ids`. A run of a station leases a block of the lowest free IDs of
// its range in one short transaction: each gets a row 'reserved' under the run's key, and a
// `leases` row names the run, station, host and block. The station then hands IDs out of its own
// journal, with no round trip here. A record forwarded later spends its ID with the result as the
// reason; a run that ends, or a dead one settled from its journal, spends the IDs its modules held
// without a record and returns the rest. Every statement that changes an ID names the run: a
// statement that arrives late, from a connection given up for lost, can only touch what is still
// that run's.
//
// Every function throws StationError when the database fails.
#pragma once

#include <QString>
#include <optional>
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
inline constexpr char kSpentInterrupted[] = "interrupted";   // its module's run ended before its record
inline constexpr char kSpentNotRecorded[] = "not-recorded";  // its module's record could not be kept
inline constexpr char kSpentByHand[] = "unaccounted";        // leased to a run whose journal is gone

// 128 random bits from the system's source, as 32 hex digits: the key of a run or of a lease.
QString RandomKey();

class IdAllocator {
public:
    IdAllocator(StationDatabase& db, IdRange range);

    // Up to `count` of the lowest free IDs of the range, leased to `runId` (of a station on `host`)
    // in one transaction, lowest first; fewer when the range runs out, none once the run has
    // stopped (a lease asked for by a connection given up for lost, arriving after the end).
    std::vector<qint64> Lease(const QString& runId, const QString& host, int count);
    // Ends what `runId` holds, in one transaction: `interrupted` (handed to modules that have no
    // record) spent as interrupted, `notRecorded` (whose records this database refused) spent as
    // not recorded, every other ID still leased to it returned to the range, and the run marked
    // stopped. Call it once every record of the run is stored.
    void Settle(const QString& runId, const std::vector<qint64>& interrupted,
                const std::vector<qint64>& notRecorded = {});
    // A run whose journal is gone: every ID still leased to it is spent (nobody knows which went
    // out). The number spent.
    qint64 SpendUnaccounted(const QString& runId);

    struct Usage {
        qint64 usedHere = 0;     // handed out to this station's modules and not given back
        qint64 usedInRange = 0;  // taken in the range by any station, leases included
        qint64 leftInRange = 0;  // free in the range, plus what this station's lease still holds
    };
    // Counts the range's taken IDs in the database; usedHere is the caller's to fill in.
    Usage usage();

    const IdRange& range() const { return range_; }

private:
    StationDatabase& db_;
    IdRange range_;
};
