/*
 * Runs the simulator as a child process and turns what it prints into data for tests. Start
 * launches it and returns true only once its standard output opens with a "ready " line; its log
 * arrives on standard error, which Log gathers in log_ and parses and ReceivedChunks filters. The
 * destructor stops a child that is still running, including one left behind by a failed Start.
 */
#include "tests/integration/module_sim.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <sstream>

#ifndef QV880_SIM_EXECUTABLE
#error "QV880_SIM_EXECUTABLE must name the simulator"
#endif

namespace {
constexpr int kStartTimeoutMs = 5000;
}

ModuleSim::~ModuleSim() { Stop(); }

bool ModuleSim::Start(const QString& link, const QStringList& options) {
    // QV880_SIM names a copy of the simulator when the test runs from outside the build tree.
    const QString program = qEnvironmentVariable("QV880_SIM");
    process_.setProgram(program.isEmpty() ? QStringLiteral(QV880_SIM_EXECUTABLE) : program);
    process_.setArguments(QStringList{"--link", link} + options);
    process_.start();
    if (!process_.waitForStarted(kStartTimeoutMs)) {
        error_ = "cannot start " + process_.program() + ": " + process_.errorString();
        return false;
    }
    QByteArray out;
    // One deadline covers the whole wait, so output that trickles in without a newline cannot
    // extend it past five seconds.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            error_ = "the simulator did not report ready: " + QString::fromLocal8Bit(out) +
                     QString::fromLocal8Bit(process_.readAllStandardError());
            return false;
        }
        out += process_.readAllStandardOutput();
    }
    if (!out.startsWith("ready ")) {
        error_ = "unexpected first line from the simulator: " + QString::fromLocal8Bit(out);
        return false;
    }
    return true;
}

void ModuleSim::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // A child that has not ended five seconds after SIGTERM is killed, so the destructor cannot
    // hang on it.
    if (!process_.waitForFinished(kStartTimeoutMs)) {
        process_.kill();
        process_.waitForFinished(kStartTimeoutMs);
    }
}

bool ModuleSim::WaitForExit(int milliseconds) {
    // The state is checked first because waitForFinished returns false for a process that has
    // already ended.
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(milliseconds);
}

std::vector<ModuleSim::LogLine> ModuleSim::Log() {
    // Reading drains the pipe, so log_ keeps the earlier text and each call parses the whole log
    // again.
    log_ += process_.readAllStandardError();
    std::vector<LogLine> lines;
    std::istringstream in(log_.toStdString());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        LogLine l{};
        // Lines that do not start with a number and a word are skipped. From "0.25 rx C8 01" come
        // 0.25, "rx" and, once the leading blank is cut, "C8 01".
        if (!(fields >> l.seconds >> l.direction)) continue;
        std::getline(fields, l.hex);
        const std::size_t first = l.hex.find_first_not_of(' ');
        l.hex = first == std::string::npos ? "" : l.hex.substr(first);
        lines.push_back(l);
    }
    return lines;
}

std::vector<std::string> ModuleSim::ReceivedChunks() {
    std::vector<std::string> chunks;
    for (const LogLine& l : Log()) {
        if (l.direction == "rx") chunks.push_back(l.hex);
    }
    return chunks;
}

std::string ResolvedPath(const QString& path) { return QFileInfo(path).canonicalFilePath().toStdString(); }
