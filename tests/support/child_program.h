// A program run as a child process by a test (qv880, qv880-config): every wait bounded, the exit
// status read only from a program that exited (a crash or a hang is no exit code), and both output
// streams kept. Either run to its end at once (RunProgram), or read line by line while it runs.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

struct ProgramSetup {
    ProgramSetup(QString directory = {}, std::optional<QProcessEnvironment> processEnvironment = {},
                 QString outputFile = {})
        : workingDirectory(std::move(directory)),
          environment(std::move(processEnvironment)),
          standardOutputFile(std::move(outputFile)) {}

    QString workingDirectory;                        // empty: the test's own
    std::optional<QProcessEnvironment> environment;  // nothing: the test's own
    QString standardOutputFile;                      // empty: kept and returned
};

struct ProgramResult {
    // The exit status when the program exited on its own in time; -1 when it crashed, was killed or
    // did not end, so no comparison with an expected status can pass by accident.
    int exitCode = -1;
    bool crashed = false;   // ended by a signal
    bool timedOut = false;  // killed after the time allowed
    QString out;
    QString err;

    // Standard output as JSON lines: one object per line.
    QList<QJsonObject> JsonLines() const;
};

class ChildProgram {
public:
    static constexpr int kWaitMs = 20000;

    ChildProgram(const QString& program, const QStringList& arguments, const ProgramSetup& setup = {});
    // Kills a program still running, and waits for it.
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Each complete line of standard output, as it comes, while waiting; set before waiting.
    std::function<void(const QString& line)> onOutputLine;

    // Reads what the program writes until `done` holds or the program ends, for at most
    // `milliseconds`, asking `done` again at least every `pollMs`; whether `done` holds.
    bool WaitUntil(const std::function<bool()>& done, int milliseconds = kWaitMs, int pollMs = 100);
    // Waits for the end, killing the program after `milliseconds`; the result with all its output
    // not yet handed to onOutputLine.
    ProgramResult Finish(int milliseconds = kWaitMs);

    // Sends the program a signal; false when it could not be sent.
    bool Signal(int signalNumber);
    // Standard error so far.
    const QString& errors() const { return err_; }
    qint64 pid() const { return process_.processId(); }

private:
    void Collect();

    QProcess process_;
    QString partial_;  // standard output after its last complete line
    QString out_;      // standard output, when nobody takes it line by line
    QString err_;
};

// Runs the program to its end, for at most `milliseconds`.
ProgramResult RunProgram(const QString& program, const QStringList& arguments, const ProgramSetup& setup = {},
                         int milliseconds = ChildProgram::kWaitMs);
