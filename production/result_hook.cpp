/*
 * Queues the operator's program, one job per record, and runs the jobs through QProcess. Run()
 * appends a job and StartNext() fills the free places; each program that ends frees its place and
 * calls StartNext() again, so the queue moves on without polling. Output, time limits and ends
 * arrive as signals, so the thread needs a running event loop. A normal end, a failed start and a
 * timeout all lead to the same done(), which reports the job.
 */
#include "production/result_hook.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTimer>
#include <utility>

#include "production/station_system.h"

ResultHook::ResultHook(QString program, int timeLimitMs, QObject* parent)
    : QObject(parent), program_(std::move(program)), timeLimitMs_(timeLimitMs) {}

ResultHook::~ResultHook() { KillAll(); }

void ResultHook::Run(const QString& path, std::optional<qint64> localId, const QJsonObject& record) {
    waiting_.push_back({path, localId, QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n'});
    // Checked after the push, so the newest record is kept: with 1000 waiting, the next makes 1001
    // and the one at the front goes.
    if (waiting_.size() > kMostWaiting) {
        const Job dropped = std::move(waiting_.front());
        waiting_.pop_front();
        emit finished(dropped.path, dropped.localId,
                      QStringLiteral("not run: %1 programs were waiting for their turn").arg(kMostWaiting));
    }
    StartNext();
}

namespace {

// A longer line is said in pieces of this size: a program cannot make the station keep its words.
constexpr qint64 kLongestLine = 4096;

}  // namespace

void ResultHook::KillAll() {
    // Emptied before the kills, so that the end of a killed program finds nothing left to start.
    // Jobs dropped here get no finished().
    waiting_.clear();
    for (QProcess* process : findChildren<QProcess*>()) KillProcessGroup(*process);
}

void ResultHook::StartNext() {
    while (running_ < kAtOnce && !waiting_.empty()) {
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        ++running_;
        auto* process = new QProcess(this);
        process->setProgram(program_);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setReadChannel(QProcess::StandardError);
        // Its words line by line; a last line without an end is said as the program ends.
        const auto sayLines = [this, process, path = job.path](bool all) {
            // Without `all`, an unfinished line stays in the buffer until the rest of it arrives.
            while (process->canReadLine() || (all && process->bytesAvailable() > 0)) {
                const QByteArray line = process->readLine(kLongestLine);
                emit said(path, QString::fromUtf8(line).trimmed());
            }
        };
        connect(process, &QProcess::readyReadStandardError, this, [sayLines] { sayLines(false); });
        // A child of the process, so it is deleted with it and cannot fire for a process that is
        // gone.
        auto* limit = new QTimer(process);
        limit->setSingleShot(true);
        auto timedOut = std::make_shared<bool>(false);
        connect(limit, &QTimer::timeout, process, [process, timedOut] {
            *timedOut = true;
            KillProcessGroup(*process);
        });
        // Reported once, whichever of "ended" and "could not start" comes.
        auto done = [this, process, path = job.path, localId = job.localId](const QString& problem) {
            if (process->property("reported").toBool()) return;
            process->setProperty("reported", true);
            // Deleted later because this runs inside one of the process's own signals.
            process->deleteLater();
            // The place is freed before finished() goes out, so that pending() no longer counts
            // this program, and before StartNext(), which may fill it again.
            --running_;
            emit finished(path, localId, problem);
            StartNext();
            if (idle()) emit drained();
        };
        connect(process, &QProcess::errorOccurred, this, [process, done](QProcess::ProcessError error) {
            // A program that never started sends no finished signal, so it is reported here; a
            // crash raises an error too, but is left to the handler below.
            if (error == QProcess::FailedToStart)
                done(QStringLiteral("could not start: ") + process->errorString());
        });
        connect(process, &QProcess::finished, this,
                [this, process, done, timedOut, sayLines](int exitCode, QProcess::ExitStatus status) {
                    sayLines(true);
                    // Tested before the crash case, since a program killed at its limit also ends
                    // by a signal. A limit of 2500 ms reads as 2.5 s.
                    if (*timedOut) {
                        done(QStringLiteral("no end within %1 s: killed").arg(timeLimitMs_ / 1000.0));
                    } else if (status == QProcess::CrashExit) {
                        done(QStringLiteral("killed by a signal"));
                    } else if (exitCode != 0) {
                        done(QStringLiteral("exit status %1").arg(exitCode));
                    } else {
                        done(QString());
                    }
                    Q_UNUSED(process);
                });
        const QByteArray input = job.input;
        connect(process, &QProcess::started, process, [process, input] {
            process->write(input);
            // Closing the channel gives the program its end of input once the record is written;
            // one that reads to the end would otherwise wait until its time limit.
            process->closeWriteChannel();
        });
        StartInOwnProcessGroup(*process);
        process->start();
        limit->start(timeLimitMs_);
    }
}
