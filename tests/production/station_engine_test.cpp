// The station engine on its own, without the command line: two simulated modules on
// pseudo-terminals, a real SQLite file, and what the engine tells of them, as values.
#include "production/station_engine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <vector>

#include "tests/production/station_engine_fixture.h"
#include "tests/support/postgres_cluster.h"

namespace {

using namespace engine_test;

TEST(StationEngine, TellsEachModulesStepsAndEndAsValues) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString good = folder.filePath("mod1");
    const QString stubborn = folder.filePath("mod2");  // keeps its power whatever it is told
    SimProcess goodSim;
    SimProcess stubbornSim;
    ASSERT_TRUE(goodSim.Start(good.toStdString())) << goodSim.error();
    ASSERT_TRUE(stubbornSim.Start(stubborn.toStdString(), {"--ignore", "power=3"})) << stubbornSim.error();

    StationEngine engine(Settings(folder.path(), 2), Profile());
    EventLog log(engine);
    engine.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.end.has_value(); }, kWaitMs));

    ASSERT_EQ(log.starts.size(), 1u);
    EXPECT_EQ(log.starts[0].station, "engine-1");
    EXPECT_EQ(log.starts[0].idsLeft, 9);
    EXPECT_TRUE(log.starts[0].watching);
    EXPECT_TRUE(log.notices.empty());

    const std::vector<ModuleStep> written = {ModuleStep::kOpening,      ModuleStep::kReading,
                                             ModuleStep::kWaitingForId, ModuleStep::kWriting,
                                             ModuleStep::kVerifying,    ModuleStep::kCommitting};
    EXPECT_EQ(log.steps[good], written);
    EXPECT_EQ(log.steps[stubborn], written);

    ASSERT_EQ(log.ends.size(), 2u);
    const ModuleEnd& passed = log.ends[good];
    EXPECT_EQ(passed.verdict, ModuleVerdict::kPass);
    EXPECT_EQ(passed.result, JobResult::kVerified);
    EXPECT_TRUE(passed.recorded);
    const ModuleEnd& failed = log.ends[stubborn];
    EXPECT_EQ(failed.verdict, ModuleVerdict::kFail);
    EXPECT_EQ(failed.result, JobResult::kDiffers);
    EXPECT_EQ(failed.differing, std::vector<Field>{Field::kPower});
    EXPECT_TRUE(failed.recorded);  // a module that differs holds its ID: the record says so
    EXPECT_TRUE(failed.databaseFailure.isEmpty());
    // Each took an ID of its own from the range.
    ASSERT_TRUE(passed.id && failed.id);
    EXPECT_NE(*passed.id, *failed.id);
    for (const qint64 id : {*passed.id, *failed.id}) EXPECT_TRUE(id >= 1 && id <= 9) << id;
    for (const ModuleEnd* end : {&passed, &failed}) EXPECT_LE(end->startedAt, end->finishedAt);

    // Every module appears before it finishes; the summary and the end come last.
    ASSERT_EQ(log.order.size(), 6u);
    for (const QString& port : {good, stubborn}) {
        const auto at = [&](const QString& what) {
            return std::find(log.order.begin(), log.order.end(), what) - log.order.begin();
        };
        EXPECT_LT(at("appeared " + port), at("finished " + port));
    }
    EXPECT_EQ(log.order[4], "summary");
    EXPECT_EQ(log.order[5], "end");
    ASSERT_EQ(log.summaries.size(), 1u);
    EXPECT_EQ(log.summaries[0].passed, 1);
    EXPECT_EQ(log.summaries[0].failed, 1);
    EXPECT_EQ(log.summaries[0].usage.usedHere, 2);
    EXPECT_TRUE(log.summaries[0].notConfigured.isEmpty());

    EXPECT_TRUE(log.end->databaseUnopened.isEmpty());
    EXPECT_FALSE(log.end->databaseFailedModule || log.end->rangeUsedUp || log.end->interrupted);
    EXPECT_EQ(log.end->results, (std::set<JobResult>{JobResult::kVerified, JobResult::kDiffers}));
}

// A second stop ends the module in hand at once: it still ends, untouched and interrupted, and is
// named as not configured.
TEST(StationEngine, SecondStopEndsTheModuleInHandAndSaysSo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString silent = folder.filePath("mod1");
    SimProcess sim;
    ASSERT_TRUE(sim.Start(silent.toStdString(), {"--silent"})) << sim.error();

    StationEngine engine(Settings(folder.path(), 0), Profile());
    EventLog log(engine);
    engine.Start();
    // Its read request is out and unanswered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.steps[silent].size() == 2; }, kWaitMs));
    engine.Stop();
    engine.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.end.has_value(); }, kWaitMs));

    EXPECT_EQ(log.stops, (std::vector<StopReason>{StopReason::kAsked, StopReason::kAskedAgain}));
    ASSERT_EQ(log.ends.count(silent), 1u);
    EXPECT_EQ(log.ends[silent].verdict, ModuleVerdict::kUntouched);
    EXPECT_EQ(log.ends[silent].result, JobResult::kInterrupted);
    EXPECT_FALSE(log.ends[silent].id);
    ASSERT_EQ(log.summaries.size(), 1u);
    EXPECT_EQ(log.summaries[0].notConfigured, QStringList{silent});
    EXPECT_TRUE(log.end->interrupted);
    EXPECT_TRUE(log.end->results.empty());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    PostgresCluster::StopShared();
    return status;
}
