#include "production/ledger_worker.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QThread>

LedgerWorker::LedgerWorker() = default;

// Runs on the worker's thread as it ends (deleteLater), so the connection is removed there too.
LedgerWorker::~LedgerWorker() = default;

void LedgerWorker::Open(const DatabaseUrl& url, const QString& station, const IdRange& range,
                        const ConnectionLimits& limits, bool spendInterrupted,
                        const StationRegistration& registration) {
    url_ = url;
    station_ = station;
    range_ = range;
    limits_ = limits;
    registration_ = registration;
    heartbeat_ = new QTimer(this);
    heartbeat_->setInterval(StationRegistry::kHeartbeatMs);
    connect(heartbeat_, &QTimer::timeout, this, &LedgerWorker::Heartbeat);
    heartbeat_->start();
    LedgerStart start;
    const QString problem = Connect(spendInterrupted, start);
    if (problem.isEmpty()) {
        emit opened(start);
    } else {
        emit openFailed(problem);
    }
}

QString LedgerWorker::Connect(bool spendInterrupted, LedgerStart& start) {
    try {
        db_ = std::make_unique<StationDatabase>(url_, station_, StationDatabase::Access::kReadWrite, limits_);
        ids_ = std::make_unique<IdAllocator>(*db_, range_);
        records_ = std::make_unique<RecordStore>(*db_);
        start.station = db_->stationName();
        if (spendInterrupted) start.interrupted = ids_->SpendInterrupted();
        start.usage = ids_->usage();
        Register(start);
        return QString();
    } catch (const StationError& error) {
        records_.reset();
        ids_.reset();
        db_.reset();
        return QString::fromUtf8(error.what());
    }
}

void LedgerWorker::Register(LedgerStart& start) {
    if (!registration_.runId.isEmpty()) {
        start.runId = registration_.runId;
        return;
    }
    try {
        StationRegistry registry(*db_);
        const QString host = QSysInfo::machineHostName();
        registration_.runId =
            registry.Register(host, QCoreApplication::applicationPid(), registration_.patterns, range_);
        start.runId = registration_.runId;
        start.overlapping = registry.Overlapping(
            host, qint64(StationRegistry::kMissedHeartbeats) * StationRegistry::kHeartbeatMs,
            registration_.runId, registration_.patterns);
    } catch (const StationError&) {
        // Without the registry the station only misses the warnings it gives.
    }
}

// Between batches, on this thread: a heartbeat never waits on the exchanges, nor they on it.
void LedgerWorker::Heartbeat() {
    if (!db_ || registration_.runId.isEmpty()) return;
    try {
        StationRegistry(*db_).Heartbeat(registration_.runId);
    } catch (const StationError&) {
        // The next batch finds a database that fails; the next heartbeat tries again.
    }
}

void LedgerWorker::Flush(quint64 number, const StationBatch& batch) {
    if (!db_) {
        LedgerStart start;
        const QString problem = Connect(false, start);
        if (!problem.isEmpty()) {
            emit flushed(number, FailedBatch(batch, problem, {}));
            return;
        }
    }
    emit flushed(number, ApplyBatch(*db_, *ids_, *records_, batch));
}

void LedgerWorker::Shutdown() {
    if (heartbeat_) heartbeat_->stop();
    if (db_ && !registration_.runId.isEmpty()) {
        try {
            StationRegistry(*db_).Stop(registration_.runId);
        } catch (const StationError&) {
            // Its heartbeat ends here: the run is taken for dead soon enough.
        }
    }
    records_.reset();
    ids_.reset();
    db_.reset();
    thread()->quit();
}
