#include "serial/reply_timer.h"

QtReplyTimer::QtReplyTimer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &QtReplyTimer::timeout);
}

void QtReplyTimer::Start(int milliseconds) { timer_.start(milliseconds); }

void QtReplyTimer::Stop() { timer_.stop(); }
