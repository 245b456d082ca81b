// The shared database's side of a station: lives on a thread of its own, where it makes, uses and
// removes its own connection (a Qt SQL connection belongs to the thread that made it). It is only
// called through queued calls, one at a time, and answers each with one signal. Nothing a module
// does waits for it: the station hands IDs out of its journal and keeps its records there.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "station/database_url.h"
#include "station/id_allocator.h"
#include "station/record_store.h"
#include "station/station_database.h"
#include "station/station_registry.h"

// Who this run is, for the shared database.
struct RunIdentity {
    QString runId;  // random, 128 bits, as hex
    QString station;
    QString host;
    qint64 pid = 0;
    QStringList patterns;  // where it watches for modules (absolute paths), for the registry
    IdRange range;
};

// A run to settle once its records are stored: its IDs held without a record are spent as
// interrupted, the rest of its lease returned, the run marked stopped.
struct RunToSettle {
    QString runId;
    std::vector<qint64> interrupted;
    std::vector<qint64> notRecorded;  // their records were refused here
};

// What one call asks for, done in this order, each step in a transaction of its own: connect (and
// register) when not connected, forward, settle, lease.
struct ForwardRequest {
    int leaseCount = 0;                  // 0: no lease wanted
    std::vector<StationRecord> records;  // in the order they were made
    std::vector<RunToSettle> settle;     // every record of these runs is stored once `records` are
    std::vector<qint64> checkPassed;     // IDs a module holds with the profile: recorded as passed?
};

struct RecordKey {
    QString runId;
    qint64 seq = 0;
};

struct ForwardOutcome {
    bool connected = false;  // a connection was made or kept
    QString station;         // the station's name, as the database knows it
    std::vector<RegisteredStation>
        overlapping;  // on the first connection: live stations on this host watching our paths
    bool leaseAnswered = false;
    std::vector<qint64> leased;  // empty while leaseAnswered: the range has no free ID
    std::vector<RecordKey> forwarded;
    std::vector<std::pair<RecordKey, QString>> refused;  // with the database's words
    std::vector<QString> settled;
    std::vector<qint64> passed;   // IDs newly recorded as passed in the range, by any station
    std::vector<qint64> checked;  // of checkPassed, those looked up (the passed ones are in `passed`)
    bool usageKnown = false;
    IdAllocator::Usage usage;  // usedHere not filled in
    QString failure;           // why the call stopped short; empty when everything was done
};
Q_DECLARE_METATYPE(ForwardRequest)
Q_DECLARE_METATYPE(ForwardOutcome)

class ForwarderWorker : public QObject {
    Q_OBJECT
public:
    ForwarderWorker(const DatabaseUrl& url, const RunIdentity& run, const ConnectionLimits& limits,
                    std::function<bool(qint64)> processAlive);
    ~ForwarderWorker() override;

    void Serve(quint64 number, const ForwardRequest& request);
    // Closes the connection and ends the thread's event loop.
    void Shutdown();
    // From the station's thread, when it gives up on a call: ends the call where the connection
    // allows it (connection_cut.h), so this thread does not wait on the server for ever.
    void CutConnection();

signals:
    void served(quint64 number, const ForwardOutcome& outcome);

private:
    // Empty when connected; otherwise why not.
    QString Connect(ForwardOutcome& outcome);
    void Forward(const std::vector<StationRecord>& records, ForwardOutcome& outcome);
    void Heartbeat();
    void Drop();

    DatabaseUrl url_;
    RunIdentity run_;
    ConnectionLimits limits_;
    std::function<bool(qint64)> processAlive_;
    bool registered_ = false;
    qint64 passedAfter_ = 0;
    std::unique_ptr<StationDatabase> db_;
    std::unique_ptr<IdAllocator> ids_;
    std::unique_ptr<RecordStore> records_;
    QTimer* heartbeat_ = nullptr;
    std::mutex cutMutex_;
    ConnectionCut cut_;  // of the connection now open, under cutMutex_
};
