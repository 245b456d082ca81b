#include "station/station_batch.h"

BatchOutcome FailedBatch(const StationBatch& batch, const QString& reason, const IdAllocator::Usage& usage) {
    BatchOutcome outcome;
    outcome.failure = reason;
    outcome.usage = usage;
    for (const IdAsk& ask : batch.asks)
        outcome.ids.push_back({ask.ticket, IdAnswer::Kind::kFailed, 0, reason});
    for (const PendingRecord& pending : batch.records)
        outcome.commits.push_back({pending.ticket, false, reason});
    return outcome;
}

namespace {

// One try at the batch. `committing` is set once COMMIT has been sent: from then on nobody knows
// whether the batch is stored.
BatchOutcome Attempt(StationDatabase& db, IdAllocator& ids, RecordStore& records, const StationBatch& batch,
                     bool& committing) {
    std::vector<qint64> released;
    std::vector<qint64> reserved;
    try {
        StationDatabase::Transaction transaction(db, StationDatabase::Lock::kAllocation);
        for (const qint64 id : batch.releases) {
            if (ids.Release(id)) released.push_back(id);
        }
        for (const qint64 id : batch.unrecorded) ids.SpendUnrecorded(id);

        BatchOutcome outcome;
        for (const PendingRecord& pending : batch.records) {
            const QString refused = records.Insert(pending.record);
            outcome.commits.push_back({pending.ticket, refused.isEmpty(), refused});
        }

        std::vector<const IdAsk*> wanting;
        for (const IdAsk& ask : batch.asks) {
            if (ask.heldId && records.IsPassed(*ask.heldId)) {
                outcome.ids.push_back({ask.ticket, IdAnswer::Kind::kSkip, *ask.heldId, QString()});
            } else {
                outcome.ids.push_back({ask.ticket, IdAnswer::Kind::kUsedUp, 0, QString()});
                wanting.push_back(&ask);
            }
        }
        reserved = ids.ReserveLowest(static_cast<int>(wanting.size()));
        for (size_t i = 0; i < reserved.size(); ++i) {
            for (IdAnswer& answer : outcome.ids) {
                if (answer.ticket != wanting[i]->ticket) continue;
                answer.kind = IdAnswer::Kind::kGranted;
                answer.id = reserved[i];
            }
        }
        ids.Account(reserved);
        outcome.usage = ids.usage();
        committing = true;
        transaction.Commit();
        return outcome;
    } catch (const StationError& error) {
        // Rolled back: what was released is still this station's, what was reserved is not.
        ids.Account(released, reserved);
        return FailedBatch(batch, QString::fromUtf8(error.what()), ids.lastUsage());
    }
}

}  // namespace

BatchOutcome ApplyBatch(StationDatabase& db, IdAllocator& ids, RecordStore& records,
                        const StationBatch& batch) {
    bool committing = false;
    BatchOutcome outcome = Attempt(db, ids, records, batch, committing);
    if (outcome.failure.isEmpty() || db.Answers()) return outcome;
    // The connection is lost. Open it again for the next batch; and since a server rolls back what
    // a lost session had not committed, this batch may be tried once more unless its COMMIT was
    // already sent (then it may be stored, and a second try would store its records twice).
    try {
        db.Reopen();
    } catch (const StationError& error) {
        return FailedBatch(batch, QString::fromUtf8(error.what()), ids.lastUsage());
    }
    if (committing) return outcome;
    return Attempt(db, ids, records, batch, committing);
}
