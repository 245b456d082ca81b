// SIGTERM and SIGINT (a session ending, Ctrl+C in the terminal that started the program) as a
// signal on the event loop, so the window closes or the command line ends the ordinary way: the
// port is closed and its lock file removed, instead of the process dying with the port held.
// It lives beside the serial control because every program that holds a port uses it: the window
// and qv880. Each instance hears every such signal, however many there are at once. One file per
// system: termination_signal_posix.cpp, termination_signal_win.cpp.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

class TerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    void received();

private:
    struct Pipe;  // where the signal handler tells this instance, on systems that have one
    std::unique_ptr<Pipe> pipe_;
    QSocketNotifier* notifier_ = nullptr;
};
