// The exchange controller's reply timer on the Qt event loop: one single-shot precise timer,
// restarted by every Start.
#pragma once

#include <QObject>
#include <QTimer>

#include "protocol/module_exchange.h"

class QtReplyTimer : public QObject, public ReplyTimer {
    Q_OBJECT
public:
    explicit QtReplyTimer(QObject* parent = nullptr);
    void Start(int milliseconds) override;
    void Stop() override;

signals:
    void timeout();

private:
    QTimer timer_;
};
