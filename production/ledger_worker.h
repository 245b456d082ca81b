// The station database's side of the Ledger: lives on a thread of its own, where it makes, uses
// and removes its own connection (a Qt SQL connection belongs to the thread that made it). It is
// only ever called through queued calls, and answers through queued signals.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "station/database_url.h"
#include "station/id_allocator.h"
#include "station/station_batch.h"
#include "station/station_database.h"

// What the database says when a station starts.
struct LedgerStart {
    QString station;                  // the station's name, as the database knows it
    std::vector<qint64> interrupted;  // IDs this station left in flight when it last stopped
    IdAllocator::Usage usage;
};
Q_DECLARE_METATYPE(LedgerStart)
Q_DECLARE_METATYPE(IdAllocator::Usage)
Q_DECLARE_METATYPE(BatchOutcome)

class LedgerWorker : public QObject {
    Q_OBJECT
public:
    LedgerWorker();
    ~LedgerWorker() override;

    // Connects (making the schema on first use). `spendInterrupted`: the station is starting, so
    // what it left in flight when it last stopped is spent; not when a connection is made again
    // while the station runs, whose modules hold reserved IDs.
    void Open(const DatabaseUrl& url, const QString& station, const IdRange& range,
              const ConnectionLimits& limits, bool spendInterrupted);
    // Applies the batch; a worker whose connection could not be made tries again first.
    void Flush(quint64 number, const StationBatch& batch);
    // Closes the connection and ends the thread's event loop.
    void Shutdown();

signals:
    void opened(const LedgerStart& start);
    void openFailed(const QString& reason);
    void flushed(quint64 number, const BatchOutcome& outcome);

private:
    // Empty when connected; otherwise why not.
    QString Connect(bool spendInterrupted, LedgerStart& start);

    DatabaseUrl url_;
    QString station_;
    IdRange range_;
    ConnectionLimits limits_;
    std::unique_ptr<StationDatabase> db_;
    std::unique_ptr<IdAllocator> ids_;
    std::unique_ptr<RecordStore> records_;
};
