// SIGTERM and SIGINT (a session ending, Ctrl+C in the terminal that started the program) close
// the window the ordinary way, so the port is closed and its lock file removed, instead of the
// process dying with the port held.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    void received();

private:
    QSocketNotifier* notifier_ = nullptr;
};
