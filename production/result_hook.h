// The operator's program run once a module's record is committed (`--on-result PROGRAM`), with the
// record as one line of JSON on its standard input: for a label printer or a factory system.
//
// The program is run directly, never through a shell, with no arguments, in the station's working
// directory, in a process group of its own: Ctrl-C for the station does not reach it, and at its
// time limit the whole group is killed, so that nothing it started outlives it. Its standard output
// is dropped (the station's own belongs to its lines); what it writes on standard error comes line
// by line through said(), so that a front end shows it on lines of its own, never inside its own. A
// program that fails, cannot start or outlives its time limit is reported through finished(); it
// never changes a module's result, and it never holds up another module: at most kAtOnce run at a
// time, the rest wait their turn, and no more than kMostWaiting wait (a program slower than the
// line: the oldest waiting is dropped, and reported so).
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <deque>
#include <optional>

class QProcess;

class ResultHook : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeLimitMs = 10000;
    static constexpr int kAtOnce = 4;
    static constexpr std::size_t kMostWaiting = 1000;

    explicit ResultHook(QString program, int timeLimitMs = kTimeLimitMs, QObject* parent = nullptr);
    ~ResultHook() override;

    // Runs the program for the record of the module at `path`.
    void Run(const QString& path, std::optional<qint64> localId, const QJsonObject& record);
    // Nothing running or waiting.
    bool idle() const { return running_ == 0 && waiting_.empty(); }
    // Programs running or waiting their turn.
    int pending() const { return running_ + int(waiting_.size()); }
    // Kills every running program and drops the waiting ones (a second Ctrl-C).
    void KillAll();

signals:
    // A program ended; `problem` is empty when it exited with status 0, else what went wrong
    // ("exit status 3", "killed by a signal", "could not start: ...", "no end within 10 s").
    void finished(const QString& path, std::optional<qint64> localId, const QString& problem);
    // idle() became true.
    void drained();
    // A line the program wrote on its standard error, without its line end.
    void said(const QString& path, const QString& line);

private:
    struct Job {
        QString path;
        std::optional<qint64> localId;
        QByteArray input;
    };
    void StartNext();

    QString program_;
    int timeLimitMs_;
    int running_ = 0;
    std::deque<Job> waiting_;
};
