// `qv880 station`, `records` and `scan` end to end: the real executable against simulators whose
// links appear and disappear in a watched temporary folder, with a real SQLite file.
#include <signal.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "tests/support/child_program.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/sim_process.h"

namespace {

constexpr int kWaitMs = 20000;

// The profile every test station writes; the simulators start with band 433M, 434.0 MHz, target 0.
const QStringList kProfile = {"--band", "433M", "--freq", "433.5", "--target", "7", "--power", "11dBm"};

// A station's "PASS|FAIL|SKIP PORT id=N ..." line.
struct ResultLine {
    QString verdict;
    QString port;
    qint64 id = -1;  // -1 for "id=-"
    QString rest;
};

std::optional<ResultLine> ParseResultLine(const QString& line) {
    static const QRegularExpression form("^(PASS|FAIL|SKIP) (\\S+) id=(-|\\d+) ?(.*)$");
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch()) return std::nullopt;
    return ResultLine{match.captured(1), match.captured(2),
                      match.captured(3) == "-" ? -1 : match.captured(3).toLongLong(), match.captured(4)};
}

// One `qv880 station` process, read line by line as it runs.
class StationProcess {
public:
    StationProcess(const QString& workDir, const QStringList& arguments,
                   std::optional<QProcessEnvironment> environment = {})
        : program_(QV880_CLI, QStringList{"station"} + arguments, {workDir, environment}) {
        program_.onOutputLine = [this](const QString& line) {
            if (const auto result = ParseResultLine(line)) {
                results_.push_back(*result);
            } else {
                other_.append(line);
            }
        };
    }

    // Waits until standard error holds `text`.
    bool WaitForMessage(const QString& text) {
        return program_.WaitUntil([&] { return program_.errors().contains(text); }, kWaitMs);
    }
    // Waits until `count` result lines have come in all; returns them.
    std::vector<ResultLine> WaitForResults(std::size_t count) {
        program_.WaitUntil([&] { return results_.size() >= count; }, kWaitMs);
        return results_;
    }
    bool Signal(int signalNumber) { return program_.Signal(signalNumber); }
    // The exit status, or -1 when it did not end normally in time.
    int WaitExit() { return program_.Finish(kWaitMs).exitCode; }
    const std::vector<ResultLine>& results() const { return results_; }
    const QStringList& otherLines() const { return other_; }
    const QString& errors() const { return program_.errors(); }
    qint64 pid() const { return program_.pid(); }

private:
    ChildProgram program_;
    std::vector<ResultLine> results_;
    QStringList other_;
};

}  // namespace

class StationTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase() { PostgresCluster::StopShared(); }

    void configuresModulesAndExportsTheirRecords();
    void passedModulePluggedAgainIsSkipped();
    void recordOfAFailedModuleSaysWhy();
    void jsonFollowsEachModuleToTheEnd();
    void idInFlightWhenKilledIsNeverGivenAgain();
    void refusedWriteShowsNoId();
    void lostJournalLeavesItsLeaseToSpendByHand();
    void saysWhenTheRangeIsUsedUp();
    void moduleWaitsForAnIdThatModulesInHandMayLeave();
    void onlyAStationDatabaseIsReadOrUsed();
    void stopsAtTheLimitAndOnSignalsAfterModulesInFlight_data();
    void stopsAtTheLimitAndOnSignalsAfterModulesInFlight();
    void lockedDatabaseHoldsNoModuleBack();
    void onResultRunsTheOperatorsProgramWithEachRecord();
    void pausedDatabaseHoldsNoModuleBackNorTheStop();
    void scanFindsTheModulesOnEveryPortAtOnce();
    void scanStatusSaysWhatAnswered_data();
    void scanStatusSaysWhatAnswered();
    void scanLeavesTheMachinesOwnPortsAloneUnlessAll();
    void usageErrors_data();
    void usageErrors();
    void stationNameIsUtf8AndPrintedSafely();
    void deviceNameThatIsNotUtf8IsToldOf();
    void defaultDatabaseIsOneFileShownByItsPath();
    void stationIsWarnedOfALiveOneWatchingTheSamePaths();
    void terminalShowsThePortsInHandOnOneStatusLine();

private:
    // Starts a simulator with its link at <dev>/<name>; `wait`: until it is ready.
    SimProcess* Plug(const QString& name, const QStringList& options = {}, bool wait = true);
    // Starts several at the same moment.
    std::vector<SimProcess*> PlugTogether(const QStringList& names);
    QString Dev(const QString& name = {}) const { return QDir(work_->filePath("dev")).filePath(name); }
    QStringList StationArguments(const QString& range = "1000-1099") const;
    // qv880 with these arguments, to its end: exit status, standard output; standard error into
    // `errors` when given.
    std::pair<int, QString> RunTool(const QStringList& arguments, QString* errors = nullptr);
    // Every record, from `qv880 records --json`.
    QList<QJsonObject> Records(const QString& db = {});
    // A station started on the modules, killed once `module` has the write frame.
    void KillStationWhileItWrites(SimProcess& module);

    std::unique_ptr<QTemporaryDir> work_;
    std::vector<std::unique_ptr<SimProcess>> modules_;
};

void StationTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    QVERIFY(QDir(work_->path()).mkdir("dev"));
    // The stations' journals and name locks, in the test's own folder: no test sees another's.
    qputenv("XDG_STATE_HOME", work_->filePath("state").toUtf8());
}

void StationTest::cleanup() {
    modules_.clear();
    work_.reset();
}

SimProcess* StationTest::Plug(const QString& name, const QStringList& options, bool wait) {
    std::vector<std::string> arguments = {"--link", Dev(name).toStdString(), "--log"};
    for (const QString& option : options) arguments.push_back(option.toStdString());
    modules_.push_back(std::make_unique<SimProcess>());
    SimProcess* module = modules_.back().get();
    if (!module->Spawn(arguments) || (wait && !module->WaitReady())) {
        qWarning("%s", module->error().c_str());
        return nullptr;
    }
    return module;
}

std::vector<SimProcess*> StationTest::PlugTogether(const QStringList& names) {
    std::vector<SimProcess*> plugged;
    for (const QString& name : names) plugged.push_back(Plug(name, {}, false));
    for (SimProcess* module : plugged) {
        if (!module || !module->WaitReady()) return {};
    }
    return plugged;
}

QStringList StationTest::StationArguments(const QString& range) const {
    return QStringList{"--watch",   Dev("mod*"), "--id-range",
                       range,       "--db",      "sqlite:" + work_->filePath("station.db"),
                       "--station", "bench-1"} +
           kProfile;
}

std::pair<int, QString> StationTest::RunTool(const QStringList& arguments, QString* errors) {
    const ProgramResult run = RunProgram(QV880_CLI, arguments, {work_->path()}, kWaitMs);
    if (errors) *errors = run.err;
    return {run.exitCode, run.out};
}

QList<QJsonObject> StationTest::Records(const QString& db) {
    const auto [status, out] =
        RunTool({"records", "--json", "--db", db.isEmpty() ? "sqlite:" + work_->filePath("station.db") : db});
    QList<QJsonObject> records;
    if (status != 0) return records;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        records.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return records;
}

// The engine's rules for modules that come and go are tested on the engine
// (tests/production/station_rules_test.cpp); here, what the tool makes of them: a line per module,
// the summary line, and the records as `records` exports them.
void StationTest::configuresModulesAndExportsTheirRecords() {
    QCOMPARE(PlugTogether({"mod1", "mod2"}).size(), 2u);
    StationProcess station(work_->path(), StationArguments());
    QCOMPARE(station.WaitForResults(2).size(), 2u);
    QVERIFY(Plug("mod3"));
    const std::vector<ResultLine> lines = station.WaitForResults(3);
    QCOMPARE(lines.size(), 3u);

    station.Signal(SIGTERM);
    QCOMPARE(station.WaitExit(), 0);
    QVERIFY2(station.otherLines().join('\n').contains("passed 3, failed 0, skipped 0; IDs used 3, left 97"),
             qPrintable(station.otherLines().join('\n')));
    std::set<qint64> ids;
    for (const ResultLine& line : lines) {
        QCOMPARE(line.verdict, QString("PASS"));
        QVERIFY2(line.rest.endsWith(" ms"), qPrintable(line.rest));
        ids.insert(line.id);
    }

    // One complete record per module.
    const QList<QJsonObject> records = Records();
    QCOMPARE(records.size(), 3);
    for (const QJsonObject& record : records) {
        QCOMPARE(record["result"].toString(), QString("pass"));
        QCOMPARE(record["station"].toString(), QString("bench-1"));
        QVERIFY(QDateTime::fromString(record["finished_at"].toString(), Qt::ISODateWithMs).isValid());
        QVERIFY(ids.count(record["local_id"].toInteger()));
        QVERIFY(record["port"].toString().startsWith(Dev("mod")));
        QVERIFY(record["serial_number"].isNull());  // a pseudo-terminal has none
        QCOMPARE(record["differing"].toArray().size(), 0);
        QCOMPARE(record["format_version"].toInt(), 2);
        QCOMPARE(record["written"].toObject()["local_id"].toInteger(), record["local_id"].toInteger());
        QCOMPARE(record["read_back"].toObject()["local_id"].toInteger(), record["local_id"].toInteger());
        QCOMPARE(record["read_back"].toObject()["frequency"].toString(), QString("433.5"));
        QCOMPARE(record["read_back"].toObject()["power"].toString(), QString("11 dBm"));
        QVERIFY(record["ms"].toInteger() >= 0);
    }

    // The same as CSV, with a header line.
    const auto [status, csv] =
        RunTool({"records", "--csv", "--db", "sqlite:" + work_->filePath("station.db")});
    QCOMPARE(status, 0);
    const QStringList rows = csv.split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 4);
    // A column per parameter of each set, in place of the sets as JSON.
    QString sets;
    for (const char* set : {"written", "read_back"}) {
        for (const char* key :
             {"band", "frequency", "local_id", "target", "rf_rate", "power", "uart_rate", "uart_format"})
            sets += QString(",%1_%2").arg(set, key);
    }
    QCOMPARE(rows[0], "finished_at,station,port,serial_number,local_id,result,differing" + sets +
                          ",ms,message_code,message_text,received,recorded_at,forwarded_at");
    const QStringList cells = rows[1].split(',');
    QCOMPARE(cells.size(), rows[0].count(',') + 1);
    QCOMPARE(cells.mid(7, 8),
             QStringList({"433M", "433.5", cells[4], "7", "10 kbps", "11 dBm", "9.6 kbps", "8N1"}));
    QCOMPARE(cells.mid(15, 8), cells.mid(7, 8));
}

void StationTest::passedModulePluggedAgainIsSkipped() {
    SimProcess* module = Plug("mod1");
    QVERIFY(module);
    StationProcess station(work_->path(), StationArguments());
    QCOMPARE(station.WaitForResults(1).size(), 1u);
    QCOMPARE(station.results()[0].verdict, QString("PASS"));

    // The same module, unplugged and plugged in where the system now puts it.
    QVERIFY(QFile::rename(Dev("mod1"), Dev("mod1b")));
    const std::vector<ResultLine> lines = station.WaitForResults(2);
    QCOMPARE(lines.size(), 2u);
    QCOMPARE(lines[1].verdict, QString("SKIP"));
    QCOMPARE(lines[1].port, Dev("mod1b"));
    QCOMPARE(lines[1].id, 1000);
    QCOMPARE(lines[1].rest, QString("already configured"));
    // A module that holds its ID but not the profile is configured again, with a new ID.
    QVERIFY(Plug("mod2", {"--ignore", "power=3"}));
    QCOMPARE(station.WaitForResults(3).size(), 3u);

    station.Signal(SIGINT);
    QCOMPARE(station.WaitExit(), 3);  // the worst: mod2 reads back another power
    QVERIFY2(station.otherLines().join('\n').contains("passed 1, failed 1, skipped 1; IDs used 2, left 98"),
             qPrintable(station.otherLines().join('\n')));
    QCOMPARE(station.results()[2].verdict, QString("FAIL"));
    QCOMPARE(station.results()[2].rest, QString("read back differs: power"));

    const QList<QJsonObject> records = Records();
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[1]["result"].toString(), QString("skipped"));
    QCOMPARE(records[1]["local_id"].toInteger(), 1000);
    QVERIFY(records[1]["written"].isNull());
    QCOMPARE(records[2]["result"].toString(), QString("differs"));
    QCOMPARE(records[2]["differing"].toArray(), QJsonArray({"power"}));

    // Filters and the summary, on the command line.
    const QString db = "sqlite:" + work_->filePath("station.db");
    const auto [idsStatus, ids] =
        RunTool({"records", "--ids", "--db", db, "--result", "differs", "--station", "bench-1"});
    QCOMPARE(idsStatus, 0);
    QCOMPARE(ids.split("\r\n", Qt::SkipEmptyParts).size(), 2);
    QVERIFY2(ids.contains("\r\n1001,spent,differs,bench-1,"), qPrintable(ids));
    const auto [status, json] =
        RunTool({"records", "--summary", "--json", "--db", db, "--since",
                 QDateTime::currentDateTime().addDays(-1).toString("yyyy-MM-dd HH:mm")});
    QCOMPARE(status, 0);
    const QJsonArray stations = QJsonDocument::fromJson(json.toUtf8()).object()["stations"].toArray();
    QCOMPARE(stations.size(), 1);
    const QJsonObject summary = stations[0].toObject();
    QCOMPARE(summary["station"].toString(), QString("bench-1"));
    QCOMPARE(summary["modules"].toInt(), 3);
    QCOMPARE(summary["results"].toObject(), QJsonObject({{"pass", 1},
                                                         {"differs", 1},
                                                         {"no-reply", 0},
                                                         {"bad-response", 0},
                                                         {"port-error", 0},
                                                         {"skipped", 1}}));
    QCOMPARE(summary["ids_used"].toInt(), 2);
    QCOMPARE(summary["id_range"].toString(), QString("1000-1099"));  // as the station registered
    QCOMPARE(summary["ids_left"].toInt(), 98);
    QCOMPARE(QDateTime::fromString(summary["first_at"].toString(), Qt::ISODateWithMs).isValid(), true);
    const QJsonObject total = QJsonDocument::fromJson(json.toUtf8()).object()["total"].toObject();
    QCOMPARE(total["modules"].toInt(), 3);
    QCOMPARE(total["results"], summary["results"]);
    QCOMPARE(total["ids_used"].toInt(), 2);
    const auto [tableStatus, table] = RunTool({"records", "--summary", "--db", db, "--result", "skipped"});
    QCOMPARE(tableStatus, 0);
    const QStringList tableLines = table.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(tableLines.size(), 3);
    QVERIFY2(QRegularExpression(
                 "^station +pass +differs +no-reply +bad-response +port-error +skipped +first +last +an hour "
                 "+median ms +IDs used +IDs left$")
                 .match(tableLines[0])
                 .hasMatch(),
             qPrintable(table));
    QVERIFY2(
        QRegularExpression("^bench-1 +0 +0 +0 +0 +0 +1 +\\S+ \\S+Z +\\S+ \\S+Z +- +\\d+ +0 +98 of 1000-1099$")
            .match(tableLines[1])
            .hasMatch(),
        qPrintable(table));
    QVERIFY2(QRegularExpression("^total +0 +0 +0 +0 +0 +1 +\\S+ \\S+Z +\\S+ \\S+Z +- +\\d+ +0 +-$")
                 .match(tableLines[2])
                 .hasMatch(),
             qPrintable(table));
    QString errors;
    QCOMPARE(RunTool({"records", "--db", db, "--since", "tomorrow"}, &errors).first, 64);
    QVERIFY2(errors.contains("--since: \"tomorrow\" is not a time such as"), qPrintable(errors));

    // What a line lead asks, one command each, and what the answer holds. Times in the zone the
    // machine is set to (here India's, a zone with half hours), or in UTC when asked.
    QProcessEnvironment india = QProcessEnvironment::systemEnvironment();
    india.insert("TZ", "Asia/Kolkata");
    const struct {
        QStringList arguments;
        int lines;          // the header's included
        QStringList holds;  // each in the output
        const char* note;   // on standard error; empty: nothing there
    } asked[] = {
        {{"--failures"},
         2,
         {"finished_at,station,port,local_id,result,reason,message_code\r\n", "+05:30,bench-1,",
          ",1001,differs,read back differently: power,read_back_differs\r\n"},
         ""},
        {{"--failures", "--utc"}, 2, {"Z,bench-1,"}, ""},
        {{"--ids", "--burnt"},
         2,
         {"local_id,reason,why,station,spent_at,port\r\n",
          "1001,differs,read back differently: power,bench-1,", "+05:30," + Dev("mod2") + "\r\n"},
         ""},
        {{"--burnt", "--json"}, 1, {"\"local_id\":1001", "\"why\":\"read back differently: power\""}, ""},
        {{"--since", "today"}, 4, {"+05:30,bench-1,"}, ""},
        {{"--since", "-1h", "--result", "pass"}, 2, {",1000,pass,"}, ""},
        {{"--since", "00:00", "--result", "differs"}, 2, {",1001,differs,"}, ""},
        {{"--until", "yesterday"}, 1, {}, ""},
        {{"--station", "bench-9"},
         1,
         {},
         "qv880: note: no station named \"bench-9\" has a record or an ID here; "
         "stations: bench-1\n"},
        {{"--summary", "--station", "bench-9"}, 2, {"\ntotal "}, "no station named \"bench-9\""},
    };
    for (const auto& a : asked) {
        const ProgramResult run = RunProgram(QV880_CLI, QStringList{"records", "--db", db} + a.arguments,
                                             {work_->path(), india}, kWaitMs);
        const QString what = a.arguments.join(' ') + ":\n" + run.out + run.err;
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.count('\n') == a.lines, qPrintable(what));
        for (const QString& text : a.holds)
            QVERIFY2(run.out.contains(text), qPrintable(text + " in " + what));
        QVERIFY2(*a.note ? run.err.contains(a.note) : run.err.isEmpty(), qPrintable(what));
    }
}

// A module that answers wrongly and one that does not answer: each FAIL line gives the message its
// record keeps, and the export shows the bytes that came (what each records is the engine's rule).
void StationTest::recordOfAFailedModuleSaysWhy() {
    QVERIFY(Plug("mod1", {"--bad-checksum"}, false));
    QVERIFY(Plug("mod2", {"--silent"}, false));
    for (const auto& module : modules_) QVERIFY(module->WaitReady());
    StationProcess station(work_->path(), StationArguments() << "--limit"
                                                             << "2");
    QCOMPARE(station.WaitExit(), 4);
    std::map<QString, QJsonObject> byPort;
    for (const QJsonObject& record : Records()) byPort[record["port"].toString()] = record;
    QCOMPARE(byPort.size(), 2u);
    const QJsonObject bad = byPort[Dev("mod1")];
    QCOMPARE(bad["message_code"].toString(), QString("bad_checksum"));
    QVERIFY(!bad["message_text"].toString().isEmpty());
    QVERIFY2(QRegularExpression("^c9( [0-9a-f]{2}){12}$").match(bad["received"].toString()).hasMatch(),
             qPrintable(bad["received"].toString()));
    QVERIFY(byPort[Dev("mod2")]["received"].isNull());
    for (const ResultLine& line : station.results()) {
        const QJsonObject record = byPort[line.port];
        QVERIFY2(line.rest.contains(record["message_text"].toString()), qPrintable(line.rest));
    }
    // The failed modules with why in English, whatever language the message was kept in.
    const auto [status, failures] =
        RunTool({"records", "--failures", "--db", "sqlite:" + work_->filePath("station.db")});
    QCOMPARE(status, 0);
    QCOMPARE(failures.count("\r\n"), 3);
    QVERIFY2(failures.contains(Dev("mod1") + ",,bad-response,the read response's checksum does not match "
                                             "(received c9 "),
             qPrintable(failures));
    QVERIFY2(failures.contains(Dev("mod2") + ",,no-reply,no complete reply"), qPrintable(failures));
    for (const QChar c : failures) QVERIFY2(c.unicode() < 0x80, qPrintable(failures));
}

// --json: every line one object, each module's way from its appearance to its end, then the
// summary and the end; standard error stays empty.
void StationTest::jsonFollowsEachModuleToTheEnd() {
    QVERIFY(Plug("mod1", {}, false));
    QVERIFY(Plug("mod2", {"--silent"}, false));
    for (const auto& module : modules_) QVERIFY(module->WaitReady());
    QString errors;
    const auto [status, out] =
        RunTool(QStringList{"station", "--json", "--limit", "2"} + StationArguments(), &errors);
    QCOMPARE(status, 2);  // the silent module's
    QVERIFY2(errors.isEmpty(), qPrintable(errors));

    QList<QJsonObject> events;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        QVERIFY2(document.isObject(), qPrintable(line));
        QCOMPARE(document.object()["format_version"].toInt(), 2);
        events.append(document.object());
    }
    QVERIFY(events.size() > 4);
    QCOMPARE(events.first()["event"].toString(), QString("started"));
    QCOMPARE(events.first()["station"].toString(), QString("bench-1"));
    QCOMPARE(events.first()["ids_left"].toInt(), 100);
    QCOMPARE(events[events.size() - 2]["event"].toString(), QString("summary"));
    QCOMPARE(events.last()["event"].toString(), QString("finished"));
    QCOMPARE(events.last()["status"].toInt(), 2);
    const QJsonObject summary = events[events.size() - 2];
    QCOMPARE(summary["passed"].toInt(), 1);
    QCOMPARE(summary["failed"].toInt(), 1);
    QCOMPARE(summary["ids_used"].toInt(), 1);

    struct Expected {
        QString port;
        QStringList steps;
        QString verdict;
        QString result;
        QJsonValue id;
        QString reasonCode;
    };
    const QStringList written = {"opening", "reading",   "waiting-for-id",
                                 "writing", "verifying", "committing"};
    for (const Expected& expected : {Expected{Dev("mod1"), written, "pass", "ok", 1000, {}},
                                     Expected{Dev("mod2"),
                                              {"opening", "reading", "committing"},
                                              "fail",
                                              "no-reply",
                                              QJsonValue(),
                                              "no_reply"}}) {
        QStringList way;  // the module's events: "module_appeared", the steps, "module_finished"
        QJsonObject finished;
        for (const QJsonObject& event : events) {
            if (event["port"].toString() != expected.port) continue;
            const QString name = event["event"].toString();
            way.append(name == "step" ? event["step"].toString() : name);
            if (name == "module_finished") finished = event;
        }
        QCOMPARE(way, QStringList{"module_appeared"} + expected.steps + QStringList{"module_finished"});
        QCOMPARE(finished["verdict"].toString(), expected.verdict);
        QCOMPARE(finished["result"].toString(), expected.result);
        QCOMPARE(finished["id"], expected.id);
        QCOMPARE(finished["recorded"].toBool(), true);
        QCOMPARE(finished["reason"].toObject()["code"].toString(), expected.reasonCode);
        const auto line = ParseResultLine(finished["line"].toString());
        QVERIFY(line && line->port == expected.port);
    }
}

void StationTest::KillStationWhileItWrites(SimProcess& module) {
    StationProcess station(work_->path(), StationArguments());
    std::string line;
    while ((line = module.NextLogLine(kWaitMs)).find(" rx f8") == std::string::npos && !line.empty()) {
    }
    QVERIFY2(!line.empty(), "the write frame never came");
    station.Signal(SIGKILL);
    QCOMPARE(station.WaitExit(), -1);
}

// That the ID is spent and never given again is the engine's rule; here, what the tool says of it
// when started again, and how `records --ids` shows it.
void StationTest::idInFlightWhenKilledIsNeverGivenAgain() {
    // The module answers late, so the station is surely waiting for the acknowledgement.
    SimProcess* slow = Plug("mod1", {"--delay", "1000"});
    QVERIFY(slow);
    KillStationWhileItWrites(*slow);
    if (QTest::currentTestFailed()) return;
    slow->Stop();

    QVERIFY(Plug("mod2"));
    StationProcess again(work_->path(), StationArguments());
    QCOMPARE(again.WaitForResults(1).size(), 1u);
    QVERIFY2(again.errors().contains("ID 1000 was in flight when this station last stopped"),
             qPrintable(again.errors()));
    again.Signal(SIGTERM);
    QCOMPARE(again.WaitExit(), 0);

    // Every taken ID is accounted for, the one spent without a record too.
    const QString db = "sqlite:" + work_->filePath("station.db");
    const auto [status, json] = RunTool({"records", "--ids", "--json", "--db", db});
    QCOMPARE(status, 0);
    const QStringList lines = json.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QJsonObject spent = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    QCOMPARE(spent["local_id"].toInteger(), 1000);
    QCOMPARE(spent["state"].toString(), QString("spent"));
    QCOMPARE(spent["reason"].toString(), QString("interrupted"));
    QCOMPARE(spent["station"].toString(), QString("bench-1"));
    QVERIFY(QDateTime::fromString(spent["spent_at"].toString(), Qt::ISODateWithMs).isValid());
    QCOMPARE(QJsonDocument::fromJson(lines[1].toUtf8()).object()["reason"].toString(), QString("pass"));
    const auto [csvStatus, csv] = RunTool({"records", "--ids", "--db", db});
    QCOMPARE(csvStatus, 0);
    QVERIFY2(csv.startsWith("local_id,state,reason,station,reserved_at,spent_at,run_id,host\r\n1000,spent,"
                            "interrupted,bench-1,"),
             qPrintable(csv));
}

// Killed, and its journal lost with the machine's disk: its lease shows as unaccounted, with its run
// and host, and a line lead spends it with one command; a run that lives is refused.
void StationTest::lostJournalLeavesItsLeaseToSpendByHand() {
    SimProcess* slow = Plug("mod1", {"--delay", "1000"});
    QVERIFY(slow);
    KillStationWhileItWrites(*slow);
    if (QTest::currentTestFailed()) return;
    slow->Stop();
    QVERIFY(QDir(work_->filePath("state")).removeRecursively());

    const QString db = "sqlite:" + work_->filePath("station.db");
    const auto ids = [&] {
        QList<QJsonObject> rows;
        const auto [status, json] = RunTool({"records", "--ids", "--json", "--db", db});
        for (const QString& line : json.split('\n', Qt::SkipEmptyParts))
            rows.append(QJsonDocument::fromJson(line.toUtf8()).object());
        return rows;
    };
    const QList<QJsonObject> lost = ids();
    QCOMPARE(lost.size(), 8);  // the first lease
    const QString run = lost[0]["run_id"].toString();
    QCOMPARE(run.size(), 32);
    for (const QJsonObject& row : lost) {
        QCOMPARE(row["state"].toString(), QString("unaccounted"));
        QCOMPARE(row["run_id"].toString(), run);
        QCOMPARE(row["host"].toString(), QSysInfo::machineHostName());
    }

    StationProcess live(work_->path(), StationArguments());
    QVERIFY(live.WaitForMessage("waiting for modules at"));
    QVERIFY2(live.errors().contains("IDs 1000-1099 (92 left)"), qPrintable(live.errors()));
    const QString liveRun = [&] {
        for (const QJsonObject& row : ids())
            if (row["state"].toString() == "leased") return row["run_id"].toString();
        return QString();
    }();
    QVERIFY(!liveRun.isEmpty());
    QString errors;
    QCOMPARE(RunTool({"records", "--db", db, "--spend-unaccounted", liveRun}, &errors).first, 64);
    QVERIFY2(errors.contains("still runs"), qPrintable(errors));
    live.Signal(SIGTERM);
    QCOMPARE(live.WaitExit(), 0);

    const auto [status, said] = RunTool({"records", "--db", db, "--spend-unaccounted", run});
    QCOMPARE(status, 0);
    QCOMPARE(said, QString("spent 8 IDs leased to run %1\n").arg(run));
    for (const QJsonObject& row : ids()) {
        QCOMPARE(row["state"].toString(), QString("spent"));
        QCOMPARE(row["reason"].toString(), QString("unaccounted"));
    }
}

// 915 MHz is outside the band the module is in: the write is refused before anything is sent, its
// line shows no ID, and the exit status is a refusal's. (That the ID goes back is the engine's.)
void StationTest::refusedWriteShowsNoId() {
    QVERIFY(Plug("mod1"));
    const QString db = "sqlite:" + work_->filePath("station.db");
    StationProcess station(
        work_->path(), {"--watch", Dev("mod*"), "--id-range", "1000-1099", "--db", db, "--freq", "915.0"});
    QCOMPARE(station.WaitForResults(1).size(), 1u);
    QCOMPARE(station.results()[0].verdict, QString("FAIL"));
    QCOMPARE(station.results()[0].id, -1);
    station.Signal(SIGTERM);
    QCOMPARE(station.WaitExit(), 64);
}

// Which modules it configures and that it stops are the engine's rules; here, what it says and its
// exit status, at the end and when started again on the used-up range.
void StationTest::saysWhenTheRangeIsUsedUp() {
    QCOMPARE(PlugTogether({"mod1", "mod2", "mod3"}).size(), 3u);
    StationProcess station(work_->path(), StationArguments("1000-1001"));
    QCOMPARE(station.WaitExit(), 7);
    QVERIFY2(station.errors().contains("the ID range 1000-1001 is used up"), qPrintable(station.errors()));
    QVERIFY2(station.errors().contains("not configured: "), qPrintable(station.errors()));

    StationProcess again(work_->path(), StationArguments("1000-1001"));
    QCOMPARE(again.WaitExit(), 7);
}

void StationTest::moduleWaitsForAnIdThatModulesInHandMayLeave() {
    // One ID left, claimed by a module that never answers: the other module waits for it (the
    // engine's rule), and the tool names no module as not configured and ends with the silent one's
    // status.
    QVERIFY(Plug("mod1", {"--silent"}, false));
    QVERIFY(Plug("mod2", {}, false));
    for (const auto& module : modules_) QVERIFY(module->WaitReady());
    StationProcess station(work_->path(), StationArguments("5-5"));
    QCOMPARE(station.WaitExit(), 2);  // the silent module's
    QVERIFY2(!station.errors().contains("not configured"), qPrintable(station.errors()));
    QVERIFY2(station.otherLines().join('\n').contains("IDs used 1, left 0 of 5-5"),
             qPrintable(station.otherLines().join('\n')));
}

void StationTest::onlyAStationDatabaseIsReadOrUsed() {
    QVERIFY(Plug("mod1"));
    StationProcess station(work_->path(), StationArguments() << "--limit"
                                                             << "1");
    QCOMPARE(station.WaitExit(), 0);
    auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // A copy in a folder that may only be read, as an auditor has it.
    const QString folder = work_->filePath("copy");
    const QString copy = QDir(folder).filePath("station.db");
    QVERIFY(QDir(work_->path()).mkdir("copy") && QFile::copy(work_->filePath("station.db"), copy));
    const QByteArray stationBytes = bytes(copy);
    const QFileDevice::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(copy, readable));
    QVERIFY(QFile::setPermissions(folder, readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    const auto writable =
        qScopeGuard([&] { QFile::setPermissions(folder, readable | QFile::WriteOwner | QFile::ExeOwner); });
    QCOMPARE(Records("sqlite:" + copy).size(), 1);
    QCOMPARE(bytes(copy), stationBytes);
    if (QFile::exists("/dev/full")) {  // an export that cannot be written is no export
        const ProgramResult run =
            RunProgram(QV880_CLI, {"records", "--db", "sqlite:" + copy}, {{}, {}, "/dev/full"}, kWaitMs);
        QCOMPARE(run.exitCode, 74);
        QVERIFY2(run.err.contains("qv880: cannot write the output: "), qPrintable(run.err));
    }

    // Any other SQLite file is refused, by an export and by a station, and left as it was.
    const QString other = work_->filePath("notes.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "notes");
        db.setDatabaseName(other);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec("CREATE TABLE notes (text TEXT)"));
        db.close();
    }
    QSqlDatabase::removeDatabase("notes");
    const QByteArray otherBytes = bytes(other);
    for (const char* format : {"--csv", "--json"}) {
        QString errors;
        QCOMPARE(RunTool({"records", format, "--db", "sqlite:" + other}, &errors).first, 8);
        QVERIFY2(errors.contains("not a station database"), qPrintable(errors));
    }
    const ProgramResult refused = RunProgram(
        QV880_CLI,
        QStringList{"station", "--watch", Dev("mod*"), "--id-range", "1-9", "--db", "sqlite:" + other},
        {work_->path()}, kWaitMs);
    QCOMPARE(refused.exitCode, 8);
    QCOMPARE(refused.err.count("cannot use sqlite:" + other + ": not a station database"), 1);
    QCOMPARE(bytes(other), otherBytes);
    QCOMPARE(QDir(work_->path()).entryList({"notes.db*"}), QStringList{"notes.db"});
    // A database that cannot be opened at all is told of once, and nothing is made for it.
    const QString nowhere = work_->filePath("missing/station.db");
    const ProgramResult unopened = RunProgram(
        QV880_CLI,
        QStringList{"station", "--watch", Dev("mod*"), "--id-range", "1-9", "--db", "sqlite:" + nowhere},
        {work_->path()}, kWaitMs);
    QCOMPARE(unopened.exitCode, 8);
    QCOMPARE(unopened.err.count("cannot open sqlite:" + nowhere), 1);
}

void StationTest::stopsAtTheLimitAndOnSignalsAfterModulesInFlight_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("--limit") << "limit";
    QTest::newRow("SIGINT") << "SIGINT";
    QTest::newRow("SIGTERM") << "SIGTERM";
}

void StationTest::stopsAtTheLimitAndOnSignalsAfterModulesInFlight() {
    QFETCH(QString, how);
    // A slow module is being configured when the station is told to stop: it is finished first. Each
    // signal is the engine's stop; what it does then is tested on the engine.
    SimProcess* slow = Plug("mod1", {"--delay", "300"});
    QVERIFY(slow);
    QStringList arguments = StationArguments();
    if (how == "limit")
        arguments << "--limit"
                  << "1";
    StationProcess station(work_->path(), arguments);
    QVERIFY(!slow->NextLogLine(kWaitMs).empty());  // the read request came
    if (how != "limit") {
        station.Signal(how == "SIGINT" ? SIGINT : SIGTERM);
        QVERIFY(station.WaitForMessage("stopping once the modules in hand are done"));
    }
    QVERIFY(Plug("mod2"));  // too late: never touched (the engine's rule), named
    QCOMPARE(station.WaitExit(), 0);
    QCOMPARE(station.results().size(), 1u);
    QVERIFY2(station.otherLines().join('\n').contains("passed 1, failed 0, skipped 0"),
             qPrintable(station.otherLines().join('\n')));
    // The module that came after the stop is named; a pipe gets no tally line and no bell.
    QVERIFY2(station.errors().contains("qv880: not configured: " + Dev("mod2")),
             qPrintable(station.errors()));
    QVERIFY(!station.otherLines().join('\n').contains('\033'));
    QVERIFY(!station.results()[0].rest.contains('\a'));
}

// Another program holds the SQLite file's write lock (as a client left in a transaction would): the
// trouble is told once on one line, Qt's own messages stay off the terminal, and the record left in
// the journal is told of at the end. (That the module passes all the same and the next start
// forwards its record is the engine's.)
void StationTest::lockedDatabaseHoldsNoModuleBack() {
    StationProcess station(work_->path(), StationArguments());
    QVERIFY(station.WaitForMessage("waiting for modules at"));
    const QString connection = "locker";
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase("QSQLITE", connection);
        locker.setDatabaseName(work_->filePath("station.db"));
        QVERIFY(locker.open());
        QSqlQuery lock(locker);
        QVERIFY2(lock.exec("BEGIN IMMEDIATE"), qPrintable(lock.lastError().text()));

        QVERIFY(Plug("mod1"));
        QCOMPARE(station.WaitForResults(1).size(), 1u);
        QVERIFY(station.WaitForMessage("database is locked"));
        station.Signal(SIGTERM);
        QCOMPARE(station.WaitExit(), 0);
        QCOMPARE(station.errors().count("database is locked"), 1);
        QVERIFY2(station.errors().contains("1 record is not yet in the shared database"),
                 qPrintable(station.errors()));
        QVERIFY2(!station.errors().contains("QSql"), qPrintable(station.errors()));
        lock.exec("ROLLBACK");
    }
    QSqlDatabase::removeDatabase(connection);
}

// The operator's program gets each committed record on its standard input; one that fails or
// hangs is reported, changes no result and holds up no other module.
void StationTest::onResultRunsTheOperatorsProgramWithEachRecord() {
    const QString script = work_->filePath("on-result");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "#!/bin/sh\n"
        "record=$(cat)\n"
        "case \"$record\" in\n"
        "  *'mod1\"'*) printf '%s\\n' \"$record\" > got.json ;;\n"
        "  *'mod2\"'*) printf 'label printer: out of paper\\nretry later' >&2; exit 3 ;;\n"
        "  *'mod3\"'*) sleep 60 & echo $! > grandchild.pid; wait ;;\n"
        "esac\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    StationProcess station(work_->path(),
                           StationArguments() + QStringList{"--on-result", script, "--limit", "4"});
    QVERIFY(station.WaitForMessage("waiting for modules at"));
    QVERIFY(PlugTogether({"mod1", "mod2", "mod3"}).size() == 3);
    QCOMPARE(station.WaitForResults(3).size(), 3u);
    QVERIFY(Plug("mod4"));
    QCOMPARE(station.WaitForResults(4).size(), 4u);
    QVERIFY2(!station.errors().contains("no end within"), "the hanging program held up the next module");
    QCOMPARE(station.WaitExit(), 0);
    for (const ResultLine& line : station.results()) QCOMPARE(line.verdict, QString("PASS"));
    QVERIFY2(station.errors().contains(Dev("mod2") + ": --on-result: exit status 3"),
             qPrintable(station.errors()));
    // What it says comes on lines of the station's own, the last one without its line end too.
    QVERIFY2(station.errors().contains(Dev("mod2") + ": --on-result said: label printer: out of paper\n"),
             qPrintable(station.errors()));
    QVERIFY2(station.errors().contains(Dev("mod2") + ": --on-result said: retry later\n"),
             qPrintable(station.errors()));
    QVERIFY2(station.errors().contains(Dev("mod3") + ": --on-result: no end within 10 s: killed"),
             qPrintable(station.errors()));
    // Killed with everything it started: its group.
    QFile grandchild(work_->filePath("grandchild.pid"));
    QVERIFY(grandchild.open(QIODevice::ReadOnly));
    const pid_t left = pid_t(grandchild.readAll().trimmed().toLongLong());
    QVERIFY(left > 0);
    // Gone, or a zombie nobody has reaped yet: no longer running either way.
    const auto running = [left] {
        QFile stat(QString("/proc/%1/stat").arg(left));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
    };
    QVERIFY(QTest::qWaitFor([&] { return !running(); }, kWaitMs));

    QFile got(work_->filePath("got.json"));
    QVERIFY(got.open(QIODevice::ReadOnly));
    QJsonObject told = QJsonDocument::fromJson(got.readAll()).object();
    QVERIFY(told.contains("local_id"));
    QJsonObject stored;
    for (const QJsonObject& record : Records()) {
        if (record["port"].toString() == Dev("mod1")) stored = record;
    }
    stored.remove("format_version");
    // Told as the station's journal keeps it, before the shared database has it.
    QVERIFY(told["forwarded_at"].isNull());
    QVERIFY(!stored["forwarded_at"].isNull());
    told.remove("forwarded_at");
    stored.remove("forwarded_at");
    QCOMPARE(told, stored);
}

// The station's PostgreSQL backend stops answering (paused): a stop waits a few seconds for the
// database and the tool says it leaves without it; a second signal ends the wait at once, with an
// interrupted station's status. (The module passing and the records forwarded later are the engine's.)
void StationTest::pausedDatabaseHoldsNoModuleBackNorTheStop() {
    QString problem;
    bool notInstalled = false;
    PostgresCluster* cluster = PostgresCluster::Shared(problem, notInstalled);
    if (notInstalled) QSKIP(qPrintable(problem));
    QVERIFY2(cluster, qPrintable(problem));
    const QString db = cluster->CreateDatabase(problem);
    QVERIFY2(!db.isEmpty(), qPrintable(problem));
    const QString application = "qv880-paused-station";

    QStringList arguments = StationArguments();
    arguments[arguments.indexOf("--db") + 1] = db + "?application_name=" + application;
    for (const bool secondSignal : {false, true}) {
        modules_.clear();  // the module of the last round is unplugged
        StationProcess station(work_->path(), arguments);
        QVERIFY(station.WaitForMessage("waiting for modules at"));
        const std::vector<qint64> backends = cluster->Backends(application, problem);
        QCOMPARE(backends.size(), 1u);
        QVERIFY(PostgresCluster::Pause(backends[0]));
        struct ResumeAtEnd {
            qint64 pid;
            ~ResumeAtEnd() { PostgresCluster::Resume(pid); }
        } resume{backends[0]};

        const QString name = secondSignal ? "mod2" : "mod1";
        QVERIFY(Plug(name));
        QCOMPARE(station.WaitForResults(1).size(), 1u);
        station.Signal(SIGTERM);
        if (secondSignal) {
            QVERIFY(station.WaitForMessage("stopping"));
            station.Signal(SIGTERM);
            QCOMPARE(station.WaitExit(), 130);
        } else {
            QCOMPARE(station.WaitExit(), 0);
        }
        // Its call to the paused server is cut at the deadline: the thread has ended by then or is left to.
        QVERIFY2(station.errors().contains("leaving without waiting for it") ||
                     station.errors().contains("not yet in the shared database"),
                 qPrintable(station.errors()));
    }
}

void StationTest::scanFindsTheModulesOnEveryPortAtOnce() {
    // Pinned in the settings file, as an operator names a port the machine does not list.
    QVERIFY(Plug("mod1"));
    SimProcess* silent2 = Plug("mod2", {"--silent"});
    SimProcess* silent3 = Plug("mod3", {"--silent"});
    QVERIFY(silent2 && silent3);
    QFile ini(work_->filePath("IDCode.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[Ports]\r\nCOM1=%1\r\nCOM2=%2\r\nCOM3=%3\r\n")
                  .arg(Dev("mod1"), Dev("mod2"), Dev("mod3"))
                  .toUtf8());
    ini.close();

    const auto [status, out] = RunTool({"scan", "--json"});
    QCOMPARE(status, 0);
    std::map<QString, QJsonObject> byPort;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        byPort[object["device"].toString()] = object;
    }
    for (const char* name : {"mod1", "mod2", "mod3"}) QVERIFY2(byPort.count(Dev(name)), qPrintable(out));
    const QJsonObject module = byPort[Dev("mod1")];
    QCOMPARE(module["format_version"].toInt(), 2);
    QCOMPARE(module["com"].toString(), QString("COM1"));
    QCOMPARE(module["pinned"].toBool(), true);
    QCOMPARE(module["answers"].toBool(), true);
    QCOMPARE(module["read_back"].toObject()["local_id"].toInteger(), 12345);
    QCOMPARE(module["read_back"].toObject()["band"].toString(), QString("433M"));
    for (const QString& silent : {Dev("mod2"), Dev("mod3")}) {
        QCOMPARE(byPort[silent]["answers"].toBool(), false);
        QCOMPARE(byPort[silent]["result"].toString(), QString("no-reply"));
        QCOMPARE(byPort[silent]["messages"].toArray()[0].toObject()["code"].toString(), QString("no_reply"));
        QVERIFY(byPort[silent]["read_back"].isNull());
    }
    // Asked at once: each silent port had its request before the other's reply limit ran out.
    const std::vector<SimLogLine> log2 = silent2->Log();
    const std::vector<SimLogLine> log3 = silent3->Log();
    QVERIFY(!log2.empty() && !log3.empty());
    QVERIFY(std::abs(log2.front().seconds - log3.front().seconds) < 1.5);

    const auto [tableStatus, table] = RunTool({"scan"});
    QCOMPARE(tableStatus, 0);
    QVERIFY2(
        table.contains(QRegularExpression("COM1 +" + QRegularExpression::escape(Dev("mod1")) +
                                          " +band 433M, freq 434.0, id 12345, target 0, rf-rate 10 kbps")),
        qPrintable(table));
    QVERIFY2(
        table.contains(QRegularExpression("COM2 +" + QRegularExpression::escape(Dev("mod2")) + " +no reply")),
        qPrintable(table));
}

void StationTest::scanStatusSaysWhatAnswered_data() {
    QTest::addColumn<QList<QStringList>>("modules");  // the options of each pinned simulator
    QTest::addColumn<int>("status");
    QTest::newRow("one good among silent and bad")
        << QList<QStringList>{{"--silent"}, {"--bad-checksum"}, {}} << 0;
    QTest::newRow("all silent") << QList<QStringList>{{"--silent"}, {"--silent"}} << 2;
    QTest::newRow("bad among silent") << QList<QStringList>{{"--silent"}, {"--bad-head"}} << 4;
    QTest::newRow("a pin to nothing, a bad one") << QList<QStringList>{{"missing"}, {"--bad-checksum"}} << 5;
    QTest::newRow("nothing pinned") << QList<QStringList>{} << 2;
}

// Only pinned simulators (and whatever USB adapters the machine has, which would make a status of
// nothing found meaningless: the rows that need none skip there).
void StationTest::scanStatusSaysWhatAnswered() {
    QFETCH(QList<QStringList>, modules);
    QFETCH(int, status);
    const auto [portsStatus, ports] = RunTool({"ports", "--json"});
    QCOMPARE(portsStatus, 0);
    if (status != 0 && (ports.contains("/dev/ttyUSB") || ports.contains("/dev/ttyACM")))
        QSKIP("a USB serial adapter is attached, and a module may answer there");
    QString pins = "[Ports]\r\n";
    for (int i = 0; i < modules.size(); ++i) {
        const QString name = QString("mod%1").arg(i + 1);
        if (modules[i] != QStringList{"missing"}) QVERIFY(Plug(name, modules[i], false));
        pins += QString("COM%1=%2\r\n").arg(i + 1).arg(Dev(name));
    }
    for (const auto& module : modules_) QVERIFY(module->WaitReady());
    QFile ini(work_->filePath("IDCode.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(pins.toUtf8());
    ini.close();

    QString errors;
    const auto [scanStatus, out] = RunTool({"scan", "--json"}, &errors);
    QCOMPARE(scanStatus, status);
    // One object a port; with no port to ask, an empty array rather than nothing to parse.
    if (modules.isEmpty()) {
        QCOMPARE(out, QString("[]\n"));
        QVERIFY2(errors.contains("scan --all asks every serial port"), qPrintable(errors));
    } else {
        QCOMPARE(out.count('\n'), modules.size());
    }
    // The table says what each port answered in English, a module's bad reply included.
    const auto [tableStatus, table] = RunTool({"scan"});
    QCOMPARE(tableStatus, status);
    QCOMPARE(table.count('\n'), modules.size() + 1);
    for (const QChar c : table) QVERIFY2(c.unicode() < 0x80, qPrintable(table));
}

// The machine's serial ports that are neither USB adapters nor pinned (a UART with a console on it)
// hear nothing from a scan unless it is told --all.
void StationTest::scanLeavesTheMachinesOwnPortsAloneUnlessAll() {
    QVERIFY(Plug("mod1"));
    QFile ini(work_->filePath("IDCode.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[Ports]\r\nCOM7=%1\r\n").arg(Dev("mod1")).toUtf8());
    ini.close();
    const auto [portsStatus, ports] = RunTool({"ports", "--json"});
    QCOMPARE(portsStatus, 0);
    QStringList others;  // what --all asks besides
    for (const QJsonValue port : QJsonDocument::fromJson(ports.toUtf8()).object()["ports"].toArray()) {
        const QString device = port.toObject()["device"].toString();
        if (!port.toObject()["pinned"].toBool() && !device.contains(QRegularExpression("/tty(USB|ACM)\\d+$")))
            others << device;
    }

    auto scanned = [this](const QStringList& arguments) {
        const auto [status, out] = RunTool(arguments);
        QStringList devices;
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
            devices << QJsonDocument::fromJson(line.toUtf8()).object()["device"].toString();
        return std::make_pair(status, devices);
    };
    const auto [status, byDefault] = scanned({"scan", "--json"});
    QCOMPARE(status, 0);
    QVERIFY2(byDefault.contains(Dev("mod1")), qPrintable(byDefault.join(' ')));
    for (const QString& other : others) QVERIFY2(!byDefault.contains(other), qPrintable(other));

    if (others.isEmpty()) QSKIP("the machine lists no serial port of its own to leave alone");
    const auto [allStatus, all] = scanned({"scan", "--all", "--json"});
    QCOMPARE(allStatus, 0);
    for (const QString& device : others + QStringList{Dev("mod1")})
        QVERIFY2(all.contains(device), qPrintable(device));
}

void StationTest::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no range") << QStringList{"station"} << "--id-range";
    QTest::newRow("not a range") << QStringList{"station", "--id-range", "5-1"} << "ends before it starts";
    QTest::newRow("range past 16 bits") << QStringList{"station", "--id-range", "1-65536"} << "65535";
    QTest::newRow("an ID given") << QStringList{"station", "--id-range", "1-9", "--id", "3"}
                                 << "takes no --local-id";
    QTest::newRow("a port given") << QStringList{"station", "/dev/ttyUSB0", "--id-range", "1-9"}
                                  << "no ports";
    QTest::newRow("wildcard folder") << QStringList{"station", "--id-range", "1-9", "--watch", "/dev/*/x"}
                                     << "file name only";
    QTest::newRow("unclosed bracket")
        << QStringList{"station", "--id-range", "1-9", "--watch", "/dev/tty["} << "is not a pattern";
    QTest::newRow("a folder to watch")
        << QStringList{"station", "--id-range", "1-9", "--watch", "/dev"} << "is a folder";
    QTest::newRow("bad limit") << QStringList{"station", "--id-range", "1-9", "--limit", "0"} << "--limit";
    QTest::newRow("bad database") << QStringList{"station", "--id-range", "1-9", "--db", "mysql://x/y"}
                                  << "--db";
    QTest::newRow("two formats") << QStringList{"records", "--csv", "--json"} << "not both";
    QTest::newRow("program with arguments")
        << QStringList{"station", "--id-range", "1-9", "--on-result", "logger -t qv880"}
        << "takes no arguments; put the command and its arguments in a script";
    QTest::newRow("no such program") << QStringList{"station", "--id-range", "1-9", "--on-result",
                                                    "/nonexistent/x"}
                                     << "no such program";
    QTest::newRow("not executable") << QStringList{"station", "--id-range", "1-9", "--on-result",
                                                   "/etc/passwd"}
                                    << "not executable";
}

void StationTest::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const ProgramResult run = RunProgram(QV880_CLI, arguments, {work_->path()}, kWaitMs);
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!QFile::exists(work_->filePath("station.db")));  // nothing made on a usage error
}

// A name with bytes that are not UTF-8 would be stored folded, two stations as one: refused. One
// that is UTF-8 but holds a terminal's controls is kept, and printed escaped.
void StationTest::stationNameIsUtf8AndPrintedSafely() {
    QProcess refused;
    refused.setWorkingDirectory(work_->path());
    refused.start(
        "/bin/sh",
        {"-c", "exec \"$0\" station --id-range 1-9 --station \"$(printf 'bad\\377\\376')\"", QV880_CLI});
    QVERIFY(refused.waitForFinished(kWaitMs));
    QCOMPARE(refused.exitCode(), 64);
    const QString why = QString::fromUtf8(refused.readAllStandardError());
    QVERIFY2(why.contains("--station \"bad\\xff\\xfe\": the name is not valid UTF-8"), qPrintable(why));
    QVERIFY(!QFile::exists(work_->filePath("station.db")));

    QVERIFY(Plug("mod1"));
    QProcess kept;
    kept.setWorkingDirectory(work_->path());
    kept.start("/bin/sh",
               {"-c",
                QString("exec \"$0\" station --id-range 1-9 --limit 1 --db sqlite:station.db --watch '%1' "
                        "--station \"$(printf 'line\\033[2J')\"")
                    .arg(Dev("mod*")),
                QV880_CLI});
    QVERIFY(kept.waitForFinished(kWaitMs));
    QCOMPARE(kept.exitCode(), 0);
    const QString banner = QString::fromUtf8(kept.readAllStandardError());
    QVERIFY2(banner.contains("qv880: station line\\x1b[2J, IDs") && !banner.contains('\x1b'),
             qPrintable(banner));
    QCOMPARE(Records().value(0)["station"].toString(), QString("line\x1b[2J"));
}

// Qt cannot name a device link whose name is not UTF-8, so the station cannot open it: it says so,
// the name escaped, instead of passing it over in silence.
void StationTest::deviceNameThatIsNotUtf8IsToldOf() {
    QVERIFY(Plug("other"));
    const QByteArray odd = QFile::encodeName(work_->filePath("dev")) + "/mod\xff";
    QCOMPARE(::symlink(QFile::encodeName(Dev("other")).constData(), odd.constData()), 0);
    const auto removeOdd = qScopeGuard([&] { ::unlink(odd.constData()); });  // Qt cannot see it to remove it
    StationProcess station(work_->path(), StationArguments());
    QVERIFY2(station.WaitForMessage("not configured: the name is not valid UTF-8"),
             qPrintable(station.errors()));
    QVERIFY(station.errors().contains(Dev("mod") + "\\xff: "));
    station.Signal(SIGTERM);
    QCOMPARE(station.WaitExit(), 0);
}

// Without --db, stations started from two folders share one database, and the banner names it by
// its absolute path; `records` reads the same one. Here the user's folder, in the test's own.
void StationTest::defaultDatabaseIsOneFileShownByItsPath() {
    if (QFileInfo(QStringLiteral("/var/lib/qv880")).isWritable())
        QSKIP("the machine's folder for the station database is writable here; the test would write in it");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", work_->filePath("data"));
    const QString expected = work_->filePath("data/qv880/station.db");
    for (const QString folder : {"one", "two"}) {
        QVERIFY(QDir(work_->path()).mkdir(folder));
        Plug(folder);
        StationProcess station(work_->filePath(folder),
                               {"--watch", Dev(folder), "--id-range", "1000-1099", "--limit", "1"},
                               environment);
        QCOMPARE(station.WaitExit(), 0);
        QVERIFY2(station.errors().contains("IDs 1000-1099 (" + QString(folder == "one" ? "100" : "99") +
                                           " left) in sqlite:" + expected + "; journal "),
                 qPrintable(station.errors()));
    }
    QVERIFY(!QFileInfo::exists(work_->filePath("one/station.db")));
    const ProgramResult records =
        RunProgram(QV880_CLI, {"records", "--json"}, {work_->path(), environment}, kWaitMs);
    QCOMPARE(records.exitCode, 0);
    QCOMPARE(records.JsonLines().size(), 2);
    QCOMPARE(records.JsonLines()[1]["local_id"].toInteger(), 1001);
}

// Two stations that watch one path both open every module there, and one records a false port
// error: the second is warned before it starts, and a second of the same name is refused. (Which
// stations are named, a killed one's or a stale one's not, is the engine's rule.)
void StationTest::stationIsWarnedOfALiveOneWatchingTheSamePaths() {
    const QString db = "sqlite:" + work_->filePath("station.db");
    const auto start = [&](const QString& name, const QString& pattern) {
        auto station = std::make_unique<StationProcess>(
            work_->path(),
            QStringList{"--watch", pattern, "--id-range", "1-99", "--db", db, "--station", name} + kProfile);
        return station->WaitForMessage("waiting for modules at") ? std::move(station) : nullptr;
    };
    const auto warning = [](const QString& name, qint64 pid, const QString& pattern) {
        return QString(
                   "qv880: warning: station %1 (pid %2) on this host also watches %3; a module both open "
                   "fails on one of them as a busy port\nqv880: waiting for modules at ")
            .arg(name)
            .arg(pid)
            .arg(pattern);
    };
    auto first = start("bench-1", Dev("mod*"));
    QVERIFY(first);
    QVERIFY2(!first->errors().contains("warning"), qPrintable(first->errors()));
    // A second station of the same name on this host (two left at the host's name, say) would take
    // the first's journal for a dead one's: it is refused, and told which process has the name.
    StationProcess twin(work_->path(), QStringList{"--watch", Dev("mod7"), "--id-range", "1-99", "--db", db,
                                                   "--station", "bench-1"} +
                                           kProfile);
    QCOMPARE(twin.WaitExit(), 64);
    QVERIFY2(twin.errors().contains(
                 QString("station bench-1 already runs on this host (process %1)").arg(first->pid())),
             qPrintable(twin.errors()));
    auto second = start("bench-2", Dev("mod1"));
    QVERIFY(second);
    QVERIFY2(second->errors().contains(warning("bench-1", first->pid(), Dev("mod*"))),
             qPrintable(second->errors()));
    second->Signal(SIGTERM);
    QCOMPARE(second->WaitExit(), 0);

    // The same in the started event of --json.
    ChildProgram json(QV880_CLI,
                      QStringList{"station", "--json", "--watch", Dev("mod9"), "--id-range", "1-99", "--db",
                                  db, "--station", "bench-5"} +
                          kProfile,
                      {work_->path()});
    QJsonObject started;
    json.onOutputLine = [&started](const QString& line) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        if (event["event"].toString() == "started") started = event;
    };
    QVERIFY(json.WaitUntil([&started] { return !started.isEmpty(); }));
    const QJsonArray overlapping = started["overlapping"].toArray();
    QCOMPARE(overlapping.size(), 1);
    QCOMPARE(overlapping[0]["station"].toString(), QString("bench-1"));
    QCOMPARE(overlapping[0]["pid"].toInteger(), first->pid());
    QCOMPARE(overlapping[0]["patterns"].toArray(), QJsonArray({Dev("mod*")}));
    json.Signal(SIGTERM);
    QCOMPARE(json.Finish().exitCode, 0);
    first->Signal(SIGTERM);
    QCOMPARE(first->WaitExit(), 0);
}

// On a terminal the station draws one status line under its results, rewritten in place: the tally
// and the ports in hand with their steps; every result and message takes the line's place and it
// comes back after; the summary has the last word.
void StationTest::terminalShowsThePortsInHandOnOneStatusLine() {
    QVERIFY(PlugTogether({"mod1", "mod2"}).size() == 2);
    std::vector<std::string> arguments = {QV880_CLI, "station"};
    for (const QString& argument : StationArguments() + QStringList{"--limit", "2"})
        arguments.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string folder = work_->path().toStdString();
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    QByteArray shown;
    QDeadlineTimer deadline(kWaitMs);
    for (;;) {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, int(std::max<qint64>(deadline.remainingTime(), 0))) <= 0) break;
        char buffer[4096];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the station has ended
        shown.append(buffer, got);
    }
    close(terminal);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, shown.constData());

    const QByteArray redraw = "\r\033[K";
    QVERIFY2(shown.contains(redraw + "passed 0  failed 0  skipped 0"), shown.constData());
    QVERIFY2(QRegularExpression("\\|  mod[12] (opening|reading|waiting for ID|writing|verifying|recording)")
                 .match(QString::fromUtf8(shown))
                 .hasMatch(),
             shown.constData());
    // A result never shares its line with the status line, and nothing is drawn after the summary.
    QVERIFY2(shown.contains(redraw + "PASS " + Dev("mod1").toUtf8()), shown.constData());
    QVERIFY2(shown.contains(redraw + "PASS " + Dev("mod2").toUtf8()), shown.constData());
    const qsizetype summary = shown.lastIndexOf("passed 2, failed 0, skipped 0");
    QVERIFY2(summary > 0 && shown.mid(summary - redraw.size(), redraw.size()) == redraw, shown.constData());
    QVERIFY2(!shown.mid(summary).contains(redraw), shown.constData());
}

QTEST_GUILESS_MAIN(StationTest)
#include "station_test.moc"
