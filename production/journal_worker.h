// The station's journal on a thread of its own: a flush to disk never holds up the exchanges, and
// what comes in while one runs is collected for the next (group commit). Called only through queued
// calls; answers through queued signals.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "production/station_journal.h"

Q_DECLARE_METATYPE(JournalBatch)
Q_DECLARE_METATYPE(std::vector<EarlierRun>)

class JournalWorker : public QObject {
    Q_OBJECT
public:
    JournalWorker();
    ~JournalWorker() override;

    void Open(const QString& path, const QString& runId);
    void Apply(quint64 number, const JournalBatch& batch);
    // Closes the file and ends the thread's event loop.
    void Shutdown();

signals:
    void opened(const std::vector<EarlierRun>& earlier);
    void openFailed(const QString& reason);
    // `failure` empty: the batch is durable.
    void applied(quint64 number, const QString& failure);

private:
    std::unique_ptr<StationJournal> journal_;
};
