#include "tools/cli/station.h"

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

}  // namespace

int StationExitStatus(const StationEnd& end) {
    int status = kExitVerified;
    for (const JobResult result : end.results) status = WorseExitStatus(status, ExitStatusOf(result));
    if (end.nameTaken) return kExitUsage;
    if (!end.databaseUnopened.isEmpty() || end.databaseFailedModule)
        status = WorseExitStatus(status, kExitDatabase);
    if (end.leaseUsedUp) status = WorseExitStatus(status, kExitNoLease);
    if (end.rangeUsedUp) status = WorseExitStatus(status, kExitRangeUsedUp);
    if (end.interrupted) status = WorseExitStatus(status, kExitInterrupted);
    return status;
}

int RunStation(const StationSettings& settings, const SettingsChoice& profile, bool json, std::ostream& out,
               std::ostream& errors) {
    StationEngine engine(settings, profile);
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
    QObject::connect(&endSignal, &TerminationSignal::received, &engine, &StationEngine::Stop);
    const StationEnd end = engine.Run();
    const int status = StationExitStatus(end);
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
        errors << "qv880: the shared database is still busy; leaving without waiting for it: the next start of "
                  "this station forwards what it has not taken"
               << std::endl;
    }
    return status;
}

StationPrinter::StationPrinter(StationEngine& engine, std::ostream& out, std::ostream& errors)
    : out_(out), errors_(errors), terminal_(StandardOutputIsTerminal()) {
    QObject::connect(&engine, &StationEngine::started, &engine,
                     [this](const StationStart& start) { OnStarted(start); });
    QObject::connect(&engine, &StationEngine::openFailed, &engine, [this](const QString& reason) {
        Err() << "qv880: " << reason.toStdString() << std::endl;
    });
    QObject::connect(&engine, &StationEngine::moduleFinished, &engine,
                     [this](const ModuleEnd& end) { OnModuleFinished(end); });
    QObject::connect(&engine, &StationEngine::countsChanged, &engine,
                     [this](const StationCounts& counts) { OnCounts(counts); });
    QObject::connect(&engine, &StationEngine::stopping, &engine,
                     [this](const StationStopping& stopping) { OnStopping(stopping); });
    QObject::connect(&engine, &StationEngine::notice, &engine,
                     [this](const StationNotice& notice) { OnNotice(notice); });
    QObject::connect(&engine, &StationEngine::summary, &engine,
                     [this](const ShiftSummary& summary) { OnSummary(summary); });
}

void StationPrinter::OnStarted(const StationStart& start) {
    range_ = start.range;
    if (!start.interrupted.empty()) {
        Err() << "qv880: ID " << Joined(start.interrupted, [](qint64 id) { return std::to_string(id); })
              << (start.interrupted.size() == 1 ? " was" : " were")
              << " in flight when this station last stopped: spent, never handed out again" << std::endl;
    }
    Err() << "qv880: station " << Shown(start.station) << ", IDs " << start.range.Text().toStdString() << " ("
          << start.idsLeft << " left) in " << start.database.toStdString() << "; journal "
          << Shown(start.journal) << std::endl;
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
    const std::string line = ResultLine(end);
    if (line.empty()) return;
    ClearTally();
    // The bell only on FAIL: an operator hears the module to take aside.
    const bool bell = terminal_ && end.verdict == ModuleVerdict::kFail;
    out_ << line << (bell ? "\a" : "") << std::endl;
    tallyDue_ = true;
}

void StationPrinter::OnCounts(const StationCounts& counts) {
    if (!terminal_ || !std::exchange(tallyDue_, false)) return;
    out_ << "passed " << counts.passed << "  failed " << counts.failed << "  skipped " << counts.skipped
         << "  in hand " << counts.inHand << "  IDs left " << counts.leftInRange;
    if (counts.backlog > 0) {
        out_ << "  " << counts.backlog << (counts.backlog == 1 ? " record" : " records")
             << " not yet in the shared database";
        if (counts.unreachableSince.isValid()) {
            const qint64 s = counts.unreachableSince.secsTo(QDateTime::currentDateTimeUtc());
            out_ << "; unreachable for "
                 << (s < 120 ? std::to_string(s) + " s" : std::to_string(s / 60) + " min");
        }
    }
    out_ << std::flush;
    tallyShown_ = true;
}

void StationPrinter::OnStopping(const StationStopping& stopping) {
    switch (stopping.reason) {
        case StopReason::kAsked:
            Err() << "qv880: "
                  << (stopping.inHand == 0 ? "stopping" : "stopping once the modules in hand are done");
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
            Err() << "qv880: " << Printable(notice.pathBytes.toStdString(), kMessageCharacters)
                  << ": not configured: the name is not valid UTF-8; give the device a link with a plain name"
                  << std::endl;
            return;
        case NoticeKind::kPortProblem:
            Err() << "qv880: " << Shown(notice.path) << ": " << notice.text.toStdString() << std::endl;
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
            Err() << "qv880: the shared database answers again after " << notice.failures << " failed "
                  << (notice.failures == 1 ? "try" : "tries") << " over " << (notice.ms + 500) / 1000
                  << " s; " << notice.backlog << (notice.backlog == 1 ? " record" : " records")
                  << " still to forward" << std::endl;
            return;
    }
}

void StationPrinter::OnSummary(const ShiftSummary& summary) {
    ClearTally();
    out_ << "passed " << summary.passed << ", failed " << summary.failed << ", skipped " << summary.skipped
         << "; IDs used " << summary.usage.usedHere << ", left " << summary.usage.leftInRange << " of "
         << summary.range.Text().toStdString() << std::endl;
    if (!summary.notConfigured.isEmpty()) {
        Err() << "qv880: not configured: " << Joined(summary.notConfigured, Shown) << std::endl;
    }
}

std::ostream& StationPrinter::Err() {
    ClearTally();
    return errors_;
}

void StationPrinter::ClearTally() {
    if (!tallyShown_) return;
    tallyShown_ = false;
    out_ << "\r\033[K" << std::flush;
}
