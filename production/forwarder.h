// Carries a station's journal to the shared database, off every module's path: leases of IDs asked
// for ahead of need, records forwarded in order and in batches, runs settled once their records
// are stored. One call at a time runs on a worker thread (ForwarderWorker); whatever arrives
// meanwhile goes with the next.
//
// A database that fails costs time, never a module: calls are tried again with exponential back-off
// (capped), the trouble is told once as it starts and once as it ends, never per try. A call the
// database has not answered within ForwarderLimits::answerMs is given up: its worker is left to end
// whenever the database lets it, and a fresh one with a connection of its own goes on. Whatever the
// abandoned call does late is harmless: a record stored twice is stored once (its key is its run
// and number), and every statement on IDs names the run and the state it expects.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "production/condition_wait.h"
#include "production/forwarder_worker.h"

struct ForwarderLimits {
    int answerMs = 15000;  // longer than the connection's own limits, so that they speak first
    int firstRetryMs = 250;
    int retryCapMs = 5000;
    int batchRecords = 200;
    // Records wait this long for others to go with them (a flush of the shared database saved), unless
    // a batch is full; leases and settling go at once.
    int gatherMs = 100;
    ConnectionLimits connection;
};

class QThread;

class Forwarder : public QObject {
    Q_OBJECT
public:
    Forwarder(const DatabaseUrl& url, const RunIdentity& run, ForwarderLimits limits,
              std::function<bool(qint64)> processAlive, QObject* parent = nullptr);
    // Never destroys a thread that still runs (see Close()).
    ~Forwarder() override;

    // The first call: connects, registers the run and leases `leaseCount` IDs; started() or
    // startFailed() follows. Nothing is tried again before that has answered.
    void Start(int leaseCount);
    // Asks for a lease of `count` IDs, unless one is asked for already.
    void Lease(int count);
    bool leasing() const { return leaseCount_ > 0; }
    // Forwards `record` after those given before.
    void Forward(const StationRecord& record);
    // Settles `run` once every record of it given so far is stored.
    void Settle(const RunToSettle& run);
    // Looks up at once whether `id` is recorded as passed by any station: the answer comes in
    // `checked` (and `passed`) of an outcome, unless the database fails.
    void CheckPassed(qint64 id);

    // Records given and not yet confirmed by the database.
    qsizetype backlog() const { return qsizetype(queue_.size() + inFlight_.records.size()); }
    // Since when the database fails; invalid while it answers.
    const QDateTime& failingSince() const { return failingSince_; }
    // Whether anything is still to be done or on its way.
    bool busy() const {
        return calling_ || !queue_.empty() || !settles_.empty() || leaseCount_ > 0 || !checks_.empty();
    }

    // Gives everything given at most `deadlineMs` to be done, then closes the connection; closed()
    // follows, from the event loop. A call still unanswered then is abandoned, and its connection
    // cut, so that its thread ends too.
    void Close(int deadlineMs);

signals:
    void started(const ForwardOutcome& outcome);
    void startFailed(const QString& reason);
    // Every answer after the first, whole or partial: what was leased, stored, refused, settled.
    void served(const ForwardOutcome& outcome);
    // The database failed (or did not answer) where it had answered: once, until it recovers.
    void trouble(const QString& reason);
    // It answers again after `failures` failed calls over `ms` milliseconds.
    void recovered(int failures, qint64 ms);
    // Close() is done: `threadsFinished` is ThreadsFinished() then.
    void closed(bool threadsFinished);

private:
    void StartWorker();
    void Schedule();
    void Call();
    void OnServed(quint64 number, const ForwardOutcome& outcome);
    void OnNoAnswer();
    void Failed(const QString& reason);
    void Abandon();
    void CloseWorker();
    // Whether every thread of this forwarder has ended; once closed(), a false means one still
    // waits in the database (see ~Forwarder).
    bool ThreadsFinished() const;

    DatabaseUrl url_;
    RunIdentity run_;
    ForwarderLimits limits_;
    std::function<bool(qint64)> processAlive_;

    QThread* thread_ = nullptr;
    ForwarderWorker* worker_ = nullptr;
    std::vector<QThread*> abandoned_;  // never deleted while they run; a few at most
    QTimer answerTimer_;
    QTimer retryTimer_;
    ConditionWait wait_;
    QDeadlineTimer closeDeadline_;

    bool started_ = false;  // the first call has answered well
    bool calling_ = false;
    bool closing_ = false;
    quint64 number_ = 0;
    ForwardRequest inFlight_;
    int leaseCount_ = 0;
    std::deque<StationRecord> queue_;
    std::map<QString, int> pendingByRun_;  // records given and not yet stored, per run
    std::vector<RunToSettle> settles_;
    std::vector<qint64> checks_;
    std::map<QString, std::vector<qint64>> notRecorded_;  // IDs of refused records, per run
    bool backingOff_ = false;                             // retryTimer_ runs a back-off, not a gathering
    int failures_ = 0;
    int retryMs_ = 0;
    QDateTime failingSince_;
};
