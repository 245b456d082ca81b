#include "production/forwarder.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

namespace {

// At most this many workers given up for lost may still wait in the database; beyond them no fresh
// one is made until one has ended, so a database that swallows connections costs a few threads.
constexpr std::size_t kMaxAbandoned = 3;

}  // namespace

Forwarder::Forwarder(const DatabaseUrl& url, const RunIdentity& run, ForwarderLimits limits,
                     std::function<bool(qint64)> processAlive, QObject* parent)
    : QObject(parent), url_(url), run_(run), limits_(limits), processAlive_(std::move(processAlive)) {
    qRegisterMetaType<ForwardRequest>();
    qRegisterMetaType<ForwardOutcome>();
    answerTimer_.setSingleShot(true);
    answerTimer_.setInterval(limits_.answerMs);
    connect(&answerTimer_, &QTimer::timeout, this, &Forwarder::OnNoAnswer);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &Forwarder::Call);
}

Forwarder::~Forwarder() {
    if (worker_ && thread_ && thread_->isRunning()) {
        QMetaObject::invokeMethod(
            worker_, [worker = worker_] { worker->Shutdown(); }, Qt::QueuedConnection);
        thread_->wait(QDeadlineTimer(limits_.answerMs));
    }
    abandoned_.push_back(thread_);
    for (QThread* thread : abandoned_) {
        // A thread still stuck in the database is left alone, with its worker and connection:
        // destroying a running thread would end the program. Its call was cut (Abandon), so it
        // ends on its own, and nothing of it is touched again.
        if (thread && thread->isFinished()) delete thread;
    }
}

void Forwarder::StartWorker() {
    thread_ = new QThread;
    worker_ = new ForwarderWorker(url_, run_, limits_.connection, processAlive_);
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(thread_, &QThread::finished, this, [this] { wait_.Poke(); });
    connect(worker_, &ForwarderWorker::served, this, &Forwarder::OnServed);
    thread_->start();
}

void Forwarder::Start(int leaseCount) {
    leaseCount_ = std::max(leaseCount, 1);
    Call();
}

void Forwarder::Lease(int count) {
    if (leaseCount_ > 0 || count <= 0) return;
    leaseCount_ = count;
    Schedule();
}

void Forwarder::Forward(const StationRecord& record) {
    queue_.push_back(record);
    ++pendingByRun_[record.runId];
    Schedule();
}

void Forwarder::CheckPassed(qint64 id) {
    checks_.push_back(id);
    Schedule();
}

void Forwarder::Settle(const RunToSettle& run) {
    settles_.push_back(run);
    Schedule();
}

// From the event loop, so that everything given in one pass of it goes in one call; never while a
// back-off runs.
void Forwarder::Schedule() {
    if (!started_ || calling_ || backingOff_) return;
    const bool now = leaseCount_ > 0 || !settles_.empty() || !checks_.empty() || closing_ ||
                     qsizetype(queue_.size()) >= limits_.batchRecords;
    if (now) {
        retryTimer_.start(0);
    } else if (!retryTimer_.isActive()) {
        retryTimer_.start(limits_.gatherMs);
    }
}

void Forwarder::Call() {
    backingOff_ = false;
    if (calling_) return;
    if (started_ && !busy()) return;
    if (!worker_) {
        abandoned_.erase(std::remove_if(abandoned_.begin(), abandoned_.end(),
                                        [](QThread* thread) {
                                            if (!thread->isFinished()) return false;
                                            delete thread;
                                            return true;
                                        }),
                         abandoned_.end());
        if (abandoned_.size() >= kMaxAbandoned) {
            Failed(QStringLiteral("the database has not answered the station's last %1 connections")
                       .arg(abandoned_.size()));
            return;
        }
        StartWorker();
    }
    ForwardRequest request;
    request.leaseCount = leaseCount_;
    const int take = std::min<int>(limits_.batchRecords, int(queue_.size()));
    request.records.assign(queue_.begin(), queue_.begin() + take);
    queue_.erase(queue_.begin(), queue_.begin() + take);
    // A run is settled once none of its records is waiting or on its way.
    std::map<QString, int> after = pendingByRun_;
    for (auto it = settles_.begin(); it != settles_.end();) {
        int waiting = 0;
        for (const StationRecord& record : queue_) waiting += record.runId == it->runId ? 1 : 0;
        if (waiting > 0) {
            ++it;
            continue;
        }
        RunToSettle run = *it;
        const auto refused = notRecorded_.find(run.runId);
        if (refused != notRecorded_.end()) run.notRecorded = refused->second;
        request.settle.push_back(run);
        it = settles_.erase(it);
    }
    request.checkPassed = std::exchange(checks_, {});
    inFlight_ = request;
    calling_ = true;
    const quint64 number = ++number_;
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, number, request] { worker->Serve(number, request); },
        Qt::QueuedConnection);
    answerTimer_.start();
}

void Forwarder::OnServed(quint64 number, const ForwardOutcome& outcome) {
    if (!calling_ || number != number_) return;
    answerTimer_.stop();
    calling_ = false;
    ForwardRequest request = std::exchange(inFlight_, ForwardRequest());

    // What was done is done; the rest goes again, in its order, ahead of what came meanwhile.
    std::vector<StationRecord> again;
    for (const StationRecord& record : request.records) {
        const auto done = [&record](const RecordKey& key) {
            return key.runId == record.runId && key.seq == record.seq;
        };
        const bool stored = std::any_of(outcome.forwarded.begin(), outcome.forwarded.end(), done);
        const auto refused = std::find_if(outcome.refused.begin(), outcome.refused.end(),
                                          [&done](const auto& entry) { return done(entry.first); });
        if (refused != outcome.refused.end() && record.localId && record.result != RecordResult::kSkipped)
            notRecorded_[record.runId].push_back(*record.localId);
        if (stored || refused != outcome.refused.end()) {
            if (--pendingByRun_[record.runId] <= 0) pendingByRun_.erase(record.runId);
        } else {
            again.push_back(record);
        }
    }
    queue_.insert(queue_.begin(), again.begin(), again.end());
    for (const RunToSettle& run : request.settle) {
        if (std::find(outcome.settled.begin(), outcome.settled.end(), run.runId) == outcome.settled.end()) {
            settles_.insert(settles_.begin(), run);
        } else {
            notRecorded_.erase(run.runId);
        }
    }
    if (outcome.leaseAnswered) leaseCount_ = 0;

    if (!started_) {
        if (!outcome.failure.isEmpty()) {
            leaseCount_ = 0;
            emit startFailed(outcome.failure);
            wait_.Poke();
            return;
        }
        started_ = true;
        emit started(outcome);
    } else {
        emit served(outcome);
    }
    if (!outcome.failure.isEmpty()) {
        Failed(outcome.failure);
    } else {
        if (failures_ > 0) {
            const qint64 ms = failingSince_.msecsTo(QDateTime::currentDateTimeUtc());
            emit recovered(std::exchange(failures_, 0), ms);
        }
        failingSince_ = QDateTime();
        retryMs_ = 0;
        if (busy()) Schedule();
    }
    wait_.Poke();
}

void Forwarder::Failed(const QString& reason) {
    if (failures_++ == 0) {
        failingSince_ = QDateTime::currentDateTimeUtc();
        emit trouble(reason);
    }
    retryMs_ = retryMs_ == 0 ? limits_.firstRetryMs : std::min(retryMs_ * 2, limits_.retryCapMs);
    backingOff_ = true;
    retryTimer_.start(retryMs_);
}

void Forwarder::OnNoAnswer() {
    if (!calling_) return;
    Abandon();
    calling_ = false;
    ForwardRequest request = std::exchange(inFlight_, ForwardRequest());
    queue_.insert(queue_.begin(), request.records.begin(), request.records.end());
    settles_.insert(settles_.begin(), request.settle.begin(), request.settle.end());
    const int ms = limits_.answerMs;
    const QString reason = ms % 1000 == 0
                               ? QStringLiteral("the database did not answer within %1 s").arg(ms / 1000)
                               : QStringLiteral("the database did not answer within %1 ms").arg(ms);
    if (!started_) {
        leaseCount_ = 0;
        emit startFailed(reason);
        wait_.Poke();
        return;
    }
    Failed(reason);
    wait_.Poke();
}

void Forwarder::Abandon() {
    if (!worker_) return;
    disconnect(worker_, nullptr, this, nullptr);
    worker_->CutConnection();
    // Ends its event loop once the stuck call returns; the worker, and its connection, go then.
    thread_->quit();
    abandoned_.push_back(thread_);
    thread_ = nullptr;
    worker_ = nullptr;
}

bool Forwarder::ThreadsFinished() const {
    if (thread_ && !thread_->isFinished()) return false;
    return std::all_of(abandoned_.begin(), abandoned_.end(),
                       [](const QThread* thread) { return thread->isFinished(); });
}

void Forwarder::Close(int deadlineMs) {
    if (closing_) {
        wait_.Hurry(QDeadlineTimer(deadlineMs));
        closeDeadline_ = std::min(closeDeadline_, QDeadlineTimer(deadlineMs));
        return;
    }
    closeDeadline_ = QDeadlineTimer(deadlineMs);
    closing_ = true;
    leaseCount_ = 0;  // nobody will hand out another ID
    if (!started_) {
        CloseWorker();
        return;
    }
    // A database that failed is tried once more at once rather than after its back-off.
    if (retryTimer_.isActive()) retryTimer_.start(0);
    Schedule();
    const quint64 before = number_;
    wait_.Start([this, before] { return !busy() || (failures_ > 0 && !calling_ && number_ > before); },
                closeDeadline_, [this] { CloseWorker(); });
}

void Forwarder::CloseWorker() {
    retryTimer_.stop();
    if (calling_ && closeDeadline_.hasExpired()) Abandon();
    if (worker_) {
        QMetaObject::invokeMethod(
            worker_, [worker = worker_] { worker->Shutdown(); }, Qt::QueuedConnection);
        worker_ = nullptr;  // deleted as its thread ends
    }
    // A call given up on was cut (Abandon), so its thread ends within moments even past the
    // deadline: it is given them, so that the station leaves nothing behind in the database.
    constexpr int kCutGraceMs = 2000;
    const QDeadlineTimer threads =
        abandoned_.empty() ? closeDeadline_ : std::max(closeDeadline_, QDeadlineTimer(kCutGraceMs));
    wait_.Start([this] { return ThreadsFinished(); }, threads, [this] { emit closed(ThreadsFinished()); });
}
