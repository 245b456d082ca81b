#include "serial/reply_timer.h"

QtReplyTimer::QtReplyTimer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    // Qt's default coarse timer may fire 5 % either side, which would fail a reply that comes at
    // 1450 ms and wait for one until 1575 ms: the limit is 1500 ms.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &QtReplyTimer::timeout);
}

void QtReplyTimer::Start(int milliseconds) { timer_.start(milliseconds); }

void QtReplyTimer::Stop() { timer_.stop(); }
