/*
 * Starts a program through QProcess, gathers its output and sums up its end in a ProgramResult.
 * The constructor starts the process at once; WaitUntil and Finish then pull in what has arrived
 * through Collect, which hands finished lines to onOutputLine or, with no handler set, keeps the
 * text for the result. RunProgram is the shortest path: construct, then Finish.
 */
#include "tests/support/child_program.h"

#include <signal.h>
#include <sys/types.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <utility>

QList<QJsonObject> ProgramResult::JsonLines() const {
    QList<QJsonObject> objects;
    // Text that is no JSON object gives an empty object instead of being dropped, so the list has
    // as many entries as there are non-empty lines.
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        objects.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return objects;
}

ChildProgram::ChildProgram(const QString& program, const QStringList& arguments, const ProgramSetup& setup) {
    if (!setup.workingDirectory.isEmpty()) process_.setWorkingDirectory(setup.workingDirectory);
    if (setup.environment) process_.setProcessEnvironment(*setup.environment);
    if (!setup.standardOutputFile.isEmpty()) process_.setStandardOutputFile(setup.standardOutputFile);
    process_.start(program, arguments);
}

ChildProgram::~ChildProgram() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool ChildProgram::WaitUntil(const std::function<bool()>& done, int milliseconds, int pollMs) {
    const QDeadlineTimer deadline(milliseconds);
    Collect();
    while (!done() && !deadline.hasExpired()) {
        // Short waits, so that the deadline holds however the output comes.
        if (!process_.waitForReadyRead(pollMs) && process_.state() == QProcess::NotRunning) break;
        Collect();
    }
    Collect();
    return done();
}

ProgramResult ChildProgram::Finish(int milliseconds) {
    ProgramResult result;
    if (!process_.waitForFinished(milliseconds)) {
        // waitForFinished also returns false for a program that ended earlier, say during
        // WaitUntil, so the state decides whether this is a timeout.
        result.timedOut = process_.state() != QProcess::NotRunning;
        process_.kill();
        process_.waitForFinished();
    }
    Collect();
    if (!partial_.isEmpty() && onOutputLine) onOutputLine(std::exchange(partial_, QString()));
    // The kill above ends in CrashExit too, so a timeout is ruled out before a crash is reported.
    result.crashed = !result.timedOut && process_.exitStatus() == QProcess::CrashExit;
    if (!result.timedOut && !result.crashed) result.exitCode = process_.exitCode();
    result.out = std::exchange(out_, QString()) + partial_;
    result.err = err_;
    return result;
}

bool ChildProgram::Signal(int signalNumber) {
    return ::kill(static_cast<pid_t>(process_.processId()), signalNumber) == 0;
}

void ChildProgram::Collect() {
    err_ += QString::fromUtf8(process_.readAllStandardError());
    const QString out = QString::fromUtf8(process_.readAllStandardOutput());
    if (!onOutputLine) {
        out_ += out;
        return;
    }
    partial_ += out;
    int end;
    // One read can hold several lines or part of one: given ab, a newline and cd, this passes on
    // ab and leaves cd for the next call.
    while ((end = partial_.indexOf('\n')) >= 0) {
        const QString line = partial_.left(end);
        partial_.remove(0, end + 1);
        onOutputLine(line);
    }
}

ProgramResult RunProgram(const QString& program, const QStringList& arguments, const ProgramSetup& setup,
                         int milliseconds) {
    ChildProgram child(program, arguments, setup);
    return child.Finish(milliseconds);
}
