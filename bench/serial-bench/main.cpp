// Write-and-read cycles against the module simulator through the serial control, the port adapter
// and the exchange controller, as the window runs them. Prints, from the simulator's log, the time
// from the last byte of the acknowledgement to the read request's arrival, and with --line-timing
// the whole cycle against the time the 29 bytes of a cycle need on a 9600 baud line. Then the
// spread of the reply limit: when the exchange's reply timer fires, beside a Qt timer of the
// default coarse kind started at the same moment.
//
// qv880-serial-bench [--cycles N] [--line-timing] [--timers N] [--sim PATH]
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocol/module_exchange.h"
#include "serial/comm_error.h"
#include "serial/module_session.h"
#include "settings/settings_file.h"
#include "tests/doubles/exchange_doubles.h"
#include "tests/doubles/recording_panel.h"
#include "tests/support/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kByteMs = 1.0417;  // 10 bits at 9600 baud
constexpr int kCycleBytes = 13 + 2 + 1 + 13;

// A cycle ends with the read-back, or with anything that is not the acknowledgement before it.
// Times this program's own share of the reaction on the way: from the notification that brought the
// "OK" to the read request taken by the port.
class CycleEnd : public ExchangeObserver {
public:
    void ExchangeEnded(const ExchangeOutcome& outcome) override {
        if (outcome.end != ExchangeEnd::kAcknowledged) onEnd(outcome.end == ExchangeEnd::kReadBack);
    }
    void FrameTaken(ExchangeRequest request) override {
        if (request == ExchangeRequest::kRead)
            handlingMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - notified).count());
    }
    std::function<void(bool)> onEnd;
    Clock::time_point notified;
    std::vector<double> handlingMs;
};

// The settings file as the window saves through it, timed: the save follows the read request in
// the handler of the "OK", so it overlaps the module's answer instead of delaying the request.
class TimedSettingsFile : public SettingsStore {
public:
    explicit TimedSettingsFile(std::string path) : file_(std::move(path)) {}
    SaveResult Save(const RFSettings& settings) override {
        const Clock::time_point start = Clock::now();
        SaveResult result = file_.Save(settings);
        saveMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!result.kept) std::fprintf(stderr, "not saved: %s\n", result.reason.c_str());
        return result;
    }
    std::vector<double> saveMs;

private:
    CSettingsFile file_;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

// From the simulator's log: per cycle, the reaction (last byte of "OK" out to 0xC8 in) and the
// simulator's own turnaround (its replies' completion beyond what the line itself takes).
struct LogFigures {
    std::vector<double> reactionMs;
    std::vector<double> turnaroundMs;
};

LogFigures AnalyseLog(const std::vector<SimLogLine>& lines, bool lineTiming) {
    enum class State { Idle, AwaitAck, AwaitRequest, AwaitResponse } state = State::Idle;
    LogFigures figures;
    double frameIn = 0, ackEnd = 0, requestIn = 0, ackTurnaround = 0;
    std::size_t replied = 0;
    const double byteMs = lineTiming ? kByteMs : 0.0;
    for (const SimLogLine& l : lines) {
        const double ms = l.seconds * 1000.0;
        const bool rx = l.direction == "rx";
        if (rx && l.bytes[0] == kWriteFrameHead) {
            state = State::AwaitAck;
            frameIn = ms;
            replied = 0;
        } else if (!rx && state == State::AwaitAck) {
            replied += l.bytes.size();
            if (replied >= 2) {
                ackEnd = ms;
                ackTurnaround = ackEnd - (frameIn + 13 * byteMs) - 2 * byteMs;
                state = State::AwaitRequest;
            }
        } else if (rx && state == State::AwaitRequest && l.bytes[0] == kReadRequestByte) {
            figures.reactionMs.push_back(ms - ackEnd);
            requestIn = ms;
            replied = 0;
            state = State::AwaitResponse;
        } else if (!rx && state == State::AwaitResponse) {
            replied += l.bytes.size();
            if (replied >= 13) {
                figures.turnaroundMs.push_back(ackTurnaround + (ms - (requestIn + byteMs) - 13 * byteMs));
                state = State::Idle;
            }
        }
    }
    return figures;
}

// When `count` reply timers and as many coarse Qt timers, all started together for the reply
// limit, fire: the milliseconds after their start, sorted, the reply timers' first.
std::pair<std::vector<double>, std::vector<double>> TimerSpread(QCoreApplication& app, int count) {
    std::vector<std::unique_ptr<QtReplyTimer>> replyTimers;
    std::vector<std::unique_ptr<QTimer>> coarseTimers;
    std::vector<double> reply, coarse;
    Clock::time_point start;
    auto since = [&start] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    auto fired = [&](std::vector<double>& into) {
        into.push_back(since());
        if (static_cast<int>(reply.size() + coarse.size()) == 2 * count) app.exit(0);
    };
    for (int i = 0; i < count; ++i) {
        replyTimers.push_back(std::make_unique<QtReplyTimer>());
        QObject::connect(replyTimers.back().get(), &QtReplyTimer::timeout, &app, [&] { fired(reply); });
        coarseTimers.push_back(std::make_unique<QTimer>());
        coarseTimers.back()->setSingleShot(true);
        QObject::connect(coarseTimers.back().get(), &QTimer::timeout, &app, [&] { fired(coarse); });
    }
    start = Clock::now();
    for (int i = 0; i < count; ++i) {
        replyTimers[static_cast<std::size_t>(i)]->Start(CModuleExchange::kReplyTimeoutMs);
        coarseTimers[static_cast<std::size_t>(i)]->start(CModuleExchange::kReplyTimeoutMs);
    }
    app.exec();
    std::sort(reply.begin(), reply.end());
    std::sort(coarse.begin(), coarse.end());
    return {reply, coarse};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int cycles = 200;
    bool lineTiming = false;
    int timers = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--cycles" && i + 1 < args.size()) {
            cycles = args[++i].toInt();
        } else if (args[i] == "--timers" && i + 1 < args.size()) {
            timers = std::max(0, args[++i].toInt());
        } else if (args[i] == "--line-timing") {
            lineTiming = true;
        } else if (args[i] == "--sim" && i + 1 < args.size()) {
            qputenv("QV880_SIM", args[++i].toLocal8Bit());  // the simulator the test device starts
        } else {
            std::fprintf(
                stderr, "usage: qv880-serial-bench [--cycles N] [--line-timing] [--timers N] [--sim PATH]\n");
            return 2;
        }
    }
    if (cycles < 1) cycles = 1;

    QTemporaryDir dir;
    const QString link = dir.filePath("module");
    const QString ini = dir.filePath("IDCode.ini");
    {
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write("[Ports]\nCOM1=" + link.toUtf8() + "\n");
    }

    SimProcess sim;
    std::vector<std::string> simOptions = {"--log"};
    if (lineTiming) simOptions.push_back("--line-timing");
    if (!sim.Start(link.toStdString(), simOptions)) {
        std::fprintf(stderr, "%s\n", sim.error().c_str());
        return 1;
    }

    RecordingPanel panel;
    RecordingDisplay display;
    CycleEnd end;
    TimedSettingsFile store(ini.toStdString());
    ModuleSession session(GivenDevicePort(link.toStdString()), {display, panel, store, &end});

    int errors = 0;
    QObject::connect(&session, &ModuleSession::notified, &app, [&] { end.notified = Clock::now(); });
    QObject::connect(&session, &ModuleSession::commFailed, &app, [&](SessionStep, const std::string& why) {
        ++errors;
        std::fprintf(stderr, "error: %s\n", why.c_str());
    });

    std::vector<double> cycleMs;
    int failed = 0;
    Clock::time_point started;
    auto next = [&] {
        display.settings.localId = static_cast<uint32_t>(cycleMs.size() + static_cast<std::size_t>(failed));
        started = Clock::now();
        try {
            session.exchange().StartWrite();
        } catch (const CommError& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
            app.exit(1);
        }
    };
    end.onEnd = [&](bool complete) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        sim.Collect();
        if (complete) {
            cycleMs.push_back(ms);
        } else {
            ++failed;
        }
        if (static_cast<int>(cycleMs.size()) + failed >= cycles) {
            QTimer::singleShot(0, &app, [&] { app.exit(0); });
        } else {
            QTimer::singleShot(0, &app, next);  // outside the notification that ended this cycle
        }
    };

    try {
        session.link().Open();
    } catch (const CommError& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    QTimer::singleShot(0, &app, next);
    const int status = app.exec();
    session.comm().SetPortOpen(false);
    sim.Stop();  // so that its log is complete
    if (status != 0) return status;
    for (const std::string& warning : panel.warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
    for (const RecordingDisplay::Box& box : display.boxes)
        std::fprintf(stderr, "message: %s\n", box.text.c_str());

    const LogFigures log = AnalyseLog(sim.Log(), lineTiming);
    const double reactionMedian = Percentile(log.reactionMs, 50);
    const double reactionP99 = Percentile(log.reactionMs, 99);
    std::printf("cycles: %d complete, %d failed, %d errors%s\n", static_cast<int>(cycleMs.size()), failed,
                errors, lineTiming ? ", 9600 baud line emulated" : "");
    std::printf(
        "reaction, last byte of \"OK\" sent to 0xC8 received (simulator's log): median %.3f ms, p99 %.3f ms"
        " over %zu cycles  [target: median < 0.3 ms: %s]\n",
        reactionMedian, reactionP99, log.reactionMs.size(), reactionMedian < 0.3 ? "met" : "NOT MET");
    std::printf(
        "of which this program's own handling, notification to request written: median %.3f ms, "
        "p99 %.3f ms\n",
        Percentile(end.handlingMs, 50), Percentile(end.handlingMs, 99));
    std::printf(
        "saving the acknowledged set to the settings file, after the read request went out: median %.3f ms, "
        "p99 %.3f ms\n",
        Percentile(store.saveMs, 50), Percentile(store.saveMs, 99));
    if (lineTiming) {
        const double floorMs = kCycleBytes * kByteMs;
        const double cycleMedian = Percentile(cycleMs, 50);
        const double turnaround = Percentile(log.turnaroundMs, 50);
        const double limit = 1.02 * floorMs + turnaround;
        std::printf(
            "simulator's own turnaround beyond the line's time, both replies of a cycle: median %.3f ms, "
            "p99 %.3f ms\n",
            turnaround, Percentile(log.turnaroundMs, 99));
        std::printf(
            "cycle, write to read-back complete (this program's clock): median %.2f ms, p99 %.2f ms; "
            "floor %d bytes x %.4f ms = %.1f ms; ratio %.3f\n",
            cycleMedian, Percentile(cycleMs, 99), kCycleBytes, kByteMs, floorMs, cycleMedian / floorMs);
        std::printf("  [target: median <= 1.02 x floor + turnaround = %.2f ms: %s]\n", limit,
                    cycleMedian <= limit ? "met" : "NOT MET");
    }
    if (timers > 0) {
        const auto [reply, coarse] = TimerSpread(app, timers);
        auto line = [](const char* what, const std::vector<double>& ms) {
            const double limit = CModuleExchange::kReplyTimeoutMs;
            std::printf("  %-28s min %.2f ms, median %.2f ms, max %.2f ms: %+.2f to %+.2f ms off the limit\n",
                        what, ms.front(), Percentile(ms, 50), ms.back(), ms.front() - limit,
                        ms.back() - limit);
        };
        std::printf("reply limit %d ms, %d timers started together, fired after:\n",
                    CModuleExchange::kReplyTimeoutMs, timers);
        line("the reply timer (precise):", reply);
        line("Qt's default (coarse):", coarse);
    }
    return failed == 0 && errors == 0 ? 0 : 1;
}
