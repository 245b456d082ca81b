/*
 * Runs a station until it ends and shows its progress to the operator. RunStation attaches one
 * printer to the engine, text or JSON, ties termination signals to Stop, and afterwards reports
 * records not yet forwarded. StationPrinter reacts to the engine's signals: results and the tally
 * go to `out`, messages to `errors`, and on a terminal a status line is redrawn in place after
 * each event. Whatever prints must therefore take that line away first, through Err or
 * ClearStatus. The line is built from the modules in hand and the latest counts, which the
 * handlers keep up to date.
 */
#include "tools/cli/station.h"

#include <QFileInfo>

#include "job/echo_text.h"
#include "production/station_engine.h"
#include "production/station_system.h"
#include "serial/termination_signal.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/station_json.h"
#include "tools/cli/station_line.h"

namespace {

template <typename Items, typename Text>
std::string Joined(const Items& items, Text text) {
    std::string joined;
    for (const auto& item : items) joined += (joined.empty() ? "" : ", ") + text(item);
    return joined;
}

std::string Shown(const QString& text) { return Printable(text.toStdString(), kMessageCharacters); }

// A step as the status line names it: short, since a line holds many.
const char* StepText(ModuleStep step) {
    switch (step) {
        case ModuleStep::kOpening:
            return "opening";
        case ModuleStep::kReading:
            return "reading";
        case ModuleStep::kWaitingForId:
            return "waiting for ID";
        case ModuleStep::kWriting:
            return "writing";
        case ModuleStep::kVerifying:
            return "verifying";
        case ModuleStep::kCommitting:
            return "recording";
    }
    // Reached only by a value outside the enum. Without a default case a compiler can warn when a
    // step is added and not named here.
    return "";
}

}  // namespace

int RunStation(const StationSettings& settings, const SettingsChoice& profile, bool json, std::ostream& out,
               std::ostream& errors) {
    StationEngine engine(settings, profile);
    // Only one of the two is made. Its handlers hold its own address, so it has to be attached
    // before Run, to miss no event, and stay alive while the engine emits.
    std::optional<StationPrinter> printer;
    std::optional<StationJsonPrinter> jsonPrinter;
    if (json) {
        jsonPrinter.emplace(engine, out);
    } else {
        printer.emplace(engine, out, errors);
    }
    // Ctrl+C and SIGTERM let the modules in hand finish, so none is left without its record; a
    // second one ends them at once.
    TerminationSignal endSignal;
    // First and second signal call the same slot; telling them apart is left to the engine.
    QObject::connect(&endSignal, &TerminationSignal::received, &engine, &StationEngine::Stop);
    const StationEnd end = engine.Run();
    // Settled from the end alone: the two notes below inform the operator and do not alter the
    // status.
    const int status = StationExitStatus(end);
    // Text mode only, unlike the note on a stuck database thread below, which is printed in JSON
    // mode as well.
    if (end.unforwarded > 0 && !json) {
        errors
            << "qv880: " << end.unforwarded << (end.unforwarded == 1 ? " record is" : " records are")
            << " not yet in the shared database; they stay in the station's journal, and the next start of "
               "this station forwards them"
            << std::endl;
    }
    if (end.databaseThreadStuck) {
        // A call to the shared database outlived the station: its connection was cut, and its thread
        // is left to end on its own. Nothing is lost: every record is in the station's journal, and
        // the next run forwards what the shared database has not confirmed and settles this run's IDs.
        errors
            << "qv880: the shared database is still busy; leaving without waiting for it: the next start of "
               "this station forwards what it has not taken"
            << std::endl;
    }
    return status;
}

StationPrinter::StationPrinter(StationEngine& engine, std::ostream& out, std::ostream& errors)
    : out_(out), errors_(errors), terminal_(StandardOutputIsTerminal()) {
    // Every event may change what the status line shows, or print a message over it: drawn again
    // after each.
    const auto then = [this](auto handler) {
        // Wraps a handler for any signal: the returned lambda passes the signal's values on and
        // then redraws. It keeps a copy of the handler, because the constructor's temporaries are
        // gone by the time a signal comes.
        return [this, handler](const auto&... values) {
            handler(values...);
            DrawStatus();
        };
    };
    // The engine is also the context object of these connections, so the handlers run in its
    // thread and are disconnected when it is destroyed.
    QObject::connect(&engine, &StationEngine::started, &engine,
                     then([this](const StationStart& start) { OnStarted(start); }));
    QObject::connect(&engine, &StationEngine::openFailed, &engine, then([this](const QString& reason) {
        Err() << "qv880: " << reason.toStdString() << std::endl;
    }));
    QObject::connect(
        &engine, &StationEngine::moduleAppeared, &engine,
        then([this](const ModuleAppearance& module) { inHand_[module.path] = ModuleStep::kOpening; }));
    // Assigning by path also lists a module that was not in the map yet.
    QObject::connect(&engine, &StationEngine::stepChanged, &engine,
                     then([this](const ModuleStepChange& change) { inHand_[change.path] = change.step; }));
    QObject::connect(&engine, &StationEngine::moduleFinished, &engine,
                     then([this](const ModuleEnd& end) { OnModuleFinished(end); }));
    QObject::connect(&engine, &StationEngine::countsChanged, &engine,
                     then([this](const StationCounts& counts) { OnCounts(counts); }));
    QObject::connect(&engine, &StationEngine::stopping, &engine,
                     then([this](const StationStopping& stopping) { OnStopping(stopping); }));
    QObject::connect(&engine, &StationEngine::notice, &engine,
                     then([this](const StationNotice& notice) { OnNotice(notice); }));
    // Not wrapped in `then`: the summary is the closing line, and no status line should follow it.
    QObject::connect(&engine, &StationEngine::summary, &engine,
                     [this](const ShiftSummary& summary) { OnSummary(summary); });
}

void StationPrinter::OnStarted(const StationStart& start) {
    // Kept because the later stop event does not bring the range its message names.
    range_ = start.range;
    if (!start.interrupted.empty()) {
        Err() << "qv880: ID " << Joined(start.interrupted, [](qint64 id) { return std::to_string(id); })
              << (start.interrupted.size() == 1 ? " was" : " were")
              << " in flight when this station last stopped: spent, never handed out again" << std::endl;
    }
    Err() << "qv880: station " << Shown(start.station) << ", IDs " << start.range.Text().toStdString() << " ("
          << start.idsLeft << " left) in " << start.database.toStdString() << "; journal "
          << Shown(start.journal) << std::endl;
    // A used-up range replaces both the overlap warnings and the "waiting" line, since no module
    // would be configured.
    if (start.idsLeft == 0) {
        Err() << "qv880: the ID range " << start.range.Text().toStdString()
              << " is used up; give another --id-range" << std::endl;
    } else if (start.watching) {
        for (const RegisteredStation& other : start.overlapping) {
            Err() << "qv880: warning: station " << Shown(other.name) << " (pid " << other.pid
                  << ") on this host also watches "
                  << Joined(other.patterns, [](const QString& pattern) { return Shown(pattern); })
                  << "; a module both open fails on one of them as a busy port" << std::endl;
        }
        Err() << "qv880: waiting for modules at "
              << Joined(start.patterns, [](const WatchPattern& p) { return Shown(p.folder + u'/' + p.glob); })
              << std::endl;
    }
}

void StationPrinter::OnModuleFinished(const ModuleEnd& end) {
    // Erased before anything else, so the redraw that follows no longer names the module, even
    // when its end has no line to print.
    inHand_.erase(end.path);
    const std::string line = ResultLine(end);
    if (line.empty()) return;
    ClearStatus();
    // The bell only on FAIL: an operator hears the module to take aside.
    const bool bell = terminal_ && end.verdict == ModuleVerdict::kFail;
    // endl flushes, so a reader at the end of a pipe gets each result as it happens.
    out_ << line << (bell ? "\a" : "") << std::endl;
}

void StationPrinter::OnCounts(const StationCounts& counts) { counts_ = counts; }

void StationPrinter::DrawStatus() {
    // Keeps control sequences out of a redirected output, and draws nothing after the summary or
    // before there is anything to tell.
    if (!terminal_ || summarized_ || (!counts_ && inHand_.empty())) return;
    // The tally first: on a narrow terminal the ports are what is cut.
    std::string line;
    if (counts_) {
        const StationCounts& c = *counts_;
        line = "passed " + std::to_string(c.passed) + "  failed " + std::to_string(c.failed) + "  skipped " +
               std::to_string(c.skipped) + "  IDs left " + std::to_string(c.leftInRange);
        if (c.backlog > 0 && c.unreachableSince.isValid()) {
            // Seconds below two minutes, then whole minutes rounded down: 119 shows as "119 s",
            // 120 as "2 min" and 200 as "3 min".
            const qint64 s = c.unreachableSince.secsTo(QDateTime::currentDateTimeUtc());
            line += "  " + std::to_string(c.backlog) + (c.backlog == 1 ? " record" : " records") +
                    " wait for the shared database, unreachable for " +
                    (s < 120 ? std::to_string(s) + " s" : std::to_string(s / 60) + " min");
        }
    }
    std::string ports;
    for (const auto& [path, step] : inHand_) {
        ports += (ports.empty() ? "" : ", ") + Shown(QFileInfo(path).fileName()) + " " + StepText(step);
    }
    if (!ports.empty()) line += (line.empty() ? "" : "  |  ") + ports;
    // One line, never wrapped: a wrapped line could not be drawn over in place.
    const int columns = TerminalColumns();
    // The last column stays free, since filling it can make a terminal wrap: 80 columns give 79.
    // The same 79 serves when the width is unknown.
    const size_t width = columns > 1 ? size_t(columns - 1) : 79;
    if (line.size() > width) line = line.substr(0, width - 3) + "...";
    // Skips a redraw that would change nothing. statusShown_ matters here: once a message has
    // cleared the line, the same text has to be drawn again.
    if (statusShown_ && line == lastStatus_) return;
    lastStatus_ = line;
    // The carriage return goes to the first column and ESC [K erases to the end of the line, so a
    // shorter text leaves no remains. Without a newline, only the flush makes it appear.
    out_ << "\r\033[K" << line << std::flush;
    statusShown_ = true;
}

void StationPrinter::OnStopping(const StationStopping& stopping) {
    switch (stopping.reason) {
        case StopReason::kAsked:
            Err() << "qv880: "
                  << (stopping.inHand == 0 ? "stopping" : "stopping once the modules in hand are done");
            // With no module in hand and two programs running, the whole message is "stopping;
            // waiting for 2 --on-result programs (Ctrl-C again ends them)". The later Err() calls
            // do not break it up, because the status line is redrawn only after the handler
            // returns.
            if (stopping.programsRunning > 0) {
                Err() << "; waiting for " << stopping.programsRunning << " --on-result "
                      << (stopping.programsRunning == 1 ? "program" : "programs") << " (Ctrl-C again ends "
                      << (stopping.programsRunning == 1 ? "it" : "them") << ")";
            }
            Err() << std::endl;
            return;
        case StopReason::kAskedAgain:
            Err() << "qv880: stopping now" << std::endl;
            return;
        case StopReason::kLimitReached:
            return;  // as the operator asked
        case StopReason::kRangeUsedUp:
            // The wording depends on whether a module was turned away for want of an ID or the
            // station just ran out.
            Err() << "qv880: the ID range " << range_.Text().toStdString() << " is used up: "
                  << (stopping.moduleTurnedAway ? "no further module is configured" : "the station stops")
                  << std::endl;
            return;
        case StopReason::kLeaseUsedUp:
            Err()
                << "qv880: the station's lease of IDs is used up and the shared database cannot lease more: "
                   "no further module is configured until it answers; start the station again then"
                << std::endl;
            return;
    }
}

void StationPrinter::OnNotice(const StationNotice& notice) {
    switch (notice.kind) {
        case NoticeKind::kUnusableName:
            // Uses the raw bytes: a name that is not valid UTF-8 would not survive conversion to
            // QString, and the operator has to recognise it.
            Err() << "qv880: " << Printable(notice.pathBytes.toStdString(), kMessageCharacters)
                  << ": not configured: the name is not valid UTF-8; give the device a link with a plain name"
                  << std::endl;
            return;
        case NoticeKind::kPortProblem:
            Err() << "qv880: " << Shown(notice.path) << ": " << notice.text.toStdString() << std::endl;
            return;
        case NoticeKind::kResultHookSaid:
            Err() << "qv880: " << Shown(notice.path) << ": --on-result said: " << Shown(notice.text)
                  << std::endl;
            return;
        case NoticeKind::kResultHookProblem:
            Err() << "qv880: " << Shown(notice.path) << ": --on-result: " << notice.text.toStdString()
                  << std::endl;
            return;
        case NoticeKind::kDatabaseTrouble:
            Err() << "qv880: " << Shown(notice.text) << "; modules go on, records wait in the journal"
                  << std::endl;
            return;
        case NoticeKind::kDatabaseRecovered:
            // Adding 500 before the division rounds to the nearest second: 1499 ms give 1 and 1500
            // ms give 2.
            Err() << "qv880: the shared database answers again after " << notice.failures << " failed "
                  << (notice.failures == 1 ? "try" : "tries") << " over " << (notice.ms + 500) / 1000
                  << " s; " << notice.backlog << (notice.backlog == 1 ? " record" : " records")
                  << " still to forward" << std::endl;
            return;
    }
}

void StationPrinter::OnSummary(const ShiftSummary& summary) {
    ClearStatus();
    // From here on DrawStatus returns at once, so a late event can print a message but never
    // brings the status line back.
    summarized_ = true;
    out_ << "passed " << summary.passed << ", failed " << summary.failed << ", skipped " << summary.skipped
         << "; IDs used " << summary.usage.usedHere << ", left " << summary.usage.leftInRange << " of "
         << summary.range.Text().toStdString() << std::endl;
    if (!summary.notConfigured.isEmpty()) {
        Err() << "qv880: not configured: " << Joined(summary.notConfigured, Shown) << std::endl;
    }
}

// The way to `errors` for each message here: both streams may share a terminal, and text would
// otherwise land at the end of the status line.
std::ostream& StationPrinter::Err() {
    ClearStatus();
    return errors_;
}

void StationPrinter::ClearStatus() {
    // The flag is set only after drawing on a terminal, so redirected output gets no erase
    // sequence, and repeated calls cost nothing.
    if (!statusShown_) return;
    statusShown_ = false;
    out_ << "\r\033[K" << std::flush;
}
