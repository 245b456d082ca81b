// Everything a station asks of its database in one moment, applied in one transaction: one flush
// for a batch of modules instead of one per step of each module.
//
// ApplyBatch() never throws. A request the database refuses on its merits (a record naming an ID
// that is not taken) fails alone; when the database itself fails, the whole batch is rolled back
// and every request is answered with the reason. A lost connection is opened again, so the next
// batch finds one.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "station/id_allocator.h"
#include "station/record_store.h"

// A module asks for an ID once it has read its current set.
struct IdAsk {
    quint64 ticket = 0;
    // The ID the module holds when it holds the profile already: if a record says it passed, the
    // module was plugged in again and takes no ID.
    std::optional<qint64> heldId;
};

struct PendingRecord {
    quint64 ticket = 0;
    StationRecord record;
};

struct StationBatch {
    std::vector<qint64> releases;    // frames that never went out: the IDs are free again
    std::vector<qint64> unrecorded;  // IDs whose module's record could not be stored
    std::vector<PendingRecord> records;
    std::vector<IdAsk> asks;

    bool empty() const { return releases.empty() && unrecorded.empty() && records.empty() && asks.empty(); }
};

struct IdAnswer {
    enum class Kind {
        kGranted,  // `id` is reserved for the module
        kSkip,     // the module passed before with `id`, the ID it holds
        kUsedUp,   // the range has no free ID
        kFailed,   // the database failed: `reason`
    };
    quint64 ticket = 0;
    Kind kind = Kind::kFailed;
    qint64 id = 0;
    QString reason;
};

struct CommitAnswer {
    quint64 ticket = 0;
    bool committed = false;
    QString reason;  // why not; never empty then
};

struct BatchOutcome {
    std::vector<IdAnswer> ids;          // one per ask, in the batch's order
    std::vector<CommitAnswer> commits;  // one per record, in the batch's order
    IdAllocator::Usage usage;           // after the batch; as before it when the batch failed
    QString failure;                    // the database's words when the whole batch failed
};

// In this order, in one transaction that holds the allocation lock: releases (so their IDs are
// the first handed out again), unrecorded IDs spent, records stored (spending their IDs), skip
// checks (which see the records just stored), IDs reserved, usage counted.
BatchOutcome ApplyBatch(StationDatabase& db, IdAllocator& ids, RecordStore& records,
                        const StationBatch& batch);

// Every ask and record of `batch` answered as failed for `reason`.
BatchOutcome FailedBatch(const StationBatch& batch, const QString& reason, const IdAllocator::Usage& usage);
