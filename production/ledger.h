// The station's IDs and records, as the exchanges see them: store and forward. IDs are handed out
// of leases held in the station's own journal, records are made durable there, and the shared
// database is told later by the Forwarder, so that a module never waits for it, nor fails because
// of it.
//
// The journal is a file of this station's on this machine (station_journal.h), written on a thread
// of its own in groups: everything due in one pass of the event loop is one flush. An ID is durable
// there before its frame goes out, marked once the port took the frame, and free again when it
// never went out. A record is durable there before its module is answered, and stays until the
// shared database has it. Each start of the station is a run with its own random identity; the run
// holds the lock of the station's name on this host, so what an earlier run of the name left in the
// journal is its dead predecessor's, and is settled: records forwarded, IDs whose frames may have
// gone out spent, the rest of its lease returned.
//
// Answers come back on this object's thread, always later than the call that asked, never during.
#pragma once

#include <QDateTime>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "production/condition_wait.h"
#include "production/forwarder.h"
#include "production/journal_worker.h"

struct IdAnswer {
    enum class Kind {
        kGranted,  // `id` is the module's, durable in the journal
        kSkip,     // the module passed before with `id`, the ID it holds
        kUsedUp,   // the range has no free ID
        kNoLease,  // the lease is used up and the shared database cannot lease another
        kFailed,   // the journal failed: `reason`
    };
    Kind kind = Kind::kFailed;
    qint64 id = 0;
    QString reason;
};

struct CommitAnswer {
    bool committed = false;  // durable in the journal: the shared database gets it in time
    QString reason;          // why not; never empty then
    QDateTime recordedAt;    // when the journal kept it
};

// What the station starts with, once its journal is open and its first lease taken.
struct LedgerStart {
    QString station;                  // the station's name, as the database knows it
    std::vector<qint64> interrupted;  // IDs its dead predecessor left in flight: spent
    IdAllocator::Usage usage;
    QString runId;
    // Live stations on this host that watch paths this one's patterns could match too.
    std::vector<RegisteredStation> overlapping;
};

struct LedgerSettings {
    DatabaseUrl database;
    QString station;  // never empty
    IdRange range;
    QStringList patterns;  // where the station watches for modules (absolute paths)
    QString journalPath;
    QString nameLockPath;  // held while the run lives: one run of the name on this host
    ForwarderLimits forwarder;
    // How long modules wait for a lease while the shared database fails before they are told that
    // there is none.
    int noLeasePatienceMs = 10000;
};

class QThread;

class Ledger : public QObject {
    Q_OBJECT
public:
    using Ticket = quint64;
    using IdCallback = std::function<void(const IdAnswer&)>;
    using CommitCallback = std::function<void(const CommitAnswer&)>;

    explicit Ledger(LedgerSettings settings, QObject* parent = nullptr);
    ~Ledger() override;

    // Takes the station's name on this host, opens the journal, settles what a dead predecessor
    // left, connects and leases: opened() or openFailed() follows.
    void Open();
    // An ID for the module at `port`; `heldId` when the module holds the profile already under that
    // ID (it may be a module plugged in again). Asks made before opened() wait for it.
    Ticket AskForId(const QString& port, std::optional<qint64> heldId, IdCallback answer);
    // The module no longer wants its answer: nothing is called, and an ID granted meanwhile goes
    // back to the lease.
    void Withdraw(Ticket ticket);
    // The frame carrying `id`, granted here, never went out: the ID is free again.
    void Release(qint64 id);
    // The port took the frame carrying `id`: whatever happens next, the ID is spent.
    void MarkSent(qint64 id);
    // Keeps a module's record; its ID is spent with the result. Answered once it is durable in the
    // journal; the shared database gets it after.
    void Commit(const StationRecord& record, CommitCallback answer);

    IdAllocator::Usage usage() const;
    // Records kept and not yet confirmed by the shared database.
    qsizetype backlog() const { return forwarder_ ? forwarder_->backlog() : 0; }
    // Since when the shared database fails; invalid while it answers.
    QDateTime failingSince() const { return forwarder_ ? forwarder_->failingSince() : QDateTime(); }

    // Makes what is due durable, forwards what it can and settles the run within `deadlineMs`;
    // closed() follows from the event loop. What the shared database did not take stays in the
    // journal for the next run. Called again while closing, it only brings the deadline forward.
    void Close(int deadlineMs);

signals:
    void opened(const LedgerStart& start);
    // `nameTaken`: another live station of the same name runs on this host.
    void openFailed(const QString& reason, bool nameTaken);
    void usageChanged();
    void backlogChanged(qsizetype records);
    // The shared database failed where it had answered: once, until it recovers.
    void trouble(const QString& reason);
    void recovered(int failures, qint64 ms);
    // Close() is done. `threadsFinished` false: a call given up on still waits in the shared
    // database, on a thread this ledger leaves running (see ~Forwarder).
    void closed(bool threadsFinished);

private:
    struct Ask {
        Ticket ticket = 0;
        QString port;
    };
    // What a journal entry waits for: run once the batch it is in is durable, or has failed.
    using Done = std::function<void(const QString& failure)>;

    void Journal(JournalEntry entry, Done done = {});
    void ScheduleJournal();
    void SendJournal();
    void OnJournalOpened(const std::vector<EarlierRun>& earlier);
    void OnApplied(quint64 number, const QString& failure);
    void OnStarted(const ForwardOutcome& outcome);
    void OnServed(const ForwardOutcome& outcome);
    void TakeOutcome(const ForwardOutcome& outcome);
    void TakeLease(const std::vector<qint64>& ids);
    // Skip checks answered (by `checked`), given up on (after kCheckMs), or all of them (`all`): a
    // module whose ID is recorded as passed is told to skip, the others queue for an ID.
    void ResolveChecks(const std::vector<qint64>& checked, bool all);
    // Hands out what the lease has to the asks waiting, asks for a lease ahead of need, and answers
    // the asks no lease will come for.
    void Serve();
    int LeaseSize() const;
    void Answer(Ticket ticket, const IdAnswer& answer);
    void Fail(const QString& reason, bool nameTaken = false);
    void Later(std::function<void()> call);
    // The steps of Close(), each once the last is done or the deadline has passed.
    bool JournalIdle();
    void CloseForwarder();
    void CloseJournal();

    LedgerSettings settings_;
    QString runId_;
    QString host_;
    enum class State { kIdle, kOpening, kOpen, kFailed, kClosing, kClosed };
    State state_ = State::kIdle;
    std::unique_ptr<QLockFile> nameLock_;

    QThread* journalThread_ = nullptr;
    JournalWorker* journal_ = nullptr;
    std::vector<std::pair<JournalEntry, Done>> pending_;
    JournalBatch sentBatch_;
    std::vector<Done> inFlight_;
    bool journalBusy_ = false;
    bool journalScheduled_ = false;
    bool journalFailing_ = false;
    QTimer journalRetry_;
    QTimer journalLazy_;
    quint64 journalNumber_ = 0;

    std::unique_ptr<Forwarder> forwarder_;
    LedgerStart start_;

    std::set<qint64> free_;      // leased, durable in the journal, not handed out
    std::set<qint64> handed_;    // handed to modules, not returned: their frames may go out
    std::set<qint64> recorded_;  // handed and recorded
    std::set<qint64> passed_;    // recorded as passed in the range, here or by any station
    std::deque<Ask> asks_;       // waiting for the lease
    struct Check {
        Ticket ticket = 0;
        QString port;
        qint64 id = 0;
        QDateTime asked;
    };
    std::vector<Check> checks_;  // modules holding the profile: asked of the shared database
    QTimer checkLimit_;
    qsizetype leasedUnjournaled_ = 0;         // leased in the shared database, not yet durable here
    std::map<Ticket, IdCallback> callbacks_;  // every ask not yet answered nor withdrawn
    std::map<qint64, Ticket> pendingGrants_;  // handed out, not yet durable: whose it is (0: nobody's)
    std::set<qint64> unowned_;                // of those, withdrawn and not yet given to another ask
    Ticket nextTicket_ = 0;
    qint64 nextSeq_ = 0;
    bool rangeUsedUp_ = false;  // the last lease found no free ID
    qint64 leftInDatabase_ = 0;
    int lastLeaseSize_ = 0;
    std::deque<QDateTime> handOuts_;  // this run's hand-outs of the last minutes: the rate
    QDateTime started_ = QDateTime::currentDateTimeUtc();
    ConditionWait wait_;
    QDeadlineTimer closeDeadline_;
    bool forwarderFinished_ = true;
    QTimer noLease_;  // asks wait for a lease, at most this long while the database fails
};
