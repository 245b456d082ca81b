#include "production/ledger_worker.h"

#include <QThread>

LedgerWorker::LedgerWorker() = default;

// Runs on the worker's thread as it ends (deleteLater), so the connection is removed there too.
LedgerWorker::~LedgerWorker() = default;

void LedgerWorker::Open(const DatabaseUrl& url, const QString& station, const IdRange& range,
                        const ConnectionLimits& limits, bool spendInterrupted) {
    url_ = url;
    station_ = station;
    range_ = range;
    limits_ = limits;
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
        return QString();
    } catch (const StationError& error) {
        records_.reset();
        ids_.reset();
        db_.reset();
        return QString::fromUtf8(error.what());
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
    records_.reset();
    ids_.reset();
    db_.reset();
    thread()->quit();
}
