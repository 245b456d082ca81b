// A station's job waits for its local ID as long as the station's database takes, without its
// reply timer running, against the simulator on a pseudo-terminal at 9600 baud.
#include "job/module_job.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>

#include "tests/support/sim_process.h"

namespace {

// Doubles as the scale for the test's patience: each job gets 4 * 2000 = 8000 ms, of which the
// late answer takes 2000.
constexpr int kLongerThanTheReplyLimitMs = 2000;
constexpr uint32_t kGivenId = 4321;

// Answers the job's wish for an ID only after a while, as a slow database would.
class SlowPlan : public WritePlan {
public:
    // Not owned; must be set before the job starts, since LocalIdWanted uses it as soon as the
    // read is done.
    ModuleJob* job = nullptr;
    std::function<void()> whileWaiting;  // runs as soon as the ID is wanted
    bool wanted = false;
    bool frameSent = false;

    void LocalIdWanted(const RFReadBack&, const RFSettings&) override {
        wanted = true;
        if (whileWaiting) whileWaiting();
        // With the job as context object, Qt drops the pending call if the job is destroyed first,
        // as can happen when an unplugged job ends early. The lambda copies the pointer, so it
        // does not depend on the plan still existing.
        QTimer::singleShot(kLongerThanTheReplyLimitMs, job, [job = job] { job->WriteWithLocalId(kGivenId); });
    }
    void WriteFrameSent() override { frameSent = true; }
};

TEST(ModuleJobWaitingForId, WritesTheIdGivenLongAfterTheRead) {
    QTemporaryDir folder;
    const std::string link = folder.filePath(QStringLiteral("mod")).toStdString();
    struct Row {
        const char* name;
        bool unplugWhileWaiting;
        JobResult result;
        bool written;
    };
    for (const Row& row : {Row{"answered late", false, JobResult::kVerified, true},
                           Row{"unplugged while waiting", true, JobResult::kPortError, false}}) {
        SCOPED_TRACE(row.name);
        SimProcess sim;
        ASSERT_TRUE(sim.Start(link, {"--line-timing"})) << sim.error();
        JobRequest request;
        request.kind = JobKind::kWrite;
        // Only the power is chosen; the ID comes from the plan.
        request.choice.SetListEntry(Field::kPower, 2);
        ModuleJob job(PortTarget{link, 1, GivenDevicePort(link)}, request, nullptr);
        SlowPlan plan;
        plan.job = &job;
        // Runs inside LocalIdWanted before the timer is armed, so the simulator is stopped before
        // any ID can arrive.
        if (row.unplugWhileWaiting) plan.whileWaiting = [&sim] { sim.Stop(); };
        job.SetPlan(&plan);
        std::vector<JobStep> steps;
        // Connected before Start so that kOpening, the first step expected below, is not missed.
        QObject::connect(&job, &ModuleJob::stepChanged, [&](JobStep step) { steps.push_back(step); });
        bool done = false;
        QObject::connect(&job, &ModuleJob::done, [&] { done = true; });
        job.Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 4 * kLongerThanTheReplyLimitMs));

        EXPECT_TRUE(plan.wanted);
        EXPECT_EQ(job.report().result, row.result);
        EXPECT_EQ(plan.frameSent, row.written);
        EXPECT_EQ(job.report().writeSent, row.written);
        if (row.written) {
            ASSERT_TRUE(job.report().readBack);
            EXPECT_EQ(job.report().readBack->localId, kGivenId);
            // Comparing the whole list also catches a step that is repeated, skipped or out of
            // order.
            EXPECT_EQ(steps,
                      (std::vector<JobStep>{JobStep::kOpening, JobStep::kReading, JobStep::kWaitingForId,
                                            JobStep::kWriting, JobStep::kVerifying}));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Timers and the event processing in qWaitFor need an application object, so it must exist
    // before any test runs.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
