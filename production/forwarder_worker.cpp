#include "production/forwarder_worker.h"

#include <QThread>

ForwarderWorker::ForwarderWorker(const DatabaseUrl& url, const RunIdentity& run,
                                 const ConnectionLimits& limits, std::function<bool(qint64)> processAlive)
    : url_(url), run_(run), limits_(limits), processAlive_(std::move(processAlive)) {}

// Runs on the worker's thread as it ends (deleteLater), so the connection is removed there too.
ForwarderWorker::~ForwarderWorker() = default;

void ForwarderWorker::Drop() {
    {
        const std::lock_guard<std::mutex> lock(cutMutex_);
        cut_ = nullptr;  // its socket goes with the connection
    }
    records_.reset();
    ids_.reset();
    db_.reset();
}

QString ForwarderWorker::Connect(ForwardOutcome& outcome) {
    if (db_) return QString();
    try {
        db_ = std::make_unique<StationDatabase>(url_, run_.station, StationDatabase::Access::kReadWrite,
                                                limits_);
        {
            const std::lock_guard<std::mutex> lock(cutMutex_);
            cut_ = db_->Cut();
        }
        ids_ = std::make_unique<IdAllocator>(*db_, run_.range);
        records_ = std::make_unique<RecordStore>(*db_);
        if (!registered_) {
            // A fresh worker of the run (the last one was given up for lost) registers it again,
            // which only says that it lives.
            StationRegistry registry(*db_);
            registry.Register(run_.runId, run_.host, run_.pid, run_.patterns, run_.range);
            registered_ = true;
            outcome.overlapping = registry.Overlapping(
                run_.host, qint64(StationRegistry::kMissedHeartbeats) * StationRegistry::kHeartbeatMs,
                run_.runId, run_.patterns, processAlive_);
        }
        if (!heartbeat_) {
            heartbeat_ = new QTimer(this);
            heartbeat_->setInterval(StationRegistry::kHeartbeatMs);
            connect(heartbeat_, &QTimer::timeout, this, &ForwarderWorker::Heartbeat);
            heartbeat_->start();
        }
        return QString();
    } catch (const StationError& error) {
        Drop();
        return QString::fromUtf8(error.what());
    }
}

// Between calls, on this thread: a heartbeat never waits on the station, nor it on a heartbeat.
void ForwarderWorker::Heartbeat() {
    if (!db_) return;
    try {
        StationRegistry(*db_).Heartbeat(run_.runId);
    } catch (const StationError&) {
        // The next call finds a database that fails, and says so.
    }
}

// In one transaction while the database takes them all; a record it refuses on its merits is
// found by storing them one by one, and set aside, so that it never holds the others back.
void ForwarderWorker::Forward(const std::vector<StationRecord>& records, ForwardOutcome& outcome) {
    if (records.empty()) return;
    try {
        StationDatabase::Transaction transaction(*db_, StationDatabase::Lock::kWrites);
        for (const StationRecord& record : records) records_->Insert(record);
        transaction.Commit();
        for (const StationRecord& record : records) outcome.forwarded.push_back({record.runId, record.seq});
        return;
    } catch (const StationError& error) {
        if (!error.refused()) throw;
    }
    for (const StationRecord& record : records) {
        try {
            records_->Commit(record);
            outcome.forwarded.push_back({record.runId, record.seq});
        } catch (const StationError& error) {
            if (!error.refused()) throw;
            outcome.refused.push_back({{record.runId, record.seq}, QString::fromUtf8(error.what())});
        }
    }
}

void ForwarderWorker::Serve(quint64 number, const ForwardRequest& request) {
    ForwardOutcome outcome;
    outcome.failure = Connect(outcome);
    if (!outcome.failure.isEmpty()) {
        emit served(number, outcome);
        return;
    }
    outcome.connected = true;
    outcome.station = db_->stationName();
    // Records and settles first, so that what a dead run returns is leased again at once; a lease
    // is tried even when they fail (a lock on the records table is none on the allocator).
    const auto step = [&](const std::function<void()>& work) {
        if (!db_) return;
        try {
            work();
        } catch (const StationError& error) {
            if (outcome.failure.isEmpty()) outcome.failure = QString::fromUtf8(error.what());
            // A connection that no longer answers is made again by the next call.
            if (!db_->Answers()) Drop();
        }
    };
    step([&] {
        Forward(request.records, outcome);
        for (const RunToSettle& run : request.settle) {
            ids_->Settle(run.runId, run.interrupted, run.notRecorded);
            outcome.settled.push_back(run.runId);
        }
    });
    if (request.leaseCount > 0) {
        step([&] {
            outcome.leased = ids_->Lease(run_.runId, run_.host, request.leaseCount);
            outcome.leaseAnswered = true;
        });
    }
    step([&] {
        outcome.passed = records_->PassedIds(run_.range.first, run_.range.last, passedAfter_);
        for (const qint64 id : request.checkPassed) {
            if (records_->IsPassed(id)) outcome.passed.push_back(id);
            outcome.checked.push_back(id);
        }
        outcome.usage = ids_->usage();
        outcome.usageKnown = true;
    });
    emit served(number, outcome);
}

void ForwarderWorker::CutConnection() {
    const std::lock_guard<std::mutex> lock(cutMutex_);
    if (cut_) cut_();
}

void ForwarderWorker::Shutdown() {
    if (heartbeat_) heartbeat_->stop();
    Drop();
    thread()->quit();
}
