// The station under faults, end to end: stations on one shared database, modules plugged round
// after round, faults on a schedule, then healing, and a checker that judges what happened against
// the station's promises. The short schedules are test cases; `fault_test --long` runs a long,
// seeded random one and prints the checker's verdict and counts, and `fault_test --figures` prints
// figures of a paused and a stopped server beside their targets (bench/faults.sh).
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "tests/faults/checker.h"
#include "tests/faults/figures.h"
#include "tests/faults/module_rack.h"
#include "tests/faults/station_child.h"
#include "tests/faults/workload.h"
#include "tests/support/postgres_cluster.h"

namespace {

#ifdef QV880_SLOW_FSYNC
constexpr char kSlowFsync[] = QV880_SLOW_FSYNC;
#else
constexpr char kSlowFsync[] = "";
#endif

constexpr int kWaitMs = 30000;

const QStringList kProfile = {"--band", "433M", "--freq", "433.5", "--target", "7", "--power", "11dBm"};

Fault At(FaultKind kind, int atMs, int forMs, int station = 0) {
    Fault fault;
    fault.kind = kind;
    fault.atMs = atMs;
    fault.forMs = forMs;
    fault.station = station;
    return fault;
}

Fault Kill(int station, KillMoment moment, int atMs, int delayMs = 0) {
    Fault fault = At(FaultKind::kKillStation, atMs, 6000, station);
    fault.moment = moment;
    fault.delayMs = delayMs;
    return fault;
}

// A short schedule of the test suite.
struct Scenario {
    const char* name;
    bool postgresql;
    bool ownDisks;
    int slowFlushMs;
    int stations;
    int modules;
    std::vector<Fault> faults;
};

const std::vector<Scenario>& Scenarios() {
    static const std::vector<Scenario> scenarios = {
        {"SQLite: a lock held, kills mid-lease, mid-exchange and mid-forward, slow flushes",
         false,
         false,
         50,
         3,
         6,
         {At(FaultKind::kHoldAllocatorLock, 1500, 6000), Kill(0, KillMoment::kMidExchange, 2000),
          Kill(1, KillMoment::kMidLease, 3000, 10), Kill(2, KillMoment::kMidForward, 8000)}},
        {"SQLite: the shared file's disk full, then the journals' disk full, a kill in each",
         false,
         true,
         0,
         3,
         6,
         {At(FaultKind::kFillSharedDisk, 1000, 4000), Kill(1, KillMoment::kAnyTime, 3000),
          At(FaultKind::kFillJournalDisk, 7000, 3000), Kill(2, KillMoment::kAnyTime, 8000)}},
        {"PostgreSQL: a backend paused, the server paused, stopped and locked, kills",
         true,
         false,
         0,
         3,
         6,
         {At(FaultKind::kPauseBackend, 500, 3000, 0), Kill(1, KillMoment::kMidExchange, 1500),
          At(FaultKind::kPauseServer, 4000, 2500), At(FaultKind::kStopServer, 7000, 3500),
          At(FaultKind::kHoldAllocatorLock, 11000, 3500), Kill(2, KillMoment::kMidForward, 12000)}},
    };
    return scenarios;
}

// A history in which every promise holds: two modules, each passed once at a station of its own,
// its record stored and its ID spent. The checker's cases break one promise each.
History CleanHistory() {
    const QDateTime t = QDateTime(QDate(2026, 12, 17), QTime(6, 0), Qt::UTC);
    History h;
    h.firstId = 1000;
    h.lastId = 1009;
    for (int m = 0; m < 2; ++m) {
        const QString port = QString("/w/dev-%1/m0%1-r0").arg(m);
        const QString run = QString("run%1").arg(m);
        h.plugs.push_back({m, m, 0, port, 0, t, 500});
        h.modules.push_back({{{1.0, 1000 + m}}, 1000 + m});
        RunHistory station;
        station.station = m;
        station.name = Workload::StationName(m);
        station.pid = 100 + m;
        station.exitStatus = 0;
        station.events.push_back(
            {10, {{"event", "module_finished"}, {"port", port}, {"verdict", "pass"}, {"id", 1000 + m}}});
        h.runs.push_back(station);
        h.records.push_back(
            {m + 1, run, 1, 1000 + m, "pass", port, station.name, t.addMSecs(10), t.addMSecs(20)});
        h.ids.push_back({1000 + m, "spent", "pass", station.name, run});
        h.stationRuns.push_back({run, station.name, true});
    }
    return h;
}

struct BrokenPromise {
    const char* name;
    std::function<void(History&)> breakIt;
    const char* violation;  // what the checker's message says
};

const std::vector<BrokenPromise>& BrokenPromises() {
    static const std::vector<BrokenPromise> cases = {
        {"none", [](History&) {}, ""},
        {"an ID written to two modules",
         [](History& h) {
             h.modules[1].kept.push_back({2.0, 1000});
         },
         "ID 1000 went to 2 modules: m00, m01"},
        {"a PASS without its record", [](History& h) { h.records.pop_back(); },
         "PASS of /w/dev-1/m01-r0 with ID 1001 by fault-1 (pid 101) has no record"},
        {"a record of an ID its module never took", [](History& h) { h.records[1].localId = 1002; },
         "module m01 never took ID 1002 (it took: 1001)"},
        {"an ID reserved by a run that stopped",
         [](History& h) {
             h.ids.push_back({1005, "reserved", "", "fault-0", "run0"});
         },
         "ID 1005 is reserved by run run0 of fault-0, which has stopped"},
        {"a module's ID returned to the pool", [](History& h) { h.ids.pop_back(); },
         "ID 1001 was written to module m01, but the shared database has it free"},
        {"a record stored twice",
         [](History& h) {
             h.records.push_back(h.records[0]);
             h.records.back().recordId = 3;
         },
         "is stored twice under its run and number"},
        {"a FAIL for the database",
         [](History& h) {
             h.runs[0].events.push_back({20,
                                         {{"event", "module_finished"},
                                          {"port", "/w/dev-0/m09-r0"},
                                          {"verdict", "fail"},
                                          {"database_failed_at", "committing"},
                                          {"database_failure", "sqlite:/w/station.db: database is locked"}}});
         },
         "FAILed /w/dev-0/m09-r0 at committing for the database"},
        {"a range said used up with IDs free", [](History& h) { h.runs[0].exitStatus = 7; },
         "said its range was used up (exit status 7) with 8 of 10 IDs free"},
        {"a message over two lines",
         [](History& h) {
             h.runs[0].events.push_back({30, {{"event", "database_trouble"}, {"reason", "FATAL\nDETAIL"}}});
         },
         "database_trouble has a reason over several lines"},
        {"a name refused for a run that was killed",
         [](History& h) {
             h.runs[0].killed = true;
             h.runs[0].endedMs = 50;
             RunHistory again;
             again.name = h.runs[0].name;
             again.pid = 102;
             again.startedMs = 60;
             again.exitStatus = 64;
             again.events.push_back(
                 {70,
                  {{"event", "open_failed"},
                   {"reason",
                    "station fault-0 already runs on this host (process 100); give this one another "
                    "--station"}}});
             h.runs.push_back(again);
         },
         "fault-0 (pid 102) was refused its name: it says process 100 has it, but that run of fault-0 had "
         "ended "
         "(killed) before it started"},
        {"a module configured again though its pass was stored",
         [](History& h) {
             const QDateTime later = h.records[0].forwardedAt.addSecs(5);
             h.plugs.push_back({0, 1, 1, "/w/dev-1/m00-r1", 1000, later, 1500});
             h.modules[0].kept.push_back({3.0, 1002});
             h.records.push_back({3, "run1", 2, 1002, "pass", "/w/dev-1/m00-r1", "fault-1",
                                  later.addMSecs(10), later.addMSecs(20)});
             h.ids.push_back({1002, "spent", "pass", "fault-1", "run1"});
         },
         "so it should have been skipped"},
    };
    return cases;
}

// Starts the test server again when a case ends, however it ends: a case that stopped it must not
// leave the cases after it without one.
struct ServerStartedAtEnd {
    PostgresCluster* cluster;
    ~ServerStartedAtEnd() {
        QString ignored;
        cluster->StartServer(ignored);
    }
};

}  // namespace

class FaultTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase() { PostgresCluster::StopShared(); }

    void checkerFindsEachBrokenPromise_data();
    void checkerFindsEachBrokenPromise();
    void promisesHoldUnderScheduledFaults_data();
    void promisesHoldUnderScheduledFaults();
    void pausedBackendResumingLateGivesNoIdTwice();
    void stoppedServerMakesNoBusyLoop();
    void unreachableDatabaseNeverUsesUpTheRange();
    void unnamedStationsOnOneHostAreToldApart();
    void lockHeldInPsqlFailsNoModule();
    void everyPassIsRecordedWhileTheJournalWorks();
    void stopAfterRefusalSaysSoOnOneLine();

private:
    // The shared PostgreSQL server, or a skip when it is not installed.
    PostgresCluster* Cluster();
    // Runs the workload and prints what the checker says; nothing when the case was skipped or the
    // run itself went wrong (the case has failed then).
    std::optional<Judgement> RunWorkload(WorkloadSettings settings);
    // One station watching <work>/<dev>/m* with its own state folder, started at once.
    std::unique_ptr<StationChild> StartStation(const QString& db, const QString& dev, const QString& state,
                                               bool json, const QStringList& more = {});

    std::unique_ptr<QTemporaryDir> work_;
    QElapsedTimer clock_;
};

void FaultTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    clock_.start();
}

// QV880_FAULTS_KEEP=1 keeps the folder of a case that failed, with what each station said.
void FaultTest::cleanup() {
    if (QTest::currentTestFailed() && qEnvironmentVariableIsSet("QV880_FAULTS_KEEP")) {
        work_->setAutoRemove(false);
        qInfo("kept %s", qPrintable(work_->path()));
    }
    work_.reset();
}

PostgresCluster* FaultTest::Cluster() {
    QString problem;
    bool notInstalled = false;
    PostgresCluster* cluster = PostgresCluster::Shared(problem, notInstalled);
    if (notInstalled) QTest::qSkip(qPrintable(problem), __FILE__, __LINE__);
    if (!cluster && !notInstalled) QTest::qFail(qPrintable(problem), __FILE__, __LINE__);
    return cluster;
}

std::optional<Judgement> FaultTest::RunWorkload(WorkloadSettings settings) {
    settings.program = QV880_CLI;
    settings.slowFlushLibrary = kSlowFsync;
    Workload workload(settings, work_->path());
    QString problem;
    const Workload::Readiness ready = workload.Prepare(problem);
    if (ready == Workload::Readiness::kSkip) {
        QTest::qSkip(qPrintable(problem), __FILE__, __LINE__);
        return std::nullopt;
    }
    if (ready != Workload::Readiness::kReady) {
        QTest::qFail(qPrintable(problem), __FILE__, __LINE__);
        return std::nullopt;
    }
    const bool ran = workload.Run(problem);
    const Judgement judgement = Judge(workload.history());
    QStringList steps;
    for (const QString& step : workload.history().steps) steps << "  " + step;
    if (!ran || !judgement.ok()) qInfo("%s", qPrintable("what the run did:\n" + steps.join('\n')));
    qInfo("%s", qPrintable(judgement.Text()));
    if (!ran) {
        QTest::qFail(qPrintable(problem), __FILE__, __LINE__);
        return std::nullopt;
    }
    return judgement;
}

std::unique_ptr<StationChild> FaultTest::StartStation(const QString& db, const QString& dev,
                                                      const QString& state, bool json,
                                                      const QStringList& more) {
    QDir(work_->path()).mkpath(dev);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_STATE_HOME", work_->filePath(state));
    QStringList arguments = {"--watch", work_->filePath(dev) + "/m*", "--id-range", "1000-1999", "--db", db};
    if (json) arguments.prepend("--json");
    return std::make_unique<StationChild>(QV880_CLI, arguments + more + kProfile, environment, work_->path(),
                                          clock_);
}

// The checker against a history made by hand: silent on a clean one, and naming what broke in each
// of the others, so that a run it passes is a run without those faults.
void FaultTest::checkerFindsEachBrokenPromise_data() {
    QTest::addColumn<int>("broken");
    for (std::size_t i = 0; i < BrokenPromises().size(); ++i)
        QTest::newRow(BrokenPromises()[i].name) << int(i);
}

void FaultTest::checkerFindsEachBrokenPromise() {
    QFETCH(int, broken);
    const BrokenPromise& promise = BrokenPromises()[std::size_t(broken)];
    History history = CleanHistory();
    promise.breakIt(history);
    const Judgement judgement = Judge(history);
    if (QByteArray(promise.violation).isEmpty()) {
        QVERIFY2(judgement.ok(), qPrintable(judgement.Text()));
        return;
    }
    QVERIFY2(judgement.violations.size() >= 1, qPrintable(judgement.Text()));
    QVERIFY2(judgement.violations.join('\n').contains(promise.violation), qPrintable(judgement.Text()));
}

void FaultTest::promisesHoldUnderScheduledFaults_data() {
    QTest::addColumn<int>("scenario");
    for (std::size_t i = 0; i < Scenarios().size(); ++i) QTest::newRow(Scenarios()[i].name) << int(i);
}

void FaultTest::promisesHoldUnderScheduledFaults() {
    QFETCH(int, scenario);
    const Scenario& s = Scenarios()[std::size_t(scenario)];
    WorkloadSettings settings;
    if (s.postgresql) {
        settings.cluster = Cluster();
        if (!settings.cluster) return;
    }
    settings.ownDisks = s.ownDisks;
    settings.slowFlushMs = s.slowFlushMs;
    settings.stations = s.stations;
    settings.modules = s.modules;
    settings.schedule.faults = s.faults;
    if (s.slowFlushMs > 0 && QByteArray(kSlowFsync).isEmpty())
        QSKIP("the slow-flush library is built on Linux without the sanitizers only");
    const std::optional<Judgement> judgement = RunWorkload(settings);
    if (!judgement) return;
    QVERIFY2(judgement->ok(), qPrintable(judgement->violations.join('\n')));
    QVERIFY(judgement->Count("verdict pass") > 0);
}

// A station's connection stops in the middle of a call for longer than the station waits for an
// answer (15 s): the station gives it up and goes on with a fresh one, and the old one finishes its
// work late. Whatever it does then, no ID goes to two modules and every ID is accounted for.
void FaultTest::pausedBackendResumingLateGivesNoIdTwice() {
    WorkloadSettings settings;
    settings.cluster = Cluster();
    if (!settings.cluster) return;
    settings.stations = 2;
    settings.modules = 4;
    settings.schedule.faults = {At(FaultKind::kPauseBackend, 1000, 17000, 0)};
    const std::optional<Judgement> judgement = RunWorkload(settings);
    if (!judgement) return;
    QVERIFY2(judgement->ok(), qPrintable(judgement->violations.join('\n')));
    QCOMPARE(judgement->Count("faults done"), 1);
}

// While the server is down the station goes on: a module passes from the lease, the trouble is told
// once, and the station waits for the server without spinning. The CPU it takes is printed; only the
// lines it prints are held to a number.
void FaultTest::stoppedServerMakesNoBusyLoop() {
    PostgresCluster* cluster = Cluster();
    if (!cluster) return;
    QString problem;
    const QString db = cluster->CreateDatabase(problem);
    QVERIFY2(!db.isEmpty(), qPrintable(problem));
    ModuleRack rack(work_->filePath("shelf"));
    QVERIFY(QDir(work_->path()).mkpath("shelf"));
    QVERIFY2(rack.Add(2, problem), qPrintable(problem));
    std::unique_ptr<StationChild> station = StartStation(db, "dev", "state", false, {"--station", "down"});
    const auto said = [&station](const QString& text) {
        return [&station, text] {
            return std::any_of(station->errors().begin(), station->errors().end(),
                               [&text](const StampedLine& line) { return line.text.contains(text); });
        };
    };
    QVERIFY(station->WaitFor(said("waiting for modules at"), kWaitMs));
    const auto passes = [&station] {
        return std::count_if(station->lines().begin(), station->lines().end(),
                             [](const StampedLine& line) { return line.text.startsWith("PASS "); });
    };
    QVERIFY(rack.Plug(0, work_->filePath("dev/m00"), problem));
    QVERIFY(station->WaitFor([&] { return passes() == 1; }, kWaitMs));

    QVERIFY2(cluster->StopServer(problem), qPrintable(problem));
    const ServerStartedAtEnd startAtEnd{cluster};
    const qint64 downMs = clock_.elapsed();
    const std::size_t linesBefore = station->errors().size();
    const double cpuBefore = station->CpuSeconds();
    QVERIFY(rack.Plug(1, work_->filePath("dev/m01"), problem));
    QVERIFY(station->WaitFor([&] { return passes() == 2; }, kWaitMs));
    constexpr int kDownMs = 8000;  // the fault: the server stays down this long
    station->WaitFor([] { return false; }, int(downMs + kDownMs - clock_.elapsed()));
    const double cpu = station->CpuSeconds() - cpuBefore;
    const qint64 wallMs = clock_.elapsed() - downMs;
    QStringList down;
    for (std::size_t i = linesBefore; i < station->errors().size(); ++i) down << station->errors()[i].text;
    qInfo(
        "while the server was down for %.1f s the station took %.3f s of CPU (%.2f%% of a core) and said "
        "%lld "
        "line(s) on standard error:\n%s",
        wallMs / 1000.0, cpu, 100.0 * cpu / (wallMs / 1000.0), qlonglong(down.size()),
        qPrintable(down.join('\n')));
    QVERIFY2(down.size() <= 3, qPrintable(down.join('\n')));

    QVERIFY2(cluster->StartServer(problem), qPrintable(problem));
    QVERIFY2(station->WaitFor(said("answers again"), kWaitMs), qPrintable(down.join('\n')));
    station->Signal(SIGTERM);
    QVERIFY(station->WaitForExit(kWaitMs));
    QCOMPARE(station->exitStatus(), 0);
}

// A station that cannot reach its database never says that its range is used up: one that cannot
// open it ends with status 8, one whose lease runs out while the database is down with 9.
void FaultTest::unreachableDatabaseNeverUsesUpTheRange() {
    PostgresCluster* cluster = Cluster();
    if (!cluster) return;
    QString problem;
    const QString db = cluster->CreateDatabase(problem);
    QVERIFY2(!db.isEmpty(), qPrintable(problem));
    const ServerStartedAtEnd startAtEnd{cluster};

    QVERIFY2(cluster->StopServer(problem), qPrintable(problem));
    std::unique_ptr<StationChild> unopened = StartStation(db, "dev", "state", true, {"--station", "far"});
    QVERIFY(unopened->WaitForExit(kWaitMs));
    QCOMPARE(unopened->exitStatus(), 8);
    QVERIFY(unopened->Last("open_failed"));
    QCOMPARE(unopened->Last("finished")->value("range_used_up").toBool(), false);
    QVERIFY2(cluster->StartServer(problem), qPrintable(problem));

    // Its first lease is eight IDs; ten modules come while the server is down.
    constexpr int kModules = 10;
    std::unique_ptr<StationChild> station = StartStation(db, "dev", "state", true, {"--station", "far"});
    QVERIFY(station->WaitFor([&] { return bool(station->Last("started")); }, kWaitMs));
    QVERIFY2(cluster->StopServer(problem), qPrintable(problem));
    ModuleRack rack(work_->filePath("shelf"));
    QVERIFY(QDir(work_->path()).mkpath("shelf"));
    QVERIFY2(rack.Add(kModules, problem), qPrintable(problem));
    for (int m = 0; m < kModules; ++m)
        QVERIFY(rack.Plug(m, work_->filePath("dev/" + ModuleRack::Name(m)), problem));
    QVERIFY(station->WaitForExit(kWaitMs));
    std::map<QString, int> verdicts;
    for (const StationEvent& event : station->events()) {
        if (event.name() == "module_finished") ++verdicts[event.object["verdict"].toString()];
        QVERIFY2(event.name() != "stopping" || event.object["reason"].toString() != "range-used-up",
                 "a station without its database said its range was used up");
    }
    QCOMPARE(station->exitStatus(), 9);
    QCOMPARE(verdicts["pass"], 8);
    QCOMPARE(verdicts["fail"], 0);
    QCOMPARE(station->Last("finished")->value("range_used_up").toBool(), false);
}

// Two stations left at the host's name: the second is refused and told the first's process. The
// first killed and started again at once is not warned of its own dead run.
void FaultTest::unnamedStationsOnOneHostAreToldApart() {
    const QString db = "sqlite:" + work_->filePath("station.db");
    std::unique_ptr<StationChild> first = StartStation(db, "dev-1", "state", false);
    const auto said = [](StationChild& station, const QString& text) {
        return std::any_of(station.errors().begin(), station.errors().end(),
                           [&text](const StampedLine& line) { return line.text.contains(text); });
    };
    QVERIFY(first->WaitFor([&] { return said(*first, "waiting for modules at"); }, kWaitMs));
    std::unique_ptr<StationChild> second = StartStation(db, "dev-2", "state", false);
    QVERIFY(second->WaitForExit(kWaitMs));
    QCOMPARE(second->exitStatus(), 64);
    QVERIFY2(said(*second, QString("station %1 already runs on this host (process %2)")
                               .arg(QSysInfo::machineHostName())
                               .arg(first->pid())),
             qPrintable(second->errors().empty() ? QString() : second->errors().front().text));

    first->Kill();
    QVERIFY(first->WaitForExit(kWaitMs));
    std::unique_ptr<StationChild> again = StartStation(db, "dev-1", "state", false);
    QVERIFY(again->WaitFor([&] { return said(*again, "waiting for modules at"); }, kWaitMs));
    QVERIFY2(!said(*again, "also watches"), qPrintable(again->errors().front().text));
    again->Signal(SIGTERM);
    QVERIFY(again->WaitForExit(kWaitMs));
    QCOMPARE(again->exitStatus(), 0);
}

// An operator's psql holds the allocator's row in an open transaction while the stations run out
// of their leases: they wait for the lock, and not one module fails or is left untouched.
void FaultTest::lockHeldInPsqlFailsNoModule() {
    WorkloadSettings settings;
    settings.cluster = Cluster();
    if (!settings.cluster) return;
    settings.stations = 2;
    settings.modules = 6;
    settings.schedule.faults = {At(FaultKind::kHoldAllocatorLock, 500, 8000)};
    const std::optional<Judgement> judgement = RunWorkload(settings);
    if (!judgement) return;
    QVERIFY2(judgement->ok(), qPrintable(judgement->violations.join('\n')));
    QCOMPARE(judgement->Count("faults done"), 1);
    QCOMPARE(judgement->Count("verdict fail"), 0);
    QCOMPARE(judgement->Count("verdict untouched"), 0);
    QVERIFY(judgement->Count("database_trouble events") >= 1);  // a lease waited for the lock and gave up
}

// The shared database is gone while modules pass and when the station stops: each module passes
// with its record in the journal (never "not recorded"), the stop leaves them there, and the next
// start forwards every one.
void FaultTest::everyPassIsRecordedWhileTheJournalWorks() {
    PostgresCluster* cluster = Cluster();
    if (!cluster) return;
    QString problem;
    const QString db = cluster->CreateDatabase(problem);
    QVERIFY2(!db.isEmpty(), qPrintable(problem));
    const ServerStartedAtEnd startAtEnd{cluster};
    constexpr int kModules = 4;
    ModuleRack rack(work_->filePath("shelf"));
    QVERIFY(QDir(work_->path()).mkpath("shelf"));
    QVERIFY2(rack.Add(kModules, problem), qPrintable(problem));

    std::unique_ptr<StationChild> station = StartStation(db, "dev", "state", true, {"--station", "journal"});
    QVERIFY(station->WaitFor([&] { return bool(station->Last("started")); }, kWaitMs));
    QVERIFY2(cluster->StopServer(problem), qPrintable(problem));
    for (int m = 0; m < kModules; ++m)
        QVERIFY(rack.Plug(m, work_->filePath("dev/" + ModuleRack::Name(m)), problem));
    const auto finished = [&station] {
        return std::count_if(station->events().begin(), station->events().end(),
                             [](const StationEvent& e) { return e.name() == "module_finished"; });
    };
    QVERIFY(station->WaitFor([&] { return finished() == kModules; }, kWaitMs));
    station->Signal(SIGTERM);
    QVERIFY(station->WaitForExit(kWaitMs));
    QCOMPARE(station->exitStatus(), 0);
    QCOMPARE(station->Last("finished")->value("unforwarded").toInteger(), kModules);
    std::map<QString, qint64> passed;  // port: ID
    for (const StationEvent& event : station->events()) {
        if (event.name() != "module_finished") continue;
        QVERIFY2(event.object["verdict"].toString() == "pass" && event.object["recorded"].toBool(),
                 qPrintable(event.object["line"].toString()));
        passed[event.object["port"].toString()] = event.object["id"].toInteger();
    }

    QVERIFY2(cluster->StartServer(problem), qPrintable(problem));
    for (int m = 0; m < kModules; ++m) QVERIFY(rack.Unplug(m, problem));
    std::unique_ptr<StationChild> again = StartStation(db, "dev", "state", true, {"--station", "journal"});
    QVERIFY(again->WaitFor([&] { return bool(again->Last("started")); }, kWaitMs));
    again->Signal(SIGTERM);
    QVERIFY(again->WaitForExit(kWaitMs));
    QCOMPARE(again->Last("finished")->value("unforwarded").toInteger(), 0);
    std::map<QString, qint64> stored;
    QVERIFY2(
        cluster->QueryDatabase(
            db.section('/', -1), "SELECT port, local_id FROM records WHERE result = 'pass'",
            [&stored](const QSqlQuery& row) { stored[row.value(0).toString()] = row.value(1).toLongLong(); },
            problem),
        qPrintable(problem));
    QCOMPARE(stored, passed);
}

// A station stopped while its server refuses connections says on one line that its records wait in
// its journal; every message of the database is one line.
void FaultTest::stopAfterRefusalSaysSoOnOneLine() {
    PostgresCluster* cluster = Cluster();
    if (!cluster) return;
    QString problem;
    const QString db = cluster->CreateDatabase(problem);
    QVERIFY2(!db.isEmpty(), qPrintable(problem));
    const ServerStartedAtEnd startAtEnd{cluster};
    ModuleRack rack(work_->filePath("shelf"));
    QVERIFY(QDir(work_->path()).mkpath("shelf"));
    QVERIFY2(rack.Add(1, problem), qPrintable(problem));
    std::unique_ptr<StationChild> station = StartStation(db, "dev", "state", false, {"--station", "refused"});
    const auto said = [&station](const QString& text) {
        return int(std::count_if(station->errors().begin(), station->errors().end(),
                                 [&text](const StampedLine& line) { return line.text.contains(text); }));
    };
    QVERIFY(station->WaitFor([&] { return said("waiting for modules at") == 1; }, kWaitMs));
    QVERIFY2(cluster->StopServer(problem), qPrintable(problem));
    QVERIFY(rack.Plug(0, work_->filePath("dev/m00"), problem));
    QVERIFY(station->WaitFor([&] { return !station->lines().empty(); }, kWaitMs));
    QVERIFY2(station->lines().front().text.startsWith("PASS "), qPrintable(station->lines().front().text));
    QVERIFY(station->WaitFor([&] { return said("records wait in the journal") == 1; }, kWaitMs));
    station->Signal(SIGTERM);
    QVERIFY(station->WaitForExit(kWaitMs));
    QCOMPARE(station->exitStatus(), 0);
    QStringList errors;
    for (const StampedLine& line : station->errors()) errors << line.text;
    for (const QString& line : errors) QVERIFY2(line.startsWith("qv880: "), qPrintable(errors.join('\n')));
    QCOMPARE(said("1 record is not yet in the shared database"), 1);
    QCOMPARE(said("records wait in the journal"), 1);
}

namespace {

// `fault_test --long [--seed N] [--seconds S] [--modules M] [--database sqlite|postgresql|both]`:
// the same workload under a long random schedule; prints the schedule, the checker's verdict and
// counts. Exit status 0 when no promise was broken, 1 when one was, 2 when the run went wrong.
int RunLong(const QStringList& arguments) {
    const auto value = [&arguments](const QString& name, const QString& otherwise) {
        const int at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : otherwise;
    };
    const uint32_t seed = value("--seed", "1").toUInt();
    const int seconds = value("--seconds", "120").toInt();
    const int modules = value("--modules", "12").toInt();
    const QString databases = value("--database", "both");
    int status = 0;
    for (const bool postgresql : {false, true}) {
        if (databases != "both" && databases != (postgresql ? "postgresql" : "sqlite")) continue;
        std::printf("== %s, seed %u, %d s, %d modules, 3 stations\n", postgresql ? "PostgreSQL" : "SQLite",
                    seed, seconds, modules);
        PostgresCluster* cluster = nullptr;
        if (postgresql) {
            QString problem;
            bool notInstalled = false;
            cluster = PostgresCluster::Shared(problem, notInstalled);
            if (!cluster) {
                std::printf("skipped: %s\n", qPrintable(problem));
                continue;
            }
        }
        WorkloadSettings settings;
        settings.program = QV880_CLI;
        settings.cluster = cluster;
        settings.modules = modules;
        settings.roundMs = 1500;
        settings.idRange = "1000-60000";
        settings.ownDisks = geteuid() == 0;
        settings.slowFlushLibrary = kSlowFsync;
        settings.slowFlushMs = QByteArray(kSlowFsync).isEmpty() ? 0 : 50;
        RandomScheduleSettings random;
        random.seed = seed;
        random.durationMs = seconds * 1000;
        random.postgresql = postgresql;
        random.ownDisks = settings.ownDisks;
        settings.schedule = RandomSchedule(random);
        for (const Fault& fault : settings.schedule.faults)
            std::printf("  %s\n", qPrintable(Describe(fault)));
        QTemporaryDir work;
        Workload workload(settings, work.path());
        QString problem;
        if (workload.Prepare(problem) != Workload::Readiness::kReady || !workload.Run(problem)) {
            std::printf("the run went wrong: %s\n", qPrintable(problem));
            status = 2;
            continue;
        }
        const Judgement judgement = Judge(workload.history());
        if (!judgement.ok() || arguments.contains("--steps")) {
            for (const QString& step : workload.history().steps) std::printf("  %s\n", qPrintable(step));
        }
        std::printf("%s\n", qPrintable(judgement.Text()));
        std::fflush(stdout);
        if (!judgement.ok() && status == 0) status = 1;
    }
    PostgresCluster::StopShared();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (application.arguments().contains("--long")) return RunLong(application.arguments());
    if (application.arguments().contains("--figures")) return RunFigures(application.arguments());
    FaultTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "fault_test.moc"
