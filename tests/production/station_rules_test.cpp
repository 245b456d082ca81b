// The station's rules, on the engine itself: which modules it configures, skips or leaves, which ID
// each gets, what it records, and when and why it stops, told by its events and the database rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "station/database_url.h"
#include "tests/production/station_engine_fixture.h"
#include "tests/support/postgres_cluster.h"

namespace {

using namespace engine_test;

// A bench and an engine on it, started; the log of all it tells.
class StationRules : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bench_.valid()); }

    StationSettings Settings(int limit = 0, IdRange range = {1000, 1099}) const {
        return engine_test::Settings(bench_.folder().path(), limit, range);
    }
    void Start(const StationSettings& settings, const SettingsChoice& profile = Profile()) {
        engine_ = std::make_unique<StationEngine>(settings, profile);
        log_ = std::make_unique<EventLog>(*engine_);
        engine_->Start();
    }
    bool WaitFinished(std::size_t modules) {
        return QTest::qWaitFor([&] { return log_->finished.size() >= modules; }, kWaitMs);
    }
    bool WaitEnd() {
        return QTest::qWaitFor([&] { return log_->end.has_value(); }, kWaitMs);
    }
    // Stops the station once, and waits for its end.
    bool StopAndWait() {
        engine_->Stop();
        return WaitEnd();
    }
    // Waits until the module at `name` is sent its read request.
    bool Reading(const QString& name) {
        const QString port = bench_.Path(name);
        return QTest::qWaitFor([&] { return log_->steps[port].size() >= 2; }, kWaitMs);
    }
    const ShiftSummary& Summary() const { return log_->summaries.at(0); }

    EngineBench bench_;
    std::unique_ptr<StationEngine> engine_;
    std::unique_ptr<EventLog> log_;
};

TEST_F(StationRules, ConfiguresModulesAsTheyComeAndGoEachWithAnIdOfItsOwn) {
    // Two modules are in when the station starts; three come at the same moment; two of those
    // are pulled and three more come, one of them at a path just freed.
    const std::vector<SimProcess*> first = bench_.PlugTogether({"mod1", "mod2"});
    ASSERT_EQ(first.size(), 2u);
    Start(Settings());
    ASSERT_TRUE(WaitFinished(2));
    const std::vector<SimProcess*> second = bench_.PlugTogether({"mod3", "mod4", "mod5"});
    ASSERT_EQ(second.size(), 3u);
    ASSERT_TRUE(WaitFinished(5));
    second[0]->Stop();
    second[1]->Stop();
    const std::vector<SimProcess*> third = bench_.PlugTogether({"mod3", "mod6", "mod7"});
    ASSERT_EQ(third.size(), 3u);
    ASSERT_TRUE(WaitFinished(8));
    SimProcess* last = bench_.Plug("mod8");
    ASSERT_TRUE(last);
    ASSERT_TRUE(WaitFinished(9));
    ASSERT_TRUE(StopAndWait());

    // Every module passed with its own ID of the range, and holds it.
    ASSERT_EQ(log_->finished.size(), 9u);
    std::set<qint64> ids;
    for (const ModuleEnd& end : log_->finished) {
        EXPECT_EQ(end.verdict, ModuleVerdict::kPass) << end.path.toStdString();
        EXPECT_TRUE(end.recorded);
        ASSERT_TRUE(end.id);
        ids.insert(*end.id);
    }
    EXPECT_EQ(ids, (std::set<qint64>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008}));
    for (SimProcess* sim : {first[0], first[1], second[2], third[0], third[1], third[2], last}) {
        const QString port = QString::fromStdString(sim->link());
        EXPECT_EQ(StoredId(*sim), *log_->ends.at(port).id) << sim->link();  // mod3: the later module
    }
    EXPECT_EQ(Summary().passed, 9);
    EXPECT_EQ(Summary().failed + Summary().skipped, 0);
    EXPECT_EQ(Summary().usage.usedHere, 9);
    EXPECT_EQ(Summary().usage.leftInRange, 91);
    EXPECT_EQ(log_->end->results, std::set<JobResult>{JobResult::kVerified});
    EXPECT_FALSE(log_->end->interrupted);

    // One record per module, under this station's name.
    const std::vector<RecordRow> records = bench_.Records();
    ASSERT_EQ(records.size(), 9u);
    for (const RecordRow& record : records) {
        EXPECT_EQ(record.result, "pass");
        EXPECT_EQ(record.station, "engine-1");
        EXPECT_TRUE(record.id && ids.count(*record.id));
        EXPECT_TRUE(record.port.startsWith(bench_.Path("mod"))) << record.port.toStdString();
        EXPECT_FALSE(record.serialNumber);  // a pseudo-terminal has none
    }
}

// The module that passed here is skipped wherever it comes back; one that holds its ID but not the
// profile is configured again, with a new ID.
TEST_F(StationRules, PassedModulePluggedAgainIsSkipped) {
    ASSERT_TRUE(bench_.Plug("mod1"));
    Start(Settings());
    ASSERT_TRUE(WaitFinished(1));
    EXPECT_EQ(log_->finished[0].verdict, ModuleVerdict::kPass);
    EXPECT_EQ(log_->finished[0].id, 1000);

    // The same module, unplugged and plugged in where the system now puts it.
    ASSERT_TRUE(QFile::rename(bench_.Path("mod1"), bench_.Path("mod1b")));
    ASSERT_TRUE(WaitFinished(2));
    const ModuleEnd skipped = log_->finished[1];
    EXPECT_EQ(skipped.path, bench_.Path("mod1b"));
    EXPECT_EQ(skipped.verdict, ModuleVerdict::kSkip);
    EXPECT_EQ(skipped.id, 1000);
    EXPECT_TRUE(skipped.recorded);

    ASSERT_TRUE(bench_.Plug("mod2", {"--ignore", "power=3"}));
    ASSERT_TRUE(WaitFinished(3));
    const ModuleEnd differs = log_->finished[2];
    EXPECT_EQ(differs.verdict, ModuleVerdict::kFail);
    EXPECT_EQ(differs.result, JobResult::kDiffers);
    EXPECT_EQ(differs.id, 1001);
    EXPECT_EQ(differs.differing, std::vector<Field>{Field::kPower});
    ASSERT_TRUE(StopAndWait());

    EXPECT_EQ(Summary().passed, 1);
    EXPECT_EQ(Summary().failed, 1);
    EXPECT_EQ(Summary().skipped, 1);
    EXPECT_EQ(Summary().usage.usedHere, 2);
    EXPECT_EQ(Summary().usage.leftInRange, 98);
    EXPECT_EQ(log_->end->results, (std::set<JobResult>{JobResult::kVerified, JobResult::kDiffers}));
    const std::vector<RecordRow> records = bench_.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].result, "skipped");
    EXPECT_EQ(records[1].id, 1000);
    EXPECT_EQ(records[2].result, "differs");
    EXPECT_EQ(records[2].id, 1001);
    EXPECT_TRUE(records[2].differing.contains("power")) << records[2].differing.toStdString();
}

// A module that answers wrongly and one that does not answer: each end and record keeps why, and
// the first the bytes that came.
TEST_F(StationRules, FailedModuleKeepsWhyItFailed) {
    ASSERT_TRUE(bench_.Plug("mod1", {"--bad-checksum"}));
    ASSERT_TRUE(bench_.Plug("mod2", {"--silent"}));
    Start(Settings(2));
    ASSERT_TRUE(WaitEnd());

    struct Case {
        QString port;
        JobResult result;
        const char* resultWord;
        const char* code;
        bool bytesCame;
    };
    const Case cases[] = {
        {bench_.Path("mod1"), JobResult::kBadResponse, "bad-response", "bad_checksum", true},
        {bench_.Path("mod2"), JobResult::kNoReply, "no-reply", "no_reply", false},
    };
    const std::vector<RecordRow> records = bench_.Records();
    ASSERT_EQ(records.size(), 2u);
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.code);
        ASSERT_EQ(log_->ends.count(expected.port), 1u);
        const ModuleEnd& end = log_->ends.at(expected.port);
        EXPECT_EQ(end.verdict, ModuleVerdict::kFail);
        EXPECT_EQ(end.result, expected.result);
        EXPECT_FALSE(end.id);  // no ID is given before the module answered well
        EXPECT_TRUE(end.recorded);
        ASSERT_FALSE(end.messages.empty());
        EXPECT_EQ(end.messages[0].code, expected.code);
        EXPECT_FALSE(end.messages[0].text.empty());
        EXPECT_EQ(!end.received.empty(), expected.bytesCame);
        if (expected.bytesCame) {
            EXPECT_EQ(end.received.size(), 13u);
            EXPECT_EQ(end.received[0], 0xC9);
        }
        const auto record = std::find_if(records.begin(), records.end(),
                                         [&](const RecordRow& r) { return r.port == expected.port; });
        ASSERT_NE(record, records.end());
        EXPECT_EQ(record->result, expected.resultWord);
        EXPECT_EQ(record->messageCode, expected.code);
        if (expected.bytesCame) {
            EXPECT_TRUE(QRegularExpression("^c9( [0-9a-f]{2}){12}$").match(record->received).hasMatch())
                << record->received.toStdString();
        } else {
            EXPECT_TRUE(record->received.isEmpty());
        }
    }
    EXPECT_EQ(log_->end->results, (std::set<JobResult>{JobResult::kBadResponse, JobResult::kNoReply}));
}

// 915 MHz is outside the band the first module is in: the write is refused before anything is sent,
// so its ID is free again and the next module gets it.
TEST_F(StationRules, IdOfAFrameNeverSentGoesBack) {
    SettingsChoice profile;
    profile.SetFrequency("915.0");
    ASSERT_TRUE(bench_.Plug("mod1"));
    Start(Settings(), profile);
    ASSERT_TRUE(WaitFinished(1));
    EXPECT_EQ(log_->finished[0].verdict, ModuleVerdict::kFail);
    EXPECT_EQ(log_->finished[0].result, JobResult::kRefused);
    EXPECT_FALSE(log_->finished[0].id);
    ASSERT_TRUE(bench_.Plug("mod2", {"--ignore", "band=3"}));  // 915M
    ASSERT_TRUE(WaitFinished(2));
    EXPECT_EQ(log_->finished[1].verdict, ModuleVerdict::kPass);
    EXPECT_EQ(log_->finished[1].id, 1000);
    ASSERT_TRUE(StopAndWait());
    EXPECT_EQ(Summary().usage.usedHere, 1);
    EXPECT_EQ(log_->end->results, (std::set<JobResult>{JobResult::kRefused, JobResult::kVerified}));
}

// Two IDs for three modules: two pass, the third is never touched and named, and the station stops
// by itself; started again on the used-up range, it watches for nothing.
TEST_F(StationRules, StopsWhenTheRangeIsUsedUpTouchingNoFurtherModule) {
    const std::vector<SimProcess*> sims = bench_.PlugTogether({"mod1", "mod2", "mod3"});
    ASSERT_EQ(sims.size(), 3u);
    Start(Settings(0, {1000, 1001}));
    ASSERT_TRUE(WaitEnd());

    ASSERT_EQ(log_->finished.size(), 2u);
    EXPECT_EQ(log_->With(ModuleVerdict::kPass).size(), 2u);
    // The third waited for an ID either might have left, and never had a module end.
    ASSERT_EQ(Summary().notConfigured.size(), 1);
    const QString untouched = Summary().notConfigured[0];
    EXPECT_EQ(log_->ends.count(untouched), 0u);
    ASSERT_FALSE(log_->stoppings.empty());
    EXPECT_EQ(log_->stoppings.back().reason, StopReason::kRangeUsedUp);
    EXPECT_TRUE(log_->end->rangeUsedUp);
    EXPECT_FALSE(log_->end->interrupted);
    // Exactly one module heard nothing at all, the one named.
    for (SimProcess* sim : sims) {
        const bool named = QString::fromStdString(sim->link()) == untouched;
        EXPECT_EQ(sim->ReceivedChunks().empty(), named) << sim->link();
    }
    EXPECT_EQ(bench_.Records().size(), 2u);

    std::vector<std::size_t> heard;
    for (SimProcess* sim : sims) heard.push_back(sim->ReceivedChunks().size());
    Start(Settings(0, {1000, 1001}));
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(log_->starts.size(), 1u);
    EXPECT_EQ(log_->starts[0].idsLeft, 0);
    EXPECT_FALSE(log_->starts[0].watching);
    EXPECT_TRUE(log_->finished.empty());
    EXPECT_TRUE(log_->end->rangeUsedUp);
    for (std::size_t i = 0; i < sims.size(); ++i) EXPECT_EQ(sims[i]->ReceivedChunks().size(), heard[i]);
}

// One ID left, claimed by a module that never answers: the other module waits for it, and gets it
// once the silent one is done without.
TEST_F(StationRules, ModuleWaitsForAnIdThatModulesInHandMayLeave) {
    ASSERT_TRUE(bench_.Plug("mod1", {"--silent"}));
    ASSERT_TRUE(bench_.Plug("mod2"));
    Start(Settings(0, {5, 5}));
    ASSERT_TRUE(WaitEnd());

    ASSERT_EQ(log_->finished.size(), 2u);
    EXPECT_EQ(log_->finished[0].path, bench_.Path("mod1"));
    EXPECT_EQ(log_->finished[0].result, JobResult::kNoReply);
    EXPECT_FALSE(log_->finished[0].id);
    EXPECT_EQ(log_->finished[1].path, bench_.Path("mod2"));
    EXPECT_EQ(log_->finished[1].verdict, ModuleVerdict::kPass);
    EXPECT_EQ(log_->finished[1].id, 5);
    ASSERT_EQ(log_->queued.size(), 1u) << "told once, however often its turn is looked at";
    EXPECT_EQ(log_->queued[0].path, bench_.Path("mod2"));
    EXPECT_EQ(log_->queued[0].reason, QueueReason::kForId);
    EXPECT_TRUE(Summary().notConfigured.isEmpty());
    EXPECT_EQ(Summary().usage.usedHere, 1);
    EXPECT_EQ(Summary().usage.leftInRange, 0);
    EXPECT_EQ(log_->end->results, (std::set<JobResult>{JobResult::kNoReply, JobResult::kVerified}));
}

// The module's path goes while it is being configured, and the same device comes back under another
// name: that name waits for the first to be done, and its module is then found configured.
TEST_F(StationRules, NewNameOfADeviceStillInHandIsTakenAfterIt) {
    SimProcess* slow = bench_.Plug("mod1", {"--delay", "300"});
    ASSERT_TRUE(slow);
    Start(Settings());
    ASSERT_TRUE(Reading("mod1"));
    ASSERT_TRUE(QFile::rename(bench_.Path("mod1"), bench_.Path("mod2")));
    ASSERT_TRUE(WaitFinished(2));
    ASSERT_TRUE(StopAndWait());

    EXPECT_EQ(log_->finished[0].path, bench_.Path("mod1"));
    EXPECT_EQ(log_->finished[0].verdict, ModuleVerdict::kPass);
    EXPECT_EQ(log_->finished[1].path, bench_.Path("mod2"));
    EXPECT_EQ(log_->finished[1].verdict, ModuleVerdict::kSkip);
    EXPECT_EQ(log_->finished[1].id, log_->finished[0].id);
    ASSERT_EQ(log_->queued.size(), 1u);
    EXPECT_EQ(log_->queued[0].path, bench_.Path("mod2"));
    EXPECT_EQ(log_->queued[0].reason, QueueReason::kForPort);
}

// Told to stop (by the limit, or from outside) while a slow module is in hand: that module is
// finished first, and one that comes after is never touched, only named.
class StationStops : public StationRules, public testing::WithParamInterface<bool> {};

TEST_P(StationStops, AfterTheModulesInHand) {
    const bool byLimit = GetParam();
    SimProcess* slow = bench_.Plug("mod1", {"--delay", "300"});
    ASSERT_TRUE(slow);
    Start(Settings(byLimit ? 1 : 0));
    ASSERT_TRUE(Reading("mod1"));
    if (!byLimit) engine_->Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log_->stoppings.empty(); }, kWaitMs));
    EXPECT_EQ(log_->stoppings[0].reason, byLimit ? StopReason::kLimitReached : StopReason::kAsked);
    EXPECT_EQ(log_->stoppings[0].inHand, 1);
    SimProcess* late = bench_.Plug("mod2");  // too late: it must not be touched
    ASSERT_TRUE(late);
    ASSERT_TRUE(WaitEnd());

    ASSERT_EQ(log_->finished.size(), 1u);
    EXPECT_EQ(log_->finished[0].verdict, ModuleVerdict::kPass);
    EXPECT_TRUE(late->ReceivedChunks().empty());
    EXPECT_EQ(Summary().passed, 1);
    EXPECT_EQ(Summary().notConfigured, QStringList{bench_.Path("mod2")});
    EXPECT_EQ(log_->stoppings.size(), 1u);
    EXPECT_FALSE(log_->end->interrupted);
    EXPECT_EQ(log_->end->results, std::set<JobResult>{JobResult::kVerified});
}

INSTANTIATE_TEST_SUITE_P(LimitOrStop, StationStops, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Limit" : "Stop";
                         });

// A file that is no station's database, and one that cannot be opened: the station ends before it
// starts, says why, and leaves the file as it was and makes no folder.
TEST_F(StationRules, OnlyAStationDatabaseIsUsed) {
    const QString other = bench_.Path("notes.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "notes");
        db.setDatabaseName(other);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec("CREATE TABLE notes (text TEXT)"));
        db.close();
    }
    QSqlDatabase::removeDatabase("notes");
    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray otherBytes = bytes(other);

    struct Case {
        QString file;
        const char* says;  // in the reason; nullptr: any
    };
    for (const Case& unusable :
         {Case{other, "not a station database"}, Case{bench_.Path("missing/station.db"), nullptr}}) {
        SCOPED_TRACE(unusable.file.toStdString());
        StationSettings settings = Settings();
        settings.database.path = unusable.file;
        Start(settings);
        ASSERT_TRUE(WaitEnd());
        ASSERT_EQ(log_->openFailures.size(), 1u);
        if (unusable.says) {
            EXPECT_TRUE(log_->openFailures[0].contains(unusable.says));
        }
        EXPECT_EQ(log_->end->databaseUnopened, log_->openFailures[0]);
        EXPECT_TRUE(log_->starts.empty());
        EXPECT_TRUE(log_->summaries.empty());
    }
    EXPECT_EQ(bytes(other), otherBytes);
    EXPECT_EQ(QDir(bench_.Path("")).entryList({"notes.db*"}), QStringList{"notes.db"});
    EXPECT_FALSE(QFile::exists(bench_.Path("missing")));
}

// Another program holds the SQLite file's write lock (as a client left in a transaction would): the
// module passes from the lease and the journal all the same, the trouble is told once, and a stop
// leaves the record in the journal, which the next start of the station forwards.
TEST_F(StationRules, LockedDatabaseHoldsNoModuleBack) {
    Start(Settings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log_->starts.empty(); }, kWaitMs));
    const QString connection = "locker";
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase("QSQLITE", connection);
        locker.setDatabaseName(bench_.Path("station.db"));
        ASSERT_TRUE(locker.open());
        QSqlQuery lock(locker);
        ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE")) << lock.lastError().text().toStdString();

        ASSERT_TRUE(bench_.Plug("mod1"));
        ASSERT_TRUE(WaitFinished(1));
        EXPECT_EQ(log_->finished[0].verdict, ModuleVerdict::kPass);
        EXPECT_EQ(log_->finished[0].id, 1000);
        EXPECT_TRUE(log_->finished[0].recorded);
        const auto troubles = [&] {
            return std::count_if(log_->notices.begin(), log_->notices.end(), [](const StationNotice& n) {
                return n.kind == NoticeKind::kDatabaseTrouble && n.text.contains("database is locked");
            });
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return troubles() > 0; }, kWaitMs));
        ASSERT_TRUE(StopAndWait());
        EXPECT_EQ(troubles(), 1);
        EXPECT_EQ(log_->end->unforwarded, 1);
        EXPECT_FALSE(log_->end->interrupted || log_->end->databaseFailedModule);
        lock.exec("ROLLBACK");
    }
    QSqlDatabase::removeDatabase(connection);
    EXPECT_TRUE(bench_.Records().empty());

    bench_.UnplugAll();  // the next start only forwards
    Start(Settings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench_.Records().size() == 1; }, kWaitMs));
    ASSERT_TRUE(StopAndWait());
    EXPECT_EQ(log_->end->unforwarded, 0);
    const std::vector<RecordRow> records = bench_.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, 1000);
    EXPECT_EQ(records[0].result, "pass");
}

// A device link whose name is not UTF-8 cannot be opened by its name: it is told of, with the name
// as the system has it, and never configured.
TEST_F(StationRules, DeviceNameThatIsNotUtf8IsToldOfAndLeft) {
    ASSERT_TRUE(bench_.Plug("other"));
    const QByteArray odd = QFile::encodeName(bench_.Path("mod")) + "\xff";
    ASSERT_EQ(::symlink(QFile::encodeName(bench_.Path("other")).constData(), odd.constData()), 0);
    struct RemoveAtEnd {  // Qt cannot see it to remove it with the folder
        QByteArray path;
        ~RemoveAtEnd() { ::unlink(path.constData()); }
    } remove{odd};
    Start(Settings());
    const auto unusable = [&] {
        return std::find_if(log_->notices.begin(), log_->notices.end(),
                            [](const StationNotice& n) { return n.kind == NoticeKind::kUnusableName; });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return unusable() != log_->notices.end(); }, kWaitMs));
    EXPECT_TRUE(unusable()->pathBytes.endsWith(QByteArray("mod\xff")))
        << unusable()->pathBytes.toHex().data();
    ASSERT_TRUE(StopAndWait());
    EXPECT_TRUE(log_->finished.empty());
    EXPECT_TRUE(log_->end->results.empty());
}

// Two stations on one database, each with its own eight modules, all sixteen plugged at the same
// moment, both taking IDs from the same range: no ID is given twice.
class TwoStations : public StationRules, public testing::WithParamInterface<bool> {};

TEST_P(TwoStations, OnOneDatabaseNeverShareAnId) {
    const bool postgresql = GetParam();
    StationSettings one = Settings(8, {1, 100});
    std::function<std::vector<RecordRow>()> records = [&] { return bench_.Records(); };
    if (postgresql) {
        QString problem;
        bool notInstalled = false;
        PostgresCluster* cluster = PostgresCluster::Shared(problem, notInstalled);
        if (notInstalled) GTEST_SKIP() << problem.toStdString();
        ASSERT_TRUE(cluster) << problem.toStdString();
        const QString url = cluster->CreateDatabase(problem);
        ASSERT_FALSE(url.isEmpty()) << problem.toStdString();
        const std::optional<DatabaseUrl> database = ParseDatabaseUrl(url, problem);
        ASSERT_TRUE(database) << problem.toStdString();
        one.database = *database;
        records = [cluster, name = url.section('/', -1)] {
            std::vector<RecordRow> rows;
            QString problem;
            cluster->QueryDatabase(
                name, "SELECT station, local_id, result FROM records",
                [&](const QSqlQuery& q) {
                    RecordRow row;
                    row.station = q.value(0).toString();
                    row.id = q.value(1).toLongLong();
                    row.result = q.value(2).toString();
                    rows.push_back(row);
                },
                problem);
            return rows;
        };
    }
    one.name = "one";
    one.journal = bench_.Path("one.journal");
    StationSettings two = one;
    QString problem;
    ASSERT_TRUE(QDir(bench_.Path("")).mkdir("dev2"));
    two.patterns = {*ParseWatchPattern(bench_.Path("dev2/mod*"), problem)};
    two.name = "two";
    two.journal = bench_.Path("two.journal");

    StationEngine first(one, Profile());
    StationEngine second(two, Profile());
    EventLog firstLog(first);
    EventLog secondLog(second);
    first.Start();
    second.Start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return firstLog.starts.size() + secondLog.starts.size() == 2; }, kWaitMs));
    QStringList names;
    for (int n = 1; n <= 8; ++n) names << QString("mod%1").arg(n) << QString("dev2/mod%1").arg(n);
    ASSERT_EQ(bench_.PlugTogether(names).size(), 16u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstLog.end && secondLog.end; }, 2 * kWaitMs));

    std::set<qint64> ids;
    for (const EventLog* log : {&firstLog, &secondLog}) {
        ASSERT_EQ(log->finished.size(), 8u);
        for (const ModuleEnd& end : log->finished) {
            EXPECT_EQ(end.verdict, ModuleVerdict::kPass) << end.path.toStdString();
            ASSERT_TRUE(end.id);
            EXPECT_TRUE(ids.insert(*end.id).second) << "ID " << *end.id << " given twice";
        }
        EXPECT_EQ(log->end->results, std::set<JobResult>{JobResult::kVerified});
    }
    // Each station hands out of its own leases: the IDs are the range's, not one run of them.
    EXPECT_TRUE(*ids.begin() >= 1 && *ids.rbegin() <= 100);

    // Both stations' records, in the one database.
    std::map<QString, int> byStation;
    const std::vector<RecordRow> rows = records();
    ASSERT_EQ(rows.size(), 16u);
    for (const RecordRow& row : rows) {
        ++byStation[row.station];
        EXPECT_EQ(row.result, "pass");
        EXPECT_TRUE(row.id && ids.count(*row.id));
    }
    EXPECT_EQ(byStation, (std::map<QString, int>{{"one", 8}, {"two", 8}}));
}

INSTANTIATE_TEST_SUITE_P(Databases, TwoStations, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "PostgreSQL" : "SQLite";
                         });

// The station's PostgreSQL backend stops answering (paused): the module passes all the same; a stop
// waits a few seconds for the database and ends without it, the record left in the journal, and a
// second stop ends the wait at once. The next start forwards both records.
TEST_F(StationRules, PausedDatabaseHoldsNoModuleBackNorTheStop) {
    QString problem;
    bool notInstalled = false;
    PostgresCluster* cluster = PostgresCluster::Shared(problem, notInstalled);
    if (notInstalled) GTEST_SKIP() << problem.toStdString();
    ASSERT_TRUE(cluster) << problem.toStdString();
    const QString url = cluster->CreateDatabase(problem);
    ASSERT_FALSE(url.isEmpty()) << problem.toStdString();
    const QString application = "qv880-paused-engine";
    const std::optional<DatabaseUrl> paused =
        ParseDatabaseUrl(url + "?application_name=" + application, problem);
    ASSERT_TRUE(paused) << problem.toStdString();

    for (const bool secondStop : {false, true}) {
        SCOPED_TRACE(secondStop ? "stopped twice" : "stopped once");
        bench_.UnplugAll();  // the module of the last round is unplugged
        StationSettings settings = Settings();
        settings.database = *paused;
        Start(settings);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !log_->starts.empty(); }, kWaitMs));
        const std::vector<qint64> backends = cluster->Backends(application, problem);
        ASSERT_EQ(backends.size(), 1u) << problem.toStdString();
        ASSERT_TRUE(PostgresCluster::Pause(backends[0]));
        struct ResumeAtEnd {
            qint64 pid;
            ~ResumeAtEnd() { PostgresCluster::Resume(pid); }
        } resume{backends[0]};

        ASSERT_TRUE(bench_.Plug(secondStop ? "mod2" : "mod1"));
        ASSERT_TRUE(WaitFinished(1));
        EXPECT_EQ(log_->finished[0].verdict, ModuleVerdict::kPass);
        EXPECT_TRUE(log_->finished[0].recorded);
        engine_->Stop();
        if (secondStop) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !log_->stoppings.empty(); }, kWaitMs));
            engine_->Stop();
        }
        ASSERT_TRUE(WaitEnd());
        EXPECT_EQ(log_->end->unforwarded, 1);
        EXPECT_EQ(log_->end->interrupted, secondStop);
        EXPECT_EQ(log_->end->results, std::set<JobResult>{JobResult::kVerified});
    }

    bench_.UnplugAll();
    StationSettings settings = Settings();
    settings.database = *ParseDatabaseUrl(url, problem);
    Start(settings);
    const auto forwarded = [&] {
        int count = 0;
        cluster->QueryDatabase(
            url.section('/', -1), "SELECT count(*) FROM records",
            [&](const QSqlQuery& q) { count = q.value(0).toInt(); }, problem);
        return count;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarded() == 2; }, kWaitMs));
    ASSERT_TRUE(StopAndWait());
    EXPECT_EQ(log_->end->unforwarded, 0);
}

// The operator's program gets each committed record; one that fails, says something or hangs is
// told of, changes no module's result and holds up no other module.
TEST_F(StationRules, ResultProgramThatFailsOrHangsHoldsNoModuleBack) {
    const QString script = bench_.Path("on-result");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "#!/bin/sh\n"
        "record=$(cat)\n"
        "case \"$record\" in\n"
        "  *'mod2\"'*) printf 'label printer: out of paper\\nretry later' >&2; exit 3 ;;\n"
        "  *'mod3\"'*) exec sleep 60 ;;\n"
        "esac\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    StationSettings settings = Settings(4);
    settings.onResult = script;
    Start(settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log_->starts.empty(); }, kWaitMs));
    ASSERT_EQ(bench_.PlugTogether({"mod1", "mod2", "mod3"}).size(), 3u);
    ASSERT_TRUE(WaitFinished(3));
    ASSERT_TRUE(bench_.Plug("mod4"));
    ASSERT_TRUE(WaitFinished(4));

    const auto told = [&](NoticeKind kind, const QString& name) {
        QStringList texts;
        for (const StationNotice& n : log_->notices)
            if (n.kind == kind && n.path == bench_.Path(name)) texts << n.text;
        return texts;
    };
    // The hanging program is still running when the next module is done.
    EXPECT_TRUE(told(NoticeKind::kResultHookProblem, "mod3").isEmpty());
    ASSERT_TRUE(WaitEnd());

    for (const ModuleEnd& end : log_->finished) EXPECT_EQ(end.verdict, ModuleVerdict::kPass);
    EXPECT_EQ(log_->end->results, std::set<JobResult>{JobResult::kVerified});
    EXPECT_EQ(told(NoticeKind::kResultHookProblem, "mod2"), QStringList{"exit status 3"});
    EXPECT_EQ(told(NoticeKind::kResultHookSaid, "mod2"),
              (QStringList{"label printer: out of paper", "retry later"}));
    const QStringList hung = told(NoticeKind::kResultHookProblem, "mod3");
    ASSERT_EQ(hung.size(), 1);
    EXPECT_TRUE(hung[0].startsWith("no end within")) << hung[0].toStdString();
    for (const char* quiet : {"mod1", "mod4"}) {
        EXPECT_TRUE(told(NoticeKind::kResultHookProblem, quiet).isEmpty()) << quiet;
        EXPECT_TRUE(told(NoticeKind::kResultHookSaid, quiet).isEmpty()) << quiet;
    }
    // At the limit the hanging program was still running: the station waited for it to be ended.
    ASSERT_EQ(log_->stoppings.size(), 1u);
    EXPECT_EQ(log_->stoppings[0].reason, StopReason::kLimitReached);
    EXPECT_GE(log_->stoppings[0].programsRunning, 1);
}

// A station killed while its module is still to acknowledge the write frame, and started again at
// once with the module still plugged. With its journal, the ID in flight is spent, never given
// again; without it (lost with the machine's disk) its whole lease stays taken. Either way the late
// "OK" runs into the new station's first read, which reads again and configures the module as it is.
class KilledStation : public StationRules, public testing::WithParamInterface<bool> {};

TEST_P(KilledStation, LeavesNoIdToGiveAgain) {
    const bool journalLost = GetParam();
    SimProcess* slow = bench_.Plug("mod1", {"--delay", "1000"});  // surely still to answer when killed
    ASSERT_TRUE(slow);
    QProcess killed;
    killed.start(QV880_ENGINE_CHILD, {bench_.folder().path()});
    ASSERT_TRUE(killed.waitForStarted(kWaitMs)) << killed.errorString().toStdString();
    std::string line;
    while ((line = slow->NextLogLine(kWaitMs)).find(" rx f8") == std::string::npos && !line.empty()) {
    }
    ASSERT_FALSE(line.empty()) << "the write frame never came";
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(kWaitMs));
    if (journalLost) {
        QDir folder(bench_.folder().path());
        for (const QString& name : folder.entryList({"engine-1.journal*"}, QDir::Files))
            ASSERT_TRUE(folder.remove(name)) << name.toStdString();
    }

    Start(Settings());
    ASSERT_TRUE(WaitFinished(1));
    ASSERT_TRUE(StopAndWait());
    ASSERT_EQ(log_->starts.size(), 1u);
    EXPECT_EQ(log_->finished[0].verdict, ModuleVerdict::kPass);
    ASSERT_TRUE(log_->finished[0].id);
    const qint64 id = *log_->finished[0].id;
    EXPECT_EQ(StoredId(*slow), id);
    const std::vector<RecordRow> records = bench_.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, id);
    EXPECT_EQ(records[0].result, "pass");
    if (journalLost) {
        EXPECT_TRUE(log_->starts[0].interrupted.empty());
        EXPECT_EQ(log_->starts[0].idsLeft, 92);  // the dead run's lease of 8 stays taken
        EXPECT_FALSE(id >= 1000 && id <= 1007) << id;
        return;
    }
    EXPECT_EQ(log_->starts[0].interrupted, std::vector<qint64>{1000});
    EXPECT_EQ(id, 1001);
    // Every ID taken is accounted for, the one spent without a record too.
    const std::vector<IdRow> ids = bench_.Ids();
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[0].id, 1000);
    EXPECT_EQ(ids[0].state, "spent");
    EXPECT_EQ(ids[0].reason, "interrupted");
    EXPECT_EQ(ids[1].id, 1001);
    EXPECT_EQ(ids[1].state, "spent");
    EXPECT_EQ(ids[1].reason, "pass");
}

INSTANTIATE_TEST_SUITE_P(Journal, KilledStation, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Lost" : "Kept";
                         });

// Every flush to disk takes longer than a module's reply limit (a slow SD card): the modules plugged
// together wait for their IDs and records, never for a reply, and all pass. The library that slows
// the flushes is preloaded, so the station runs in a process of its own.
TEST_F(StationRules, FlushSlowerThanTheReplyLimitFailsNoModule) {
#ifndef QV880_SLOW_FSYNC
    GTEST_SKIP() << "the slow-flush library is built on Linux without the sanitizers only";
#else
    // The database and the journal made first at full speed: only the modules' flushes are slow.
    Start(Settings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log_->starts.empty(); }, kWaitMs));
    ASSERT_TRUE(StopAndWait());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", QV880_SLOW_FSYNC);
    environment.insert("QV880_SLOW_FSYNC_MS", "1600");  // the reply limit is 1500 ms
    environment.insert("QV880_SLOW_FSYNC_UNDER", QFileInfo(bench_.folder().path()).canonicalFilePath());
    QProcess station;
    station.setProcessEnvironment(environment);
    station.start(QV880_ENGINE_CHILD, {bench_.folder().path(), "4"});
    ASSERT_TRUE(station.waitForReadyRead(kWaitMs)) << station.readAllStandardError().toStdString();
    ASSERT_EQ(station.readLine().trimmed(), "watching");
    ASSERT_EQ(bench_.PlugTogether({"mod1", "mod2", "mod3", "mod4"}).size(), 4u);
    ASSERT_TRUE(station.waitForFinished(4 * kWaitMs));
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0) << "a module was not verified";

    std::set<qint64> ids;
    for (const RecordRow& record : bench_.Records()) {
        EXPECT_EQ(record.result, "pass") << record.port.toStdString();
        if (record.id) ids.insert(*record.id);
    }
    EXPECT_EQ(ids, (std::set<qint64>{1000, 1001, 1002, 1003}));
#endif
}

// Stations on one host are told of each other: a second of the same name is refused (it would
// take the first's journal for a dead one's), and one whose patterns could match a path the other's
// do learns of the other as it starts. A station killed is no longer named, nor one whose heartbeat
// went stale (its machine went down). The other station runs in a process of its own.
TEST_F(StationRules, StationLearnsOfALiveOneWatchingTheSamePaths) {
    QProcess other;  // "engine-1", watching mod*
    const auto startOther = [&] {
        other.start(QV880_ENGINE_CHILD, {bench_.folder().path()});
        return other.waitForReadyRead(kWaitMs) && other.readLine().trimmed() == "watching";
    };
    const auto stopOther = [&] {
        other.kill();
        return other.waitForFinished(kWaitMs);
    };
    // Starts a station of this name on `pattern`, and stops it again; what it was told as it started.
    const auto overlapping = [&](const QString& name, const QString& pattern) {
        StationSettings settings = Settings();
        QString problem;
        settings.patterns = {*ParseWatchPattern(bench_.Path(pattern), problem)};
        settings.name = name;
        settings.journal = bench_.Path(name + ".journal");
        Start(settings);
        const bool started = QTest::qWaitFor([&] { return !log_->starts.empty(); }, kWaitMs);
        const bool ended = StopAndWait();
        EXPECT_TRUE(started && ended) << name.toStdString();  // an empty answer must mean none
        return started && ended ? log_->starts[0].overlapping : std::vector<RegisteredStation>{};
    };
    ASSERT_TRUE(startOther()) << other.readAllStandardError().toStdString();

    Start(Settings());  // "engine-1" too
    ASSERT_TRUE(WaitEnd());
    EXPECT_TRUE(log_->end->nameTaken);
    EXPECT_TRUE(log_->starts.empty());

    const std::vector<RegisteredStation> told = overlapping("engine-2", "mod1");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].name, "engine-1");
    EXPECT_EQ(told[0].pid, other.processId());
    EXPECT_EQ(told[0].patterns, QStringList{bench_.Path("mod*")});
    EXPECT_TRUE(overlapping("engine-5", "other*").empty());  // another name, in the same folder

    // Killed a moment ago, its heartbeat still fresh: its process is gone, and it is never named,
    // neither to another station nor to its own successor.
    ASSERT_TRUE(stopOther());
    EXPECT_TRUE(overlapping("engine-3", "mod2").empty());
    EXPECT_TRUE(overlapping("engine-1", "mod*").empty());

    ASSERT_TRUE(startOther());
    {
        QSqlDatabase stations = QSqlDatabase::addDatabase("QSQLITE", "stations");
        stations.setDatabaseName(bench_.Path("station.db"));
        ASSERT_TRUE(stations.open());
        ASSERT_TRUE(QSqlQuery(stations).exec(
            "UPDATE stations SET heartbeat_at = '2024-05-01T00:00:00.000Z' WHERE name = 'engine-1'"));
        stations.close();
    }
    QSqlDatabase::removeDatabase("stations");
    EXPECT_TRUE(overlapping("engine-4", "mod*").empty());
    ASSERT_TRUE(stopOther());
}

}  // namespace
