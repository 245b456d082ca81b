/*
 * Each look at the condition goes through Look(), reached from a queued Poke() or from limit_
 * running out. A non-null then_ marks a wait in progress; Look() empties it before calling it, so
 * a late look finds nothing to do.
 */
#include "production/condition_wait.h"

#include <algorithm>
#include <utility>

ConditionWait::ConditionWait(QObject* parent) : QObject(parent) {
    limit_.setSingleShot(true);
    limit_.setTimerType(Qt::PreciseTimer);
    connect(&limit_, &QTimer::timeout, this, &ConditionWait::Look);
}

void ConditionWait::Start(std::function<bool()> done, QDeadlineTimer deadline, std::function<void()> then) {
    done_ = std::move(done);
    then_ = std::move(then);
    deadline_ = deadline;
    Arm();
    Poke();
}

void ConditionWait::Poke() {
    // Pokes that come before the queued look has run share that one look.
    if (!then_ || lookQueued_) return;
    lookQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            lookQueued_ = false;
            Look();
        },
        Qt::QueuedConnection);
}

void ConditionWait::Hurry(QDeadlineTimer deadline) {
    if (!then_ || deadline_.deadline() <= deadline.deadline()) return;
    deadline_ = deadline;
    Arm();
}

void ConditionWait::Arm() {
    if (deadline_.isForever()) {
        limit_.stop();
        return;
    }
    // QTimer takes an int, hence the clamp: a deadline 30 days off wakes Look() after 24 hours,
    // which arms the rest.
    limit_.start(static_cast<int>(std::clamp<qint64>(deadline_.remainingTime(), 0, 24 * 3600 * 1000)));
}

void ConditionWait::Look() {
    if (!then_) return;
    if (!done_() && !deadline_.hasExpired()) {
        Arm();  // a timer may fire a little early
        return;
    }
    limit_.stop();
    done_ = nullptr;
    // `then` may start the next wait on this object.
    std::function<void()> then = std::exchange(then_, nullptr);
    then();
}
