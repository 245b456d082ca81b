// The station's database, as the exchanges see it: IDs asked for and records handed over without
// ever waiting. The work runs on a thread of its own (LedgerWorker); while it flushes one batch,
// the requests that come in are collected for the next one, so a slow disk or a distant server
// costs a batch's flush, not one per module, and never delays another module's exchange.
//
// Answers come back on this object's thread as callbacks. Every ask and every record is answered
// once, in time: a batch the database has not answered within LedgerLimits::answerMs is answered
// as failed, and its worker is abandoned (left to end whenever the database lets it) for a fresh
// one with a connection of its own. Whatever the abandoned batch commits late is safe: the IDs it
// reserved are this station's reserved IDs, never handed out, and spent at its next start.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "production/ledger_worker.h"

struct LedgerLimits {
    // Longer than the connection's own limits, so that a lock held elsewhere ends as the
    // database's error first; what reaches this is a server that does not answer at all.
    int answerMs = 10000;
    ConnectionLimits connection;
};

class QThread;
class QEventLoop;

class Ledger : public QObject {
    Q_OBJECT
public:
    using Ticket = quint64;
    using IdCallback = std::function<void(const IdAnswer&)>;
    using CommitCallback = std::function<void(const CommitAnswer&)>;

    // `patterns`: where the station watches for modules (absolute paths), for the stations' registry.
    Ledger(const DatabaseUrl& url, const QString& station, const IdRange& range, const QStringList& patterns,
           LedgerLimits limits = {}, QObject* parent = nullptr);
    // Never destroys a thread that still runs (see Close()).
    ~Ledger() override;

    // Connects and spends what this station left in flight: opened() or openFailed() follows.
    void Open();
    // An ID for a module that has read its current set; `heldId` when the module holds the
    // profile already under that ID (it may be a module plugged in again). Asks made before
    // opened() wait for it.
    Ticket AskForId(std::optional<qint64> heldId, IdCallback answer);
    // The module no longer wants its answer: nothing is called, and an ID granted meanwhile goes
    // back to the pool.
    void Withdraw(Ticket ticket);
    // The frame carrying `id`, granted here, never went out.
    void Release(qint64 id);
    // Stores a module's record; its ID is spent with the result. A record that cannot be stored
    // leaves its ID spent as not recorded.
    void Commit(const StationRecord& record, CommitCallback answer);

    // As of the last batch.
    IdAllocator::Usage usage() const;
    // IDs given back and not yet free in the database.
    qsizetype releasing() const { return qsizetype(pending_.releases.size() + sent_.releases.size()); }
    // Batches handed to the database so far.
    quint64 batchesSent() const { return batchNumber_; }

    // Writes what is still to be written (releases, unrecorded IDs, records) and closes the
    // connection, waiting at most `deadlineMs` with this thread's event loop running. False when a
    // worker thread still runs: the program must then end without returning from main (_Exit), as
    // a running thread may not be destroyed.
    bool Close(int deadlineMs);

signals:
    void opened(const LedgerStart& start);
    void openFailed(const QString& reason);
    void usageChanged(const IdAllocator::Usage& usage);
    // A batch failed or went unanswered: the reason, for the operator. Never for the open:
    // openFailed() says that, once.
    void trouble(const QString& reason);
    // The first batch that succeeded after trouble.
    void recovered();

private:
    enum class State { kIdle, kOpening, kOpen, kFailed, kClosing, kClosed };

    void StartWorker(bool spendInterrupted);
    void Schedule();
    void SendBatch();
    void OnOpened(const LedgerStart& start);
    void OnOpenFailed(const QString& reason);
    void OnFlushed(quint64 number, const BatchOutcome& outcome);
    void OnNoAnswer();
    void Deliver(const BatchOutcome& outcome, const StationBatch& batch);
    void Abandon();
    QString NoAnswerReason() const;
    bool ThreadsFinished() const;
    // Runs this thread's event loop until `done` or the deadline.
    void WaitUntil(const std::function<bool()>& done, int remainingMs);
    void Poke();

    DatabaseUrl url_;
    QString station_;
    IdRange range_;
    StationRegistration registration_;  // its run's key once the first worker registered it
    LedgerLimits limits_;

    State state_ = State::kIdle;
    QThread* thread_ = nullptr;
    LedgerWorker* worker_ = nullptr;
    std::vector<QThread*> abandoned_;  // never deleted while they run
    QTimer answerTimer_;
    QEventLoop* waiting_ = nullptr;

    StationBatch pending_;
    StationBatch sent_;
    bool inFlight_ = false;
    bool scheduled_ = false;
    bool troubled_ = false;
    quint64 batchNumber_ = 0;
    Ticket nextTicket_ = 0;
    std::map<Ticket, IdCallback> asks_;
    std::map<Ticket, CommitCallback> commits_;
    std::set<Ticket> withdrawn_;  // in the batch in flight
    IdAllocator::Usage usage_;
    qint64 usedHere_ = 0;  // granted here and not released
};
