// The Ledger: the station's database on a thread of its own, answering in batches, never keeping
// the caller's thread waiting, and giving up on a database that does not answer.
#include "production/ledger.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <set>

#include "station_fixture.h"
#include "tests/support/postgres_cluster.h"

namespace {

constexpr int kWaitMs = 30000;

class LedgerTest : public StationTest {
protected:
    std::unique_ptr<Ledger> OpenLedger(const DatabaseUrl& url, LedgerLimits limits = {}) {
        auto ledger =
            std::make_unique<Ledger>(url, QStringLiteral("bench-1"), IdRange{1, 100}, QStringList(), limits);
        QSignalSpy opened(ledger.get(), &Ledger::opened);
        ledger->Open();
        EXPECT_TRUE(opened.wait(kWaitMs));
        return ledger;
    }

    // Asks for an ID and waits for the answer.
    static IdAnswer Ask(Ledger& ledger) {
        std::optional<IdAnswer> got;
        ledger.AskForId(std::nullopt, [&](const IdAnswer& answer) { got = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, kWaitMs));
        return got.value_or(IdAnswer{});
    }
};

TEST_P(LedgerTest, ManyAsksAtOnceShareABatch) {
    auto ledger = OpenLedger(url_);
    std::multiset<qint64> granted;
    for (int i = 0; i < 20; ++i) {
        ledger->AskForId(std::nullopt, [&](const IdAnswer& answer) {
            EXPECT_EQ(answer.kind, IdAnswer::Kind::kGranted) << answer.reason.toStdString();
            granted.insert(answer.id);
        });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return granted.size() == 20; }, kWaitMs));
    std::multiset<qint64> expected;
    for (qint64 id = 1; id <= 20; ++id) expected.insert(id);
    EXPECT_EQ(granted, expected);
    EXPECT_LE(ledger->batchesSent(), 2u);
    EXPECT_EQ(ledger->usage().usedHere, 20);
    EXPECT_TRUE(ledger->Close(kWaitMs));
}

// Another connection holds the allocation lock: the caller's event loop goes on meanwhile, and the
// ask fails with the database's reason once the connection's limit is reached; then it recovers.
TEST_P(LedgerTest, LockedDatabaseNeverStopsTheCallersThread) {
    LedgerLimits limits;
    limits.connection = {300, 2000, 300};
    auto ledger = OpenLedger(url_, limits);
    QSignalSpy trouble(ledger.get(), &Ledger::trouble);
    QSignalSpy recovered(ledger.get(), &Ledger::recovered);
    {
        auto other = Connect(QStringLiteral("other"));
        StationDatabase::Transaction holding(*other, StationDatabase::Lock::kAllocation);
        bool timerFired = false;
        std::optional<bool> firedBeforeAnswer;
        std::optional<IdAnswer> got;
        ledger->AskForId(std::nullopt, [&](const IdAnswer& answer) {
            got = answer;
            firedBeforeAnswer = timerFired;
        });
        QTimer::singleShot(0, [&] { timerFired = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, kWaitMs));
        EXPECT_EQ(firedBeforeAnswer, true);
        EXPECT_EQ(got->kind, IdAnswer::Kind::kFailed);
        EXPECT_FALSE(got->reason.isEmpty());
        EXPECT_EQ(trouble.count(), 1);
    }
    const IdAnswer after = Ask(*ledger);
    EXPECT_EQ(after.kind, IdAnswer::Kind::kGranted);
    EXPECT_EQ(after.id, 1);
    EXPECT_EQ(recovered.count(), 1);
    EXPECT_TRUE(ledger->Close(kWaitMs));
}

// An ID withdrawn while its batch is in flight goes back to the pool: the next ask gets it.
TEST_P(LedgerTest, WithdrawnGrantIsTheNextHandedOut) {
    auto ledger = OpenLedger(url_);
    bool called = false;
    const Ledger::Ticket ticket = ledger->AskForId(std::nullopt, [&](const IdAnswer&) { called = true; });
    QCoreApplication::processEvents();  // the batch goes out
    ASSERT_EQ(ledger->batchesSent(), 1u);
    ledger->Withdraw(ticket);
    const IdAnswer next = Ask(*ledger);
    EXPECT_FALSE(called);
    EXPECT_EQ(next.kind, IdAnswer::Kind::kGranted);
    EXPECT_EQ(next.id, 1);
    EXPECT_EQ(ledger->usage().usedHere, 1);
    EXPECT_TRUE(ledger->Close(kWaitMs));
}

// The server stops answering with the connection up (a paused server): the ask is answered as
// failed at the deadline, a fresh connection takes the next one, and Close() says a thread is
// still stuck until the server goes on.
TEST_P(LedgerTest, ServerThatStopsAnsweringIsLeftBehind) {
    if (GetParam() == Backend::kSqlite) GTEST_SKIP() << "a file has no server to pause";
    const QString application = QStringLiteral("qv880-ledger-test");
    QString problem;
    const std::optional<DatabaseUrl> url =
        ParseDatabaseUrl(urlText_ + QStringLiteral("?application_name=") + application, problem);
    ASSERT_TRUE(url) << problem.toStdString();
    LedgerLimits limits;
    limits.answerMs = 500;
    auto ledger = OpenLedger(*url, limits);
    ASSERT_EQ(Ask(*ledger).id, 1);

    bool missingBinaries = false;
    PostgresCluster* cluster = PostgresCluster::Shared(problem, missingBinaries);
    ASSERT_TRUE(cluster);
    const std::vector<qint64> backends = cluster->Backends(application, problem);
    ASSERT_EQ(backends.size(), 1u) << problem.toStdString();
    ASSERT_TRUE(PostgresCluster::Pause(backends[0]));
    struct ResumeAtEnd {
        qint64 pid;
        ~ResumeAtEnd() { PostgresCluster::Resume(pid); }
    } resume{backends[0]};

    const IdAnswer unanswered = Ask(*ledger);
    EXPECT_EQ(unanswered.kind, IdAnswer::Kind::kFailed);
    EXPECT_EQ(unanswered.reason, "the database did not answer within 500 ms");
    const IdAnswer fresh = Ask(*ledger);
    EXPECT_EQ(fresh.kind, IdAnswer::Kind::kGranted) << fresh.reason.toStdString();
    EXPECT_GT(fresh.id, 1);
    EXPECT_FALSE(ledger->Close(300)) << "the first connection's thread is still stuck";

    PostgresCluster::Resume(backends[0]);
    EXPECT_TRUE(ledger->Close(kWaitMs));
}

QV880_FOR_EACH_BACKEND(LedgerTest);

}  // namespace
