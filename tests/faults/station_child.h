// One `qv880 station` of a fault run as a child process, read from this thread's event loop: with
// --json its events as they come, otherwise its lines; its standard error line by line; how it
// ended; and the CPU time it has used. Each line is stamped with the run's clock when it arrives.
#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Runs this thread's event loop until `done` holds, at most `ms`; whether it holds. Everything read
// from children and every timer is handled meanwhile.
bool RunEventLoopUntil(const std::function<bool()>& done, int ms);

struct StampedLine {
    qint64 ms = 0;  // on the run's clock
    QString text;
};

struct StationEvent {
    qint64 ms = 0;
    QJsonObject object;
    QString name() const { return object.value(QStringLiteral("event")).toString(); }
};

class StationChild : public QObject {
    Q_OBJECT
public:
    // Starts `program station ARGUMENTS` at once; `clock` stamps every line.
    StationChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                 const QString& workingDirectory, const QElapsedTimer& clock);
    // Kills a station still running, and waits for it.
    ~StationChild() override;

    // Each event (--json), as it comes.
    std::function<void(const StationEvent&)> onEvent;
    // The process has ended.
    std::function<void()> onExit;

    bool running() const { return process_.state() != QProcess::NotRunning; }
    qint64 pid() const { return pid_; }
    bool Signal(int signalNumber);
    // SIGKILL; the end comes later.
    void Kill();
    // Runs this thread's event loop until the station has ended, at most `ms`; whether it has.
    bool WaitForExit(int ms);
    // Runs the event loop until `done` holds or the station ends, at most `ms`; whether `done` holds.
    bool WaitFor(const std::function<bool()>& done, int ms);

    const std::vector<StationEvent>& events() const { return events_; }
    const std::vector<StampedLine>& lines() const { return lines_; }  // standard output without --json
    const std::vector<StampedLine>& errors() const { return errors_; }
    // The last event of this name, if one came.
    std::optional<QJsonObject> Last(const QString& name) const;
    // The exit status; -1 while it runs, or when a signal ended it.
    int exitStatus() const { return exitStatus_; }
    bool killed() const { return killed_; }    // by Kill()
    bool crashed() const { return crashed_; }  // by any signal
    qint64 startedMs() const { return startedMs_; }
    qint64 endedMs() const { return endedMs_; }
    // User and system CPU seconds so far, from /proc; -1 once it has ended.
    double CpuSeconds() const;

private:
    void ReadOutput();
    void ReadErrors();
    void Ended(int code, QProcess::ExitStatus status);
    static void Split(QByteArray& partial, const QByteArray& more,
                      const std::function<void(const QString&)>& line);

    const QElapsedTimer& clock_;
    QProcess process_;
    qint64 pid_ = 0;
    QByteArray outPartial_;
    QByteArray errPartial_;
    std::vector<StationEvent> events_;
    std::vector<StampedLine> lines_;
    std::vector<StampedLine> errors_;
    int exitStatus_ = -1;
    bool killed_ = false;
    bool crashed_ = false;
    qint64 startedMs_ = 0;
    qint64 endedMs_ = -1;
};
