#include "production/ledger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <utility>

#include "production/station_system.h"

namespace {

// A lease covers about two minutes of modules at the rate of the last two, at least this many, and
// never more than the largest below; the next is asked for while a quarter of the current is left.
constexpr int kLeaseMinutes = 2;
constexpr int kSmallestLease = 8;
constexpr int kLargestLease = 1000;
// A journal that failed (a full disk) is tried again this long after, not at once.
constexpr int kJournalRetryMs = 500;
// How long a module that holds the profile waits for the shared database to say whether its ID passed
// at some station; then it is configured as any other (an ID spent, nothing lost).
constexpr int kCheckMs = 1000;

// Entries somebody waits for go at once; the others (a frame's mark, what the shared database took)
// ride with the next of those, or go after kLazyMs: they change no answer, and a flush saved is a
// flush the modules do not wait behind.
constexpr int kLazyMs = 250;
bool Urgent(JournalEntry::Kind kind) {
    return kind == JournalEntry::Kind::kLeased || kind == JournalEntry::Kind::kHanded ||
           kind == JournalEntry::Kind::kReturned || kind == JournalEntry::Kind::kRecorded;
}

bool Durable(JournalEntry::Kind kind) {
    // Entries that answer a module fail with it; the others are tried again until they are durable.
    return kind != JournalEntry::Kind::kHanded && kind != JournalEntry::Kind::kRecorded;
}

}  // namespace

Ledger::Ledger(LedgerSettings settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      runId_(RandomKey()),
      host_(QSysInfo::machineHostName()) {
    qRegisterMetaType<JournalBatch>();
    qRegisterMetaType<std::vector<EarlierRun>>();
    journalRetry_.setSingleShot(true);
    connect(&journalRetry_, &QTimer::timeout, this, &Ledger::SendJournal);
    journalLazy_.setSingleShot(true);
    connect(&journalLazy_, &QTimer::timeout, this, &Ledger::SendJournal);
    noLease_.setSingleShot(true);
    connect(&noLease_, &QTimer::timeout, this, &Ledger::Serve);
    checkLimit_.setSingleShot(true);
    connect(&checkLimit_, &QTimer::timeout, this, [this] { ResolveChecks({}, false); });
}

Ledger::~Ledger() {
    forwarder_.reset();
    if (journalThread_ && journalThread_->isRunning()) {
        if (journal_) {
            QMetaObject::invokeMethod(
                journal_, [journal = journal_] { journal->Shutdown(); }, Qt::QueuedConnection);
        }
        journalThread_->wait(QDeadlineTimer(5000));
    }
    if (journalThread_ && journalThread_->isFinished()) delete journalThread_;
}

void Ledger::Later(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void Ledger::Fail(const QString& reason, bool nameTaken) {
    state_ = State::kFailed;
    Later([this, reason, nameTaken] { emit openFailed(reason, nameTaken); });
}

void Ledger::Open() {
    if (state_ != State::kIdle) return;
    state_ = State::kOpening;
    // One run of a station name on a host at a time: the journal and the name are its. The lock goes
    // with the process, so a station killed a moment ago leaves nothing that looks alive.
    const QFileInfo journal(settings_.journalPath);
    QDir().mkpath(QFileInfo(settings_.nameLockPath).absolutePath());
    nameLock_ = std::make_unique<QLockFile>(settings_.nameLockPath);
    nameLock_->setStaleLockTime(0);
    if (!nameLock_->tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString application;
        if (nameLock_->error() == QLockFile::LockFailedError &&
            nameLock_->getLockInfo(&pid, &host, &application) && ProcessIsAlive(pid)) {
            Fail(QStringLiteral(
                     "station %1 already runs on this host (process %2); give this one another --station")
                     .arg(settings_.station)
                     .arg(pid),
                 true);
        } else {
            // The holder is gone, yet its lock could not be replaced: the folder cannot be written.
            Fail(QStringLiteral(
                     "cannot take the name's lock %1 (is its disk full, or the folder not writable?)")
                     .arg(nameLock_->fileName()));
        }
        return;
    }

    journalThread_ = new QThread;
    journal_ = new JournalWorker;
    journal_->moveToThread(journalThread_);
    connect(journalThread_, &QThread::finished, journal_, &QObject::deleteLater);
    connect(journalThread_, &QThread::finished, this, [this] { wait_.Poke(); });
    connect(journal_, &JournalWorker::opened, this, &Ledger::OnJournalOpened);
    connect(journal_, &JournalWorker::openFailed, this, [this](const QString& reason) { Fail(reason); });
    connect(journal_, &JournalWorker::applied, this, &Ledger::OnApplied);
    journalThread_->start();
    QMetaObject::invokeMethod(
        journal_,
        [journal = journal_, path = journal.absoluteFilePath(), run = runId_] { journal->Open(path, run); },
        Qt::QueuedConnection);
}

void Ledger::OnJournalOpened(const std::vector<EarlierRun>& earlier) {
    if (state_ != State::kOpening) return;
    start_.runId = runId_;
    RunIdentity run{
        runId_,         settings_.station, host_, QCoreApplication::applicationPid(), settings_.patterns,
        settings_.range};
    forwarder_ = std::make_unique<Forwarder>(settings_.database, run, settings_.forwarder, ProcessIsAlive);
    connect(forwarder_.get(), &Forwarder::started, this, &Ledger::OnStarted);
    connect(forwarder_.get(), &Forwarder::startFailed, this, [this](const QString& reason) { Fail(reason); });
    connect(forwarder_.get(), &Forwarder::served, this, &Ledger::OnServed);
    connect(forwarder_.get(), &Forwarder::trouble, this, [this](const QString& reason) {
        emit trouble(reason);
        ResolveChecks({}, true);  // nobody waits for a database that fails
        Serve();                  // asks that wait for a lease that will not come now are answered
    });
    connect(forwarder_.get(), &Forwarder::recovered, this, &Ledger::recovered);
    // What the dead predecessor left goes first: its records, then its IDs.
    for (const EarlierRun& dead : earlier) {
        start_.interrupted.insert(start_.interrupted.end(), dead.interrupted.begin(), dead.interrupted.end());
        for (const StationRecord& record : dead.unforwarded) forwarder_->Forward(record);
        forwarder_->Settle({dead.runId, dead.interrupted, {}});
    }
    std::sort(start_.interrupted.begin(), start_.interrupted.end());
    forwarder_->Start(LeaseSize());
}

void Ledger::OnStarted(const ForwardOutcome& outcome) {
    if (state_ != State::kOpening) return;
    start_.station = outcome.station;
    start_.overlapping = outcome.overlapping;
    TakeOutcome(outcome);
    if (outcome.leased.empty()) {
        // Nothing to hand out: the range is used up. Told as it is, with nothing to wait for.
        state_ = State::kOpen;
        start_.usage = usage();
        emit opened(start_);
    }
}

void Ledger::OnServed(const ForwardOutcome& outcome) { TakeOutcome(outcome); }

void Ledger::TakeOutcome(const ForwardOutcome& outcome) {
    if (outcome.usageKnown) leftInDatabase_ = outcome.usage.leftInRange;
    passed_.insert(outcome.passed.begin(), outcome.passed.end());
    ResolveChecks(outcome.checked, false);
    for (const RecordKey& key : outcome.forwarded)
        Journal({JournalEntry::Kind::kForwarded, key.runId, key.seq, {}, {}});
    for (const auto& [key, reason] : outcome.refused)
        Journal({JournalEntry::Kind::kRefused, key.runId, key.seq, reason, {}});
    for (const QString& run : outcome.settled) Journal({JournalEntry::Kind::kSettled, run, 0, {}, {}});
    if (outcome.leaseAnswered) {
        if (outcome.leased.empty()) {
            rangeUsedUp_ = true;
        } else {
            rangeUsedUp_ = false;
            TakeLease(outcome.leased);
        }
    }
    emit backlogChanged(backlog());
    emit usageChanged();
    Serve();
}

void Ledger::ResolveChecks(const std::vector<qint64>& checked, bool all) {
    const QDateTime due = QDateTime::currentDateTimeUtc().addMSecs(-kCheckMs);
    std::vector<Check> waiting;
    for (const Check& check : std::exchange(checks_, {})) {
        const bool answered = std::find(checked.begin(), checked.end(), check.id) != checked.end();
        if (passed_.count(check.id)) {
            Later([this, ticket = check.ticket, id = check.id] {
                Answer(ticket, {IdAnswer::Kind::kSkip, id, {}});
            });
        } else if (answered || all || check.asked <= due) {
            asks_.push_back({check.ticket, check.port});
        } else {
            waiting.push_back(check);
        }
    }
    checks_ = std::move(waiting);
    if (!checks_.empty()) {
        checkLimit_.start(int(std::max<qint64>(0, due.msecsTo(checks_.front().asked))));
    } else {
        checkLimit_.stop();
    }
    Serve();
}

void Ledger::TakeLease(const std::vector<qint64>& ids) {
    lastLeaseSize_ = int(ids.size());
    leasedUnjournaled_ += qsizetype(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        Done done;
        if (i + 1 == ids.size()) {
            done = [this, ids](const QString&) {
                leasedUnjournaled_ -= qsizetype(ids.size());
                free_.insert(ids.begin(), ids.end());
                if (state_ == State::kOpening) {
                    state_ = State::kOpen;
                    start_.usage = usage();
                    emit opened(start_);
                }
                emit usageChanged();
                Serve();
            };
        }
        Journal({JournalEntry::Kind::kLeased, runId_, ids[i], {}, {}}, done);
    }
}

int Ledger::LeaseSize() const {
    // The rate over the last two minutes, or over the run so far when it is younger (but at least
    // kRateFloorMs, so that a first burst is not taken for a rate kept up all shift).
    constexpr qint64 kWindowMs = 60000LL * kLeaseMinutes;
    constexpr qint64 kRateFloorMs = 10000;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime since = now.addMSecs(-kWindowMs);
    const qint64 recent = std::count_if(handOuts_.begin(), handOuts_.end(),
                                        [&since](const QDateTime& at) { return at >= since; });
    const qint64 observedMs = std::clamp<qint64>(started_.msecsTo(now), kRateFloorMs, kWindowMs);
    const qint64 forTwoMinutes = recent * kWindowMs / observedMs;
    qint64 size = std::min<qint64>(std::max<qint64>(kSmallestLease, forTwoMinutes) + qint64(asks_.size()),
                                   kLargestLease);
    // Never more than half of what the range has left: other stations may share it, and one that
    // starts later finds IDs to lease.
    if (leftInDatabase_ > 0) size = std::min(size, std::max<qint64>(kSmallestLease, leftInDatabase_ / 2));
    return int(std::min(size, settings_.range.size()));
}

Ledger::Ticket Ledger::AskForId(const QString& port, std::optional<qint64> heldId, IdCallback answer) {
    const Ticket ticket = ++nextTicket_;
    callbacks_[ticket] = std::move(answer);
    if (heldId && passed_.count(*heldId)) {
        const qint64 id = *heldId;
        Later([this, ticket, id] { Answer(ticket, {IdAnswer::Kind::kSkip, id, {}}); });
        return ticket;
    }
    // A module that holds the profile already may have passed at another station since the last
    // word from the shared database: asked at once, and waited for a moment only, and never while
    // the database fails.
    if (heldId && forwarder_ && !forwarder_->failingSince().isValid()) {
        checks_.push_back({ticket, port, *heldId, QDateTime::currentDateTimeUtc()});
        if (!checkLimit_.isActive()) checkLimit_.start(kCheckMs);
        forwarder_->CheckPassed(*heldId);
        return ticket;
    }
    asks_.push_back({ticket, port});
    Serve();
    return ticket;
}

void Ledger::Answer(Ticket ticket, const IdAnswer& answer) {
    const auto found = callbacks_.find(ticket);
    if (found == callbacks_.end()) return;
    IdCallback call = std::move(found->second);
    callbacks_.erase(found);
    call(answer);
}

void Ledger::Withdraw(Ticket ticket) {
    callbacks_.erase(ticket);
    for (auto& [id, owner] : pendingGrants_) {
        if (owner != ticket) continue;
        owner = 0;
        unowned_.insert(id);
    }
    asks_.erase(
        std::remove_if(asks_.begin(), asks_.end(), [ticket](const Ask& ask) { return ask.ticket == ticket; }),
        asks_.end());
    checks_.erase(std::remove_if(checks_.begin(), checks_.end(),
                                 [ticket](const Check& check) { return check.ticket == ticket; }),
                  checks_.end());
}

void Ledger::Serve() {
    if (state_ != State::kOpen) return;
    while (!asks_.empty() && (!unowned_.empty() || !free_.empty())) {
        const Ask ask = asks_.front();
        asks_.pop_front();
        // An ID withdrawn while it was being made durable goes to the next ask as it is: its entry
        // is on its way, and the module that dropped it may be the one asking again.
        if (!unowned_.empty()) {
            const qint64 id = *unowned_.begin();
            unowned_.erase(unowned_.begin());
            pendingGrants_[id] = ask.ticket;
            continue;
        }
        const qint64 id = *free_.begin();
        free_.erase(free_.begin());
        handed_.insert(id);
        pendingGrants_[id] = ask.ticket;
        handOuts_.push_back(QDateTime::currentDateTimeUtc());
        while (handOuts_.size() > std::size_t(kLargestLease)) handOuts_.pop_front();
        Journal({JournalEntry::Kind::kHanded, runId_, id, ask.port, {}}, [this, id](const QString& failure) {
            const auto owner = pendingGrants_.find(id);
            const Ticket ticket = owner == pendingGrants_.end() ? 0 : owner->second;
            if (owner != pendingGrants_.end()) pendingGrants_.erase(owner);
            unowned_.erase(id);
            if (!failure.isEmpty()) {
                handed_.erase(id);
                free_.insert(id);
                Answer(ticket, {IdAnswer::Kind::kFailed, 0, failure});
                return;
            }
            if (!callbacks_.count(ticket)) {
                Release(id);  // withdrawn while it was made durable, and nobody asked since
                return;
            }
            Answer(ticket, {IdAnswer::Kind::kGranted, id, {}});
        });
    }
    // The next lease is asked for ahead of need, so that while the database answers no module waits.
    // A lease that is not yet durable here counts as had: a journal that cannot write (its disk full)
    // must not make the station lease the range away.
    const bool low = qsizetype(free_.size()) + leasedUnjournaled_ <=
                     std::max<qsizetype>(lastLeaseSize_ / 4, qsizetype(asks_.size()));
    if (low && forwarder_ && !forwarder_->leasing() && (!rangeUsedUp_ || leftInDatabase_ > 0))
        forwarder_->Lease(LeaseSize());
    if (asks_.empty() || !free_.empty()) {
        noLease_.stop();
        return;
    }
    std::optional<IdAnswer> answer;
    const QDateTime failingSince = forwarder_ ? forwarder_->failingSince() : QDateTime();
    if (rangeUsedUp_ && leftInDatabase_ == 0) {
        answer = IdAnswer{IdAnswer::Kind::kUsedUp, 0, {}};
    } else if (failingSince.isValid()) {
        // A database that fails for a moment (a connection given up for a fresh one) is waited for;
        // one that still fails after the patience is told.
        const qint64 waited = failingSince.msecsTo(QDateTime::currentDateTimeUtc());
        if (waited >= settings_.noLeasePatienceMs) {
            answer = IdAnswer{IdAnswer::Kind::kNoLease, 0, {}};
        } else if (!noLease_.isActive()) {
            noLease_.start(int(settings_.noLeasePatienceMs - waited));
        }
    }
    if (!answer) return;
    noLease_.stop();
    for (const Ask& ask : std::exchange(asks_, {}))
        Later([this, ticket = ask.ticket, answer] { Answer(ticket, *answer); });
}

void Ledger::Release(qint64 id) {
    if (handed_.erase(id) == 0) return;
    Journal({JournalEntry::Kind::kReturned, runId_, id, {}, {}});
    free_.insert(id);  // handed out again only after this entry, in the journal's order
    emit usageChanged();
    Serve();
}

void Ledger::MarkSent(qint64 id) { Journal({JournalEntry::Kind::kSent, runId_, id, {}, {}}); }

void Ledger::Commit(const StationRecord& record, CommitCallback answer) {
    StationRecord kept = record;
    kept.runId = runId_;
    kept.seq = ++nextSeq_;
    kept.recordedAt = QDateTime::currentDateTimeUtc();
    Journal({JournalEntry::Kind::kRecorded, runId_, 0, {}, kept},
            [this, kept, answer = std::move(answer)](const QString& failure) {
                if (!failure.isEmpty()) {
                    answer({false, failure, {}});
                    return;
                }
                if (kept.localId && kept.result != RecordResult::kSkipped) recorded_.insert(*kept.localId);
                if (kept.localId && kept.result == RecordResult::kPass) passed_.insert(*kept.localId);
                if (forwarder_) forwarder_->Forward(kept);
                emit backlogChanged(backlog());
                answer({true, {}, kept.recordedAt});
            });
}

IdAllocator::Usage Ledger::usage() const {
    IdAllocator::Usage usage;
    usage.usedHere = qint64(handed_.size());
    usage.leftInRange = leftInDatabase_ + qint64(free_.size());
    usage.usedInRange = settings_.range.size() - usage.leftInRange;
    return usage;
}

void Ledger::Journal(JournalEntry entry, Done done) {
    pending_.emplace_back(std::move(entry), std::move(done));
    ScheduleJournal();
}

// Sent from the event loop, so that everything due in one pass of it goes in one flush.
void Ledger::ScheduleJournal() {
    if (journalScheduled_ || journalBusy_ || journalRetry_.isActive()) return;
    const bool urgent = std::any_of(pending_.begin(), pending_.end(),
                                    [](const auto& entry) { return Urgent(entry.first.kind); });
    if (!urgent) {
        if (!journalLazy_.isActive()) journalLazy_.start(kLazyMs);
        return;
    }
    journalLazy_.stop();
    journalScheduled_ = true;
    Later([this] {
        journalScheduled_ = false;
        SendJournal();
    });
}

void Ledger::SendJournal() {
    if (journalBusy_ || pending_.empty() || !journal_) return;
    JournalBatch batch;
    inFlight_.clear();
    for (auto& [entry, done] : pending_) {
        batch.push_back(std::move(entry));
        inFlight_.push_back(std::move(done));
    }
    pending_.clear();
    sentBatch_ = batch;
    journalBusy_ = true;
    const quint64 number = ++journalNumber_;
    QMetaObject::invokeMethod(
        journal_, [journal = journal_, number, batch] { journal->Apply(number, batch); },
        Qt::QueuedConnection);
}

void Ledger::OnApplied(quint64 number, const QString& failure) {
    if (number != journalNumber_) return;
    journalBusy_ = false;
    JournalBatch batch = std::exchange(sentBatch_, {});
    std::vector<Done> dones = std::exchange(inFlight_, {});
    if (failure.isEmpty()) {
        journalFailing_ = false;
    } else {
        // What must be durable goes again, ahead of what came meanwhile, after a pause: a full disk
        // is not asked again at once.
        std::vector<std::pair<JournalEntry, Done>> again;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (Durable(batch[i].kind)) again.emplace_back(std::move(batch[i]), std::move(dones[i]));
        }
        pending_.insert(pending_.begin(), std::make_move_iterator(again.begin()),
                        std::make_move_iterator(again.end()));
        if (!journalFailing_) emit trouble(failure);
        journalFailing_ = true;
        journalRetry_.start(kJournalRetryMs);
    }
    for (std::size_t i = 0; i < dones.size(); ++i) {
        if (!dones[i]) continue;
        if (failure.isEmpty() || !Durable(batch[i].kind)) dones[i](failure);
    }
    if (!pending_.empty()) ScheduleJournal();
    wait_.Poke();
}

bool Ledger::JournalIdle() {
    if (!journalBusy_ && !pending_.empty() && !journalRetry_.isActive()) SendJournal();  // the lazy too
    return pending_.empty() && !journalBusy_;
}

void Ledger::Close(int deadlineMs) {
    if (state_ == State::kClosing || state_ == State::kClosed) {
        closeDeadline_ = std::min(closeDeadline_, QDeadlineTimer(deadlineMs));
        wait_.Hurry(closeDeadline_);
        if (forwarder_) forwarder_->Close(deadlineMs);
        return;
    }
    closeDeadline_ = QDeadlineTimer(deadlineMs);
    if (state_ != State::kOpen) {
        state_ = State::kClosing;
        CloseForwarder();
        return;
    }
    state_ = State::kClosing;
    // Asks still waiting get no answer now: nobody will write an ID any more.
    for (const Ask& ask : std::exchange(asks_, {})) callbacks_.erase(ask.ticket);
    for (const Check& check : std::exchange(checks_, {})) callbacks_.erase(check.ticket);
    wait_.Start([this] { return JournalIdle(); }, closeDeadline_, [this] {
        // IDs handed out and never recorded: their modules were ended at once, frames perhaps sent.
        std::vector<qint64> interrupted;
        std::set_difference(handed_.begin(), handed_.end(), recorded_.begin(), recorded_.end(),
                            std::back_inserter(interrupted));
        forwarder_->Settle({runId_, interrupted, {}});
        CloseForwarder();
    });
}

void Ledger::CloseForwarder() {
    if (!forwarder_) {
        CloseJournal();
        return;
    }
    connect(
        forwarder_.get(), &Forwarder::closed, this,
        [this](bool finished) {
            forwarderFinished_ = finished;
            CloseJournal();
        },
        Qt::SingleShotConnection);
    forwarder_->Close(static_cast<int>(std::max<qint64>(0, closeDeadline_.remainingTime())));
}

void Ledger::CloseJournal() {
    wait_.Start([this] { return JournalIdle(); }, closeDeadline_, [this] {
        state_ = State::kClosed;
        if (journal_) {
            QMetaObject::invokeMethod(
                journal_, [journal = journal_] { journal->Shutdown(); }, Qt::QueuedConnection);
            journal_ = nullptr;
        }
        // The journal's thread is given a second even when the deadline has passed: its last
        // flush is what the next run starts from.
        const QDeadlineTimer threadDeadline(
            std::max<qint64>(closeDeadline_.remainingTime() < 0 ? 0 : closeDeadline_.remainingTime(), 1000));
        wait_.Start([this] { return !journalThread_ || journalThread_->isFinished(); }, threadDeadline, [this] {
            nameLock_.reset();  // the run is over: the name is free for the next
            emit closed(forwarderFinished_ && (!journalThread_ || journalThread_->isFinished()));
        });
    });
}
