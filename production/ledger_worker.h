// The station database's side of the Ledger: lives on a thread of its own, where it makes, uses
// and removes its own connection (a Qt SQL connection belongs to the thread that made it). It is
// only ever called through queued calls, and answers through queued signals.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

#include "station/database_url.h"
#include "station/id_allocator.h"
#include "station/station_batch.h"
#include "station/station_database.h"
#include "station/station_registry.h"

// What the database says when a station starts.
struct LedgerStart {
    QString station;                  // the station's name, as the database knows it
    std::vector<qint64> interrupted;  // IDs this station left in flight when it last stopped
    IdAllocator::Usage usage;
    QString runId;  // this run's row in the stations' registry; empty when it could not register
    // Live stations on this host that watch paths this one's patterns could match too.
    std::vector<RegisteredStation> overlapping;
};

// What a station registers with: its watch patterns (absolute paths), and once registered the
// key of its run, which a worker made again for the same run keeps heartbeating.
struct StationRegistration {
    QStringList patterns;
    QString runId;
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
    // The station registers itself once (a registration without a run's key), says that it still
    // runs every StationRegistry::kHeartbeatMs from this thread, and marks its run stopped at
    // Shutdown(); a registry that fails costs only the warnings it gives, never the station.
    void Open(const DatabaseUrl& url, const QString& station, const IdRange& range,
              const ConnectionLimits& limits, bool spendInterrupted, const StationRegistration& registration);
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
    // Registers the run when it is not yet, and finds the stations it overlaps with.
    void Register(LedgerStart& start);
    void Heartbeat();

    DatabaseUrl url_;
    QString station_;
    IdRange range_;
    ConnectionLimits limits_;
    std::unique_ptr<StationDatabase> db_;
    std::unique_ptr<IdAllocator> ids_;
    std::unique_ptr<RecordStore> records_;
    StationRegistration registration_;
    QTimer* heartbeat_ = nullptr;
};
