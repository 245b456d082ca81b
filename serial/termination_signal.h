// SIGTERM and SIGINT (a session ending, Ctrl+C in the terminal that started the program) as a
// signal on the event loop, so the window closes or the command line ends the ordinary way: the
// port is closed and its lock file removed, instead of the process dying with the port held.
// It lives beside the serial control because every program that holds a port uses it: the window
// and qv880.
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
