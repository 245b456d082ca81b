/*
 * Blocks the caller in one nested event loop per turn, ended by Poke() or the time left, then
 * reads the condition again.
 */
#include "production/event_loop_wait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

void EventLoopWait::Until(const std::function<bool()>& done, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(static_cast<int>(deadline.remainingTime()));
        loop_ = &loop;
        loop.exec();
        // The loop ends with this turn; a later Poke() must not reach it.
        loop_ = nullptr;
    }
}

void EventLoopWait::Poke() {
    if (loop_) loop_->quit();
}
