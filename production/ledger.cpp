#include "production/ledger.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <utility>

Ledger::Ledger(const DatabaseUrl& url, const QString& station, const IdRange& range,
               const QStringList& patterns, LedgerLimits limits, QObject* parent)
    : QObject(parent),
      url_(url),
      station_(station),
      range_(range),
      registration_{patterns, {}},
      limits_(limits) {
    qRegisterMetaType<LedgerStart>();
    qRegisterMetaType<BatchOutcome>();
    qRegisterMetaType<IdAllocator::Usage>();
    answerTimer_.setSingleShot(true);
    answerTimer_.setInterval(limits_.answerMs);
    connect(&answerTimer_, &QTimer::timeout, this, &Ledger::OnNoAnswer);
}

Ledger::~Ledger() {
    if (worker_ && thread_ && thread_->isRunning()) {
        QMetaObject::invokeMethod(
            worker_, [worker = worker_] { worker->Shutdown(); }, Qt::QueuedConnection);
        thread_->wait(QDeadlineTimer(limits_.answerMs));
    }
    abandoned_.push_back(thread_);
    for (QThread* thread : abandoned_) {
        // A thread still stuck in the database is left alone: destroying it would end the program.
        if (thread && thread->isFinished()) delete thread;
    }
}

void Ledger::StartWorker(bool spendInterrupted) {
    thread_ = new QThread;
    worker_ = new LedgerWorker;
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(thread_, &QThread::finished, this, &Ledger::Poke);
    connect(worker_, &LedgerWorker::opened, this, &Ledger::OnOpened);
    connect(worker_, &LedgerWorker::openFailed, this, &Ledger::OnOpenFailed);
    connect(worker_, &LedgerWorker::flushed, this, &Ledger::OnFlushed);
    thread_->start();
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_, url = url_, station = station_, range = range_, limits = limits_.connection,
         spendInterrupted, registration = registration_] {
            worker->Open(url, station, range, limits, spendInterrupted, registration);
        },
        Qt::QueuedConnection);
}

void Ledger::Open() {
    if (state_ != State::kIdle) return;
    state_ = State::kOpening;
    StartWorker(true);
    answerTimer_.start();
}

Ledger::Ticket Ledger::AskForId(std::optional<qint64> heldId, IdCallback answer) {
    const Ticket ticket = ++nextTicket_;
    pending_.asks.push_back({ticket, heldId});
    asks_[ticket] = std::move(answer);
    Schedule();
    return ticket;
}

void Ledger::Withdraw(Ticket ticket) {
    if (asks_.erase(ticket) == 0) return;
    auto& asks = pending_.asks;
    const auto waiting =
        std::find_if(asks.begin(), asks.end(), [ticket](const IdAsk& ask) { return ask.ticket == ticket; });
    if (waiting != asks.end()) {
        asks.erase(waiting);
    } else {
        withdrawn_.insert(ticket);  // in the batch in flight
    }
}

void Ledger::Release(qint64 id) {
    pending_.releases.push_back(id);
    --usedHere_;
    Schedule();
}

void Ledger::Commit(const StationRecord& record, CommitCallback answer) {
    const Ticket ticket = ++nextTicket_;
    pending_.records.push_back({ticket, record});
    commits_[ticket] = std::move(answer);
    Schedule();
}

IdAllocator::Usage Ledger::usage() const {
    IdAllocator::Usage usage = usage_;
    usage.usedHere = usedHere_;
    return usage;
}

// Sent from the event loop, so that everything asked for in one pass of it goes in one batch.
void Ledger::Schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            scheduled_ = false;
            SendBatch();
        },
        Qt::QueuedConnection);
}

void Ledger::SendBatch() {
    const bool open = state_ == State::kOpen || state_ == State::kClosing;
    if (!open || inFlight_ || pending_.empty()) return;
    if (!worker_) StartWorker(false);  // the last one was abandoned
    sent_ = std::exchange(pending_, StationBatch());
    inFlight_ = true;
    const quint64 number = ++batchNumber_;
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, number, batch = sent_] { worker->Flush(number, batch); },
        Qt::QueuedConnection);
    answerTimer_.start();
}

void Ledger::OnOpened(const LedgerStart& start) {
    if (state_ != State::kOpening) return;  // a fresh worker's connection
    answerTimer_.stop();
    state_ = State::kOpen;
    usage_ = start.usage;
    registration_.runId = start.runId;
    emit opened(start);
    Schedule();
}

void Ledger::OnOpenFailed(const QString& reason) {
    if (state_ != State::kOpening) return;  // a fresh worker: its first batch says why
    answerTimer_.stop();
    state_ = State::kFailed;
    StationBatch waiting = std::exchange(pending_, StationBatch());
    Deliver(FailedBatch(waiting, reason, usage_), waiting);
    emit openFailed(reason);
    Poke();
}

void Ledger::OnFlushed(quint64 number, const BatchOutcome& outcome) {
    if (!inFlight_ || number != batchNumber_) return;
    answerTimer_.stop();
    inFlight_ = false;
    const StationBatch batch = std::exchange(sent_, StationBatch());
    Deliver(outcome, batch);
    Schedule();
    Poke();
}

void Ledger::OnNoAnswer() {
    const QString reason = NoAnswerReason();
    if (state_ == State::kOpening) {
        Abandon();
        OnOpenFailed(reason);
        return;
    }
    if (!inFlight_) return;
    Abandon();
    inFlight_ = false;
    const StationBatch batch = std::exchange(sent_, StationBatch());
    Deliver(FailedBatch(batch, reason, usage_), batch);
    Schedule();
    Poke();
}

QString Ledger::NoAnswerReason() const {
    const int ms = limits_.answerMs;
    return ms % 1000 == 0 ? QStringLiteral("the database did not answer within %1 s").arg(ms / 1000)
                          : QStringLiteral("the database did not answer within %1 ms").arg(ms);
}

void Ledger::Deliver(const BatchOutcome& outcome, const StationBatch& batch) {
    const bool failed = !outcome.failure.isEmpty();
    if (failed) {
        // Nothing of the batch was written (or, unanswered, nobody knows): what must be written
        // goes again, and is harmless if it was.
        pending_.releases.insert(pending_.releases.end(), batch.releases.begin(), batch.releases.end());
        pending_.unrecorded.insert(pending_.unrecorded.end(), batch.unrecorded.begin(),
                                   batch.unrecorded.end());
    }
    for (size_t i = 0; i < outcome.commits.size() && i < batch.records.size(); ++i) {
        const StationRecord& record = batch.records[i].record;
        if (!outcome.commits[i].committed && record.localId && record.result != RecordResult::kSkipped)
            pending_.unrecorded.push_back(*record.localId);
    }
    usage_ = outcome.usage;

    // The answers run last: they may ask, release and commit again.
    std::vector<std::pair<IdCallback, IdAnswer>> idCalls;
    for (const IdAnswer& answer : outcome.ids) {
        if (answer.kind == IdAnswer::Kind::kGranted) ++usedHere_;
        if (withdrawn_.erase(answer.ticket) > 0) {
            if (answer.kind == IdAnswer::Kind::kGranted) Release(answer.id);
            continue;
        }
        const auto found = asks_.find(answer.ticket);
        if (found == asks_.end()) continue;
        idCalls.emplace_back(std::move(found->second), answer);
        asks_.erase(found);
    }
    std::vector<std::pair<CommitCallback, CommitAnswer>> commitCalls;
    for (const CommitAnswer& answer : outcome.commits) {
        const auto found = commits_.find(answer.ticket);
        if (found == commits_.end()) continue;
        commitCalls.emplace_back(std::move(found->second), answer);
        commits_.erase(found);
    }
    if (!pending_.empty()) Schedule();

    if (failed && state_ == State::kFailed) {
        // The asks made while it opened fail with the open; openFailed() alone tells of it.
    } else if (failed) {
        troubled_ = true;
        emit trouble(outcome.failure);
    } else if (troubled_) {
        troubled_ = false;
        emit recovered();
    }
    emit usageChanged(usage());
    for (auto& [call, answer] : idCalls) call(answer);
    for (auto& [call, answer] : commitCalls) call(answer);
}

void Ledger::Abandon() {
    if (!worker_) return;
    disconnect(worker_, nullptr, this, nullptr);
    // Ends its event loop once the stuck call returns; the worker, and its connection, go then.
    thread_->quit();
    abandoned_.push_back(thread_);
    thread_ = nullptr;
    worker_ = nullptr;
}

bool Ledger::ThreadsFinished() const {
    if (thread_ && !thread_->isFinished()) return false;
    for (const QThread* thread : abandoned_) {
        if (!thread->isFinished()) return false;
    }
    return true;
}

void Ledger::Poke() {
    if (waiting_) waiting_->quit();
}

void Ledger::WaitUntil(const std::function<bool()>& done, int remainingMs) {
    const QDeadlineTimer deadline(remainingMs);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(static_cast<int>(deadline.remainingTime()));
        waiting_ = &loop;
        loop.exec();
        waiting_ = nullptr;
    }
}

bool Ledger::Close(int deadlineMs) {
    const QDeadlineTimer deadline(deadlineMs);
    const auto remaining = [&] { return static_cast<int>(std::max<qint64>(0, deadline.remainingTime())); };
    if (state_ == State::kOpen) {
        state_ = State::kClosing;
        // Asks still waiting get no answer now: nobody will write an ID any more.
        for (const IdAsk& ask : pending_.asks) asks_.erase(ask.ticket);
        pending_.asks.clear();
        WaitUntil([this] { return !inFlight_ && pending_.empty(); }, remaining());
    }
    if (state_ == State::kOpening) Abandon();
    state_ = State::kClosed;
    if (worker_) {
        QMetaObject::invokeMethod(
            worker_, [worker = worker_] { worker->Shutdown(); }, Qt::QueuedConnection);
        worker_ = nullptr;  // deleted as its thread ends
    }
    WaitUntil([this] { return ThreadsFinished(); }, remaining());
    return ThreadsFinished();
}
