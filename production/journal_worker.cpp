/*
 * Holds the station's journal between Open() and Shutdown(), which also ends the thread's event
 * loop. Open() and Apply() answer by signal, a StationError going out as its text.
 */
#include "production/journal_worker.h"

#include <QThread>

#include "station/station_error.h"

JournalWorker::JournalWorker() = default;

// Runs on the worker's thread as it ends (deleteLater), so the connection is removed there too.
JournalWorker::~JournalWorker() = default;

void JournalWorker::Open(const QString& path, const QString& runId) {
    try {
        journal_ = std::make_unique<StationJournal>(path);
        emit opened(journal_->Begin(runId));
    } catch (const StationError& error) {
        // Begin() can throw once the journal is made; dropping it makes later Apply() calls answer
        // that it is not open.
        journal_.reset();
        emit openFailed(QString::fromUtf8(error.what()));
    }
}

void JournalWorker::Apply(quint64 number, const JournalBatch& batch) {
    if (!journal_) {
        emit applied(number, QStringLiteral("the station's journal is not open"));
        return;
    }
    try {
        journal_->Apply(batch);
        // An empty text means the batch was applied.
        emit applied(number, QString());
    } catch (const StationError& error) {
        emit applied(number, QString::fromUtf8(error.what()));
    }
}

void JournalWorker::Shutdown() {
    journal_.reset();
    thread()->quit();
}
