// The figures of the station against a shared PostgreSQL database that goes away, on the test
// cluster, with the ports' lock files wherever /run/lock is:
//  1. the server paused (every process stopped) while modules come in waves across the stations:
//     how many passed and failed (none may fail for the database), and for every record of a module
//     that came over the pause the time from the server's return to its forwarded_at (at most 10 s);
//  2. the server stopped with a record waiting: the station's CPU over that time (at most 1 % of a
//     core) and the lines it says on standard error meanwhile (at most a few).
#include "tests/faults/figures.h"

#include <linux/magic.h>
#include <signal.h>
#include <sys/vfs.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "tests/faults/injector.h"
#include "tests/faults/module_rack.h"
#include "tests/faults/schedule.h"
#include "tests/faults/station_child.h"
#include "tests/support/postgres_cluster.h"

namespace {

// In milliseconds, the limit on one wait for a station or for the leases. Paused allows twice this
// for modules and records once the server is back.
constexpr int kWaitMs = 30000;
constexpr double kForwardTargetS = 10;
constexpr double kCpuTargetPercent = 1;
constexpr int kLinesTarget = 3;
// Modules each station configures before the pause, so that its lease is sized for modules that
// come in waves, as a station that has been at work for a while holds one.
constexpr int kWarmUp = 10;

// Appended to the arguments of every station in both runs, so the two figures are taken with the
// same settings.
const QStringList kProfile = {"--band", "433M", "--freq", "433.5", "--target", "7", "--power", "11dBm"};

const char* Met(bool met) { return met ? "met" : "NOT met"; }

// Takes the two figures, one method each. Both launch their stations through Start and time their
// steps on clock_, which runs from construction and is never restarted, so a deadline computed
// from one reading can be compared with a later one. Different station names and shelf directories
// keep the two runs apart under work_.
class Figures {
public:
    Figures(PostgresCluster* cluster, QString work) : cluster_(cluster), work_(std::move(work)) {
        clock_.start();
    }

    // False, with the reason in `problem`, means that a step of the run or the final query failed.
    // A missed target, a module that never finished or a record that never arrived is printed, and
    // the result is still true.
    bool Paused(int seconds, int modules, int stations, int waves, QString& problem);
    // Reads CPU time and error lines between the stop and the restart of the server, so the cost
    // of recovering is left out. A station that does not report its recovery is printed and does
    // not make the result false.
    bool Unreachable(int seconds, QString& problem);

private:
    std::unique_ptr<StationChild> Start(const QString& db, const QString& name, bool json);
    QString Dev(const QString& name) const { return work_ + "/dev-" + name; }
    // Runs the event loop until `count` (a query of one number) gives at least `wanted`, looking
    // every 200 ms, at most `ms`; the last number seen.
    qint64 WaitForCount(const QString& database, const QString& sql, qint64 wanted, int ms);

    // Not owned: RunFigures stops the shared cluster after this object is gone.
    PostgresCluster* cluster_;
    QString work_;
    QElapsedTimer clock_;
};

// The name ties a station together: it picks the watched directory and the state directory and is
// what the station calls itself in the database, so two stations alive at once need different
// names. `json` decides how the caller can follow the station: Paused reads events, Unreachable
// reads plain lines.
std::unique_ptr<StationChild> Figures::Start(const QString& db, const QString& name, bool json) {
    // The watched directory exists before the station starts and before anything is plugged into
    // it.
    QDir().mkpath(Dev(name));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A state directory for each name, so that stations running side by side do not share local
    // state.
    environment.insert("XDG_STATE_HOME", work_ + "/state-" + name);
    QStringList arguments = {"--watch", Dev(name) + "/m*", "--id-range", "1000-60000", "--db",
                             db,        "--station",       name};
    if (json) arguments.prepend("--json");
    // The child gets the same clock as the run, so its stamps and the run's deadlines have one
    // origin.
    return std::make_unique<StationChild>(QV880_CLI, arguments + kProfile, environment, work_, clock_);
}

// Gives -1 if no query ever returned a row. A failed query is not an error here: its message is
// dropped, the last number seen stays, and the next look tries again until the time is up. Callers
// must compare the result with what they wanted.
qint64 Figures::WaitForCount(const QString& database, const QString& sql, qint64 wanted, int ms) {
    qint64 seen = -1;
    QElapsedTimer since;
    bool first = true;
    RunEventLoopUntil(
        [&] {
            // The event loop may call this far more often than the database should be asked, hence
            // the 200 ms gap. `first` lets the first look through, because the timer has not been
            // started yet and its elapsed time would mean nothing.
            if (!first && since.elapsed() < 200) return false;
            first = false;
            since.start();
            QString ignored;
            cluster_->QueryDatabase(
                database, sql, [&seen](const QSqlQuery& row) { seen = row.value(0).toLongLong(); }, ignored);
            return seen >= wanted;
        },
        ms);
    return seen;
}

// Runs in a fixed order: start the stations, warm them up, wait for their leases, pause the
// server, plug in waves, resume, wait for the records, then stop the stations and print. The
// warm-up has to be over before the pause, since the later counts tell its modules from the others
// by name and by time.
bool Figures::Paused(int seconds, int modules, int stations, int waves, QString& problem) {
    const QString db = cluster_->CreateDatabase(problem);
    if (db.isEmpty()) return false;
    // QueryDatabase takes the bare database name, which is the part of the connection text after
    // its last slash; the stations get the whole text.
    const QString database = db.section('/', -1);
    ModuleRack rack(work_ + "/shelf");
    QDir().mkpath(work_ + "/shelf");
    // All modules are made up front, so that making them takes no time from the pause. With 2
    // stations and 200 modules that is 2 * 10 + 200 = 220.
    if (!rack.Add(stations * kWarmUp + modules, problem)) return false;

    std::vector<std::unique_ptr<StationChild>> children;
    std::vector<QString> names;
    for (int s = 0; s < stations; ++s) {
        names.push_back(QString("figures-%1").arg(s));
        children.push_back(Start(db, names.back(), true));
    }
    // Counts the finished modules of all stations from the beginning, whatever their verdict.
    // Since `next` is the number plugged so far, finished() == next means that nothing is still
    // being worked on.
    const auto finished = [&children] {
        int n = 0;
        for (const auto& child : children)
            n += int(std::count_if(child->events().begin(), child->events().end(),
                                   [](const StationEvent& e) { return e.name() == "module_finished"; }));
        return n;
    };
    for (const auto& child : children) {
        if (!child->WaitFor([&child] { return bool(child->Last("started")); }, kWaitMs)) {
            problem = "a station did not start";
            return false;
        }
    }
    int next = 0;  // the next module of the rack
    // Takes each module of the rack once, in order. The path has to match the `m*` pattern that
    // Start gives to --watch, or the station would not notice the module.
    const auto plug = [&](int station) {
        const int m = next++;
        return rack.Plug(m, Dev(names[std::size_t(station)]) + "/" + ModuleRack::Name(m), problem);
    };
    for (int s = 0; s < stations; ++s)
        for (int i = 0; i < kWarmUp; ++i)
            if (!plug(s)) return false;
    if (!RunEventLoopUntil([&] { return finished() == next; }, kWaitMs)) {
        problem = "the warm-up modules did not all finish";
        return false;
    }
    // Each station's lease, once it holds enough for its share of the modules or 30 s have gone.
    const int share = (modules + stations - 1) / stations;
    // HAVING yields no row until every station has reserved IDs; without it the minimum would
    // cover just the stations that already hold a lease. With 200 modules on 2 stations the share
    // is 100. Running out of time does not end the run: the number reached is printed, -1 if there
    // was no row.
    const qint64 leased =
        WaitForCount(database,
                     QString("SELECT MIN(n) FROM (SELECT COUNT(*) AS n FROM ids WHERE state = 'reserved' "
                             "GROUP BY station) AS leases HAVING COUNT(*) = %1")
                         .arg(stations),
                     share, kWaitMs);
    std::printf(
        "  before the pause: %d modules configured to warm up, each station's lease %lld IDs or more\n", next,
        qlonglong(leased));
    std::fflush(stdout);

    InjectorTargets targets;
    targets.cluster = cluster_;
    targets.database = database;
    // Declared after the children, so on an early return it is destroyed before them and its
    // destructor resumes the server while they still exist.
    Injector injector(targets);
    Fault pause;
    pause.kind = FaultKind::kPauseServer;
    pause.forMs = seconds * 1000;
    QString done;
    if (!injector.Begin(pause, done, problem)) return false;
    // Read once the server is paused, so the waves are spread over the pause itself. The steady
    // clock serves the waits; the UTC time beside it is for comparison with the times stored in
    // the database.
    const qint64 pausedMs = clock_.elapsed();
    const QDateTime pausedAt = QDateTime::currentDateTimeUtc();
    std::set<QString> warm;
    // The names of the warm-up modules. A name is also the last part of the port in an event,
    // which is how their verdicts are left out below.
    for (int m = 0; m < next; ++m) warm.insert(ModuleRack::Name(m));
    const int first = next;
    for (int w = 0; w < waves; ++w) {
        // Waves start at even steps from the beginning of the pause: 60 s and 10 waves give 0, 6,
        // 12 and so on up to 54 s, so the last one still has a step of paused time before it.
        const qint64 at = pausedMs + qint64(w) * pause.forMs / waves;
        // A condition that is never true turns this into a plain wait that keeps the event loop
        // running, so the stations' output is still read. If plugging ran late, the wait is zero
        // and the wave starts at once.
        RunEventLoopUntil([] { return false; }, int(std::max<qint64>(0, at - clock_.elapsed())));
        // The difference of two rounded-down running totals, so the waves add up to exactly
        // `modules` even when it does not divide. 7 modules in 3 waves give 2, 2 and 3.
        const int wave = modules * (w + 1) / waves - modules * w / waves;
        // Deals the modules out in turn, and the turn carries over from wave to wave. With 2
        // stations and first = 20, module 20 goes to station 0 and module 21 to station 1.
        for (int i = 0; i < wave; ++i)
            if (!plug((next - first) % stations)) return false;
    }
    RunEventLoopUntil([] { return false; },
                      int(std::max<qint64>(0, pausedMs + pause.forMs - clock_.elapsed())));
    injector.End(pause);
    // Taken after End has returned, so the delays count from a resumed server. A record stored
    // while End was still at work can therefore have a slightly negative delay.
    const QDateTime returnedAt = QDateTime::currentDateTimeUtc();

    // The result is not checked: modules still missing after this wait appear in the summary as
    // never finished.
    RunEventLoopUntil([&] { return finished() == next; }, 2 * kWaitMs);
    const int ended = finished();
    // Both numbers include the warm-up modules, so they can be compared directly. The unfiltered
    // count relies on the database holding the records of this run alone.
    const qint64 stored = WaitForCount(database, "SELECT COUNT(*) FROM records", ended, 2 * kWaitMs);

    std::map<QString, int> verdicts;
    int forTheDatabase = 0;
    for (const auto& child : children) {
        for (const StationEvent& event : child->events()) {
            if (event.name() != "module_finished") continue;
            // Only the modules that came over the pause count.
            if (warm.count(event.object["port"].toString().section('/', -1))) continue;
            const QString verdict = event.object["verdict"].toString();
            ++verdicts[verdict];
            if (verdict == "fail" && !event.object["database_failure"].toString().isEmpty()) ++forTheDatabase;
        }
    }
    // Starts at zero, so records stamped before the return do not pull it down. A delay of -0.1 s
    // adds to `before` and leaves `latest` alone; a delay of 3.2 s raises it to 3.2.
    double latest = 0;
    int records = 0;
    int before = 0;  // stamped before the return: sent into the paused server, stored as it went on
    if (!cluster_->QueryDatabase(
            database, "SELECT finished_at, forwarded_at FROM records",
            [&](const QSqlQuery& row) {
                const QDateTime finishedAt =
                    QDateTime::fromString(row.value(0).toString(), Qt::ISODateWithMs).toUTC();
                const QDateTime forwardedAt =
                    QDateTime::fromString(row.value(1).toString(), Qt::ISODateWithMs).toUTC();
                // Leaves out the records of the warm-up, which had all finished before the pause
                // began.
                if (finishedAt < pausedAt) return;
                ++records;
                const double s = returnedAt.msecsTo(forwardedAt) / 1000.0;
                if (s < 0) ++before;
                latest = std::max(latest, s);
            },
            problem))
        return false;

    // Every station is told to stop before any is waited for, so they shut down side by side. The
    // closing event of a station says how many records it still holds unforwarded.
    for (const auto& child : children) child->Signal(SIGTERM);
    qint64 unforwarded = 0;
    for (const auto& child : children) {
        child->WaitForExit(kWaitMs);
        if (const auto end = child->Last("finished")) unforwarded += end->value("unforwarded").toInteger();
    }
    const int passed = verdicts["pass"];
    const int failed = verdicts["fail"];
    QStringList others;  // verdicts other than pass and fail, and how the stations ended
    for (const auto& [verdict, count] : verdicts)
        if (verdict != "pass" && verdict != "fail") others << QString("%1 %2").arg(count).arg(verdict);
    if (next > ended) others << QString("%1 never finished").arg(next - ended);
    for (const auto& child : children)
        if (child->exitStatus() != 0)
            others << QString("a station ended with status %1").arg(child->exitStatus());
    std::printf(
        "  paused %d s, %d modules in %d waves across %d stations: %d passed, %d failed (%d for the "
        "database, "
        "target 0: %s)%s\n",
        seconds, modules, waves, stations, passed, failed, forTheDatabase, Met(forTheDatabase == 0),
        others.isEmpty() ? "" : qPrintable("; " + others.join(", ")));
    // A small delay proves little if records are missing, so the target counts as met only when
    // every finished module has a stored record and no station reported one left over.
    const bool all = stored >= ended && unforwarded == 0;
    std::printf(
        "  records in the shared database at most %.1f s after its return, target <= %.0f s: %s "
        "(%d records of those modules, %d stamped before the return%s)\n",
        latest, kForwardTargetS, Met(all && latest <= kForwardTargetS), records, before,
        all ? ""
            : qPrintable(QString("; %1 of %2 stored, %3 left in the journals")
                             .arg(stored)
                             .arg(ended)
                             .arg(unforwarded)));
    std::fflush(stdout);
    return true;
}

bool Figures::Unreachable(int seconds, QString& problem) {
    const QString db = cluster_->CreateDatabase(problem);
    if (db.isEmpty()) return false;
    ModuleRack rack(work_ + "/shelf-down");
    QDir().mkpath(work_ + "/shelf-down");
    if (!rack.Add(2, problem)) return false;
    const QString name = "figures-down";
    std::unique_ptr<StationChild> station = Start(db, name, false);
    // Makes a condition for WaitFor. The inner function keeps its own copy of the text, because
    // the parameter is gone by the time the condition is called.
    const auto said = [&station](const QString& text) {
        return [&station, text] {
            return std::any_of(station->errors().begin(), station->errors().end(),
                               [&text](const StampedLine& line) { return line.text.contains(text); });
        };
    };
    const auto passes = [&station] {
        return std::count_if(station->lines().begin(), station->lines().end(),
                             [](const StampedLine& line) { return line.text.startsWith("PASS "); });
    };
    if (!station->WaitFor(said("waiting for modules at"), kWaitMs)) {
        problem = "the station did not start";
        return false;
    }
    // One module passes while the server is up, which shows that the station works and lets
    // passes() == 2 stand for the second module later.
    if (!rack.Plug(0, Dev(name) + "/m00", problem)) return false;
    if (!station->WaitFor([&] { return passes() == 1; }, kWaitMs)) {
        problem = "the first module did not pass";
        return false;
    }

    InjectorTargets targets;
    targets.cluster = cluster_;
    targets.database = db.section('/', -1);
    Injector injector(targets);
    Fault stop;
    stop.kind = FaultKind::kStopServer;
    stop.forMs = seconds * 1000;
    QString done;
    if (!injector.Begin(stop, done, problem)) return false;
    const qint64 downMs = clock_.elapsed();
    // The starting points are read after the stop has completed, so what the station spent on
    // starting and on the first module is not counted.
    const std::size_t linesBefore = station->errors().size();
    const double cpuBefore = station->CpuSeconds();
    // A module while the server is down, so that a record waits to be forwarded.
    if (!rack.Plug(1, Dev(name) + "/m01", problem)) return false;
    station->WaitFor([] { return false; }, int(std::max<qint64>(0, downMs + stop.forMs - clock_.elapsed())));
    // These three readings must come before End: reconnecting costs CPU and adds lines that do not
    // belong to the outage.
    const double cpu = station->CpuSeconds() - cpuBefore;
    const double wall = (clock_.elapsed() - downMs) / 1000.0;
    const int lines = int(station->errors().size() - linesBefore);
    injector.End(stop);
    const bool recovered = station->WaitFor(said("answers again"), kWaitMs);
    station->Signal(SIGTERM);
    station->WaitForExit(kWaitMs);

    // Measured against the real length of the outage, not the requested one. 0.3 s of CPU over 60
    // s is 0.5 % of a core.
    const double percent = 100.0 * cpu / wall;
    std::printf(
        "  unreachable %.0f s, one module configured meanwhile (%s): the station took %.3f s of CPU, %.2f %% "
        "of a "
        "core, target <= %.0f %%: %s; %d line(s) on standard error, target <= %d: %s\n",
        wall, passes() == 2 ? "passed" : "not passed", cpu, percent, kCpuTargetPercent,
        Met(percent <= kCpuTargetPercent), lines, kLinesTarget, Met(lines <= kLinesTarget));
    // Stops at the count taken before the restart, since the station has added lines about its
    // recovery since then.
    for (std::size_t i = linesBefore; i < linesBefore + std::size_t(lines); ++i)
        std::printf("    %s\n", qPrintable(station->errors()[i].text));
    if (!recovered)
        std::printf("  the station did not say it reached the database again within %d s\n", kWaitMs / 1000);
    std::fflush(stdout);
    return true;
}

}  // namespace

// `fault_test --figures [--seconds S] [--modules M] [--stations N] [--waves W]`.
int RunFigures(const QStringList& arguments) {
    // The argument after `name`, or `otherwise` if the name is missing or comes last. Text that is
    // not a number gives 0, which the limits below raise to 1.
    const auto value = [&arguments](const QString& name, int otherwise) {
        const int at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : otherwise;
    };
    const int seconds = std::max(1, value("--seconds", 60));
    const int modules = std::max(1, value("--modules", 200));
    const int stations = std::clamp(value("--stations", 2), 1, 8);
    // At most one wave for each module, so no wave is empty; `modules` is at least 1 by now, as
    // the clamp needs.
    const int waves = std::clamp(value("--waves", 10), 1, modules);

    std::printf("== figures: PostgreSQL, the shared database away for %d s\n", seconds);
    struct statfs lockFs {};
    // A failed statfs is reported as not a tmpfs. The line is printed because the speed of the
    // lock files affects the times below.
    const bool tmpfs = ::statfs("/run/lock", &lockFs) == 0 && lockFs.f_type == TMPFS_MAGIC;
    std::printf("  ports' lock files: /run/lock, %s\n",
                tmpfs ? "a tmpfs (in memory)" : "not a tmpfs: every port open waits for a flush to disk");
    QString problem;
    bool notInstalled = false;
    PostgresCluster* cluster = PostgresCluster::Shared(problem, notInstalled);
    if (!cluster) {
        std::printf("  skipped: %s\n", qPrintable(problem));
        // A machine without PostgreSQL counts as skipped, while a server that is installed but
        // cannot be had is an error.
        return notInstalled ? 0 : 2;
    }
    int status = 0;
    {
        // The inner block removes the working directory and the Figures object before the cluster
        // is stopped.
        QTemporaryDir work;
        Figures figures(cluster, work.path());
        if (!figures.Paused(seconds, modules, stations, waves, problem)) {
            std::printf("  the paused-server run went wrong: %s\n", qPrintable(problem));
            status = 2;
        }
        // Runs even if the first figure went wrong, so one failure does not cost both; either
        // failure makes the status 2.
        if (!figures.Unreachable(seconds, problem)) {
            std::printf("  the stopped-server run went wrong: %s\n", qPrintable(problem));
            status = 2;
        }
    }
    PostgresCluster::StopShared();
    return status;
}
