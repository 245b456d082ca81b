/*
 * Runs a station as a child process and turns its output into stamped events and lines, all on the
 * thread that owns it. Nothing is read and no end is noticed unless that thread's event loop runs,
 * which is what the waiting methods do. Output passes through Split, which hands on whole lines;
 * those that are JSON objects become events and go to onEvent, the others are kept as text. The
 * end of the process reads what is left before it calls onExit, so that the callback sees all the
 * events.
 */
#include "tests/faults/station_child.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

bool RunEventLoopUntil(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    // Wakes the loop now and then, so that `done` and the deadline are looked at between events.
    QTimer tick;
    tick.start(20);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

StationChild::StationChild(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment, const QString& workingDirectory,
                           const QElapsedTimer& clock)
    : clock_(clock) {
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(workingDirectory);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &StationChild::ReadOutput);
    connect(&process_, &QProcess::readyReadStandardError, this, &StationChild::ReadErrors);
    connect(&process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &StationChild::Ended);
    startedMs_ = clock_.elapsed();
    process_.start(program, QStringList{QStringLiteral("station")} + arguments);
    // Waits so that the process number is known when the constructor returns; it is 0 when the
    // program could not be started.
    process_.waitForStarted();
    pid_ = process_.processId();
}

StationChild::~StationChild() {
    if (running()) {
        // Without this, the end of the process would call onExit while this object, and perhaps
        // its owner, is being destroyed.
        disconnect(&process_, nullptr, this, nullptr);
        process_.kill();
        process_.waitForFinished();
    }
}

bool StationChild::Signal(int signalNumber) {
    // The check matters: after a failed start the number is 0, which kill() takes as the caller's
    // whole process group, and after an end it may belong to another process.
    return running() && ::kill(static_cast<pid_t>(pid_), signalNumber) == 0;
}

void StationChild::Kill() {
    if (!running()) return;
    killed_ = true;
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
}

bool StationChild::WaitForExit(int ms) {
    // The condition never holds, so WaitFor comes back when the station ends or the time is up,
    // and running() tells which.
    return WaitFor([] { return false; }, ms) || !running();
}

bool StationChild::WaitFor(const std::function<bool()>& done, int ms) {
    RunEventLoopUntil([&] { return done() || !running(); }, ms);
    return done();
}

std::optional<QJsonObject> StationChild::Last(const QString& name) const {
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
        if (it->name() == name) return it->object;
    }
    return std::nullopt;
}

double StationChild::CpuSeconds() const {
    if (!running()) return -1;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // utime and stime are the 14th and 15th fields; the name before them is in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The list starts at the third field, the state, so the 14th is at index 11 and the 15th at
    // 12. Both count clock ticks: 250 of them at 100 a second are 2.5 s.
    if (fields.size() < 13) return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

void StationChild::Split(QByteArray& partial, const QByteArray& more,
                         const std::function<void(const QString&)>& line) {
    partial += more;
    int end;
    // A read may end inside a line: "ab\ncd" hands on "ab" and leaves "cd" to be joined with the
    // next read.
    while ((end = partial.indexOf('\n')) >= 0) {
        const QByteArray text = partial.left(end);
        partial.remove(0, end + 1);
        line(QString::fromUtf8(text));
    }
}

void StationChild::ReadOutput() {
    Split(outPartial_, process_.readAllStandardOutput(), [this](const QString& line) {
        const qint64 ms = clock_.elapsed();
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        if (!document.isObject()) {
            lines_.push_back({ms, line});
            return;
        }
        events_.push_back({ms, document.object()});
        // The event is already in events_ here, so a callback that counts events counts this one
        // too.
        if (onEvent) onEvent(events_.back());
    });
}

void StationChild::ReadErrors() {
    Split(errPartial_, process_.readAllStandardError(), [this](const QString& line) {
        errors_.push_back({clock_.elapsed(), line});
    });
}

void StationChild::Ended(int code, QProcess::ExitStatus status) {
    ReadOutput();
    ReadErrors();
    endedMs_ = clock_.elapsed();
    crashed_ = status == QProcess::CrashExit;
    // The code means nothing after a signal, so it is not passed on as an exit status.
    exitStatus_ = crashed_ ? -1 : code;
    if (onExit) onExit();
}
