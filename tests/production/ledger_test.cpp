// The Ledger: IDs out of a lease in the station's journal, records durable there and forwarded to
// the shared database later, so that whatever the shared database does, modules go on and nothing
// is lost or given twice.
#include "production/ledger.h"
#include "production/module_id.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <set>

#include "station_fixture.h"
#include "tests/support/postgres_cluster.h"

namespace {

constexpr int kWaitMs = 30000;

// Limits short enough that a held lock fails a call within a test's patience.
ForwarderLimits ShortLimits() {
    ForwarderLimits limits;
    limits.connection = {300, 2000, 300};
    limits.firstRetryMs = 50;
    limits.retryCapMs = 300;
    return limits;
}

class LedgerTest : public StationTest {
protected:
    LedgerSettings Settings(const DatabaseUrl& url, ForwarderLimits limits = ShortLimits()) const {
        LedgerSettings settings;
        settings.database = url;
        settings.station = QStringLiteral("bench-1");
        settings.range = {1, 100};
        settings.journalPath = state_.filePath(QStringLiteral("bench-1.journal"));
        settings.nameLockPath = state_.filePath(QStringLiteral("bench-1.lock"));
        settings.forwarder = limits;
        settings.noLeasePatienceMs = 5000;
        return settings;
    }

    std::unique_ptr<Ledger> OpenLedger(const LedgerSettings& settings, LedgerStart* start = nullptr) {
        auto ledger = std::make_unique<Ledger>(settings);
        QSignalSpy opened(ledger.get(), &Ledger::opened);
        QSignalSpy failed(ledger.get(), &Ledger::openFailed);
        ledger->Open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty() || !failed.isEmpty(); }, kWaitMs));
        EXPECT_TRUE(failed.isEmpty()) << failed.value(0).value(0).toString().toStdString();
        if (start && !opened.isEmpty()) *start = opened.front().front().value<LedgerStart>();
        return ledger;
    }

    static IdAnswer Ask(Ledger& ledger, std::optional<qint64> held = std::nullopt) {
        std::optional<IdAnswer> got;
        ledger.AskForId(QStringLiteral("/dev/ttyUSB0"), held, [&](const IdAnswer& answer) { got = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, kWaitMs));
        return got.value_or(IdAnswer{});
    }

    static CommitAnswer Commit(Ledger& ledger, qint64 id, RecordResult result,
                               const QString& port = QStringLiteral("/dev/ttyUSB0")) {
        StationRecord record;
        record.port = port;
        record.localId = id;
        record.result = result;
        std::optional<CommitAnswer> got;
        ledger.Commit(record, [&](const CommitAnswer& answer) { got = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, kWaitMs));
        return got.value_or(CommitAnswer{});
    }

    // A ledger on PostgreSQL whose connection's server process is paused (as a stalled backend),
    // answers given up on after 0.5 s; `backend` is the paused process, to resume.
    void OpenWithBackendPaused(const QString& application, std::unique_ptr<Ledger>& ledger, qint64& backend) {
        QString problem;
        const std::optional<DatabaseUrl> url =
            ParseDatabaseUrl(urlText_ + QStringLiteral("?application_name=") + application, problem);
        ASSERT_TRUE(url) << problem.toStdString();
        ForwarderLimits limits = ShortLimits();
        limits.answerMs = 500;
        ledger = OpenLedger(Settings(*url, limits));
        bool missingBinaries = false;
        PostgresCluster* cluster = PostgresCluster::Shared(problem, missingBinaries);
        ASSERT_TRUE(cluster);
        const std::vector<qint64> backends = cluster->Backends(application, problem);
        ASSERT_EQ(backends.size(), 1u) << problem.toStdString();
        backend = backends[0];
        ASSERT_TRUE(PostgresCluster::Pause(backend));
    }

    // Closes `ledger` and waits for it: whether every thread of it has ended.
    static bool Close(Ledger& ledger) {
        std::optional<bool> finished;
        QObject::connect(&ledger, &Ledger::closed, &ledger, [&](bool threadsFinished) { finished = threadsFinished; }, Qt::SingleShotConnection);
        ledger.Close(kWaitMs);
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, 2 * kWaitMs + 1000));
        return finished.value_or(false);
    }

    // "state/reason" of every ID with a row.
    std::map<qint64, std::string> Ids() const {
        auto db = Connect(QStringLiteral("reader"));
        std::map<qint64, std::string> ids;
        QSqlQuery rows = db->Run("SELECT local_id, state, reason FROM ids ORDER BY local_id");
        while (rows.next())
            ids[rows.value(0).toLongLong()] =
                (rows.value(1).toString() + u'/' + rows.value(2).toString()).toStdString();
        return ids;
    }

    int RecordCount() const {
        return Connect(QStringLiteral("reader"))->Scalar("SELECT COUNT(*) FROM records").toInt();
    }

    // Holds the shared database up as a client left in a transaction in psql would: SQLite's write
    // lock; on PostgreSQL the allocator's row and the records table.
    std::unique_ptr<AnotherProgram> HoldDatabase() const {
        auto psql = std::make_unique<AnotherProgram>(url_);
        if (GetParam() == Backend::kSqlite) {
            psql->Run(QStringLiteral("BEGIN IMMEDIATE"));
        } else {
            psql->Run(QStringLiteral("BEGIN"));
            psql->Run(QStringLiteral("SELECT name FROM allocator FOR UPDATE"));
            psql->Run(QStringLiteral("LOCK TABLE records IN EXCLUSIVE MODE"));
        }
        return psql;
    }

    QTemporaryDir state_;
};

TEST_P(LedgerTest, HandsOutOfItsLeaseAndSettlesTheRunAtClose) {
    auto ledger = OpenLedger(Settings(url_));
    EXPECT_EQ(Ask(*ledger).id, 1);
    EXPECT_EQ(Ask(*ledger).id, 2);
    EXPECT_EQ(Ask(*ledger).id, 3);
    EXPECT_EQ(Ids().size(), 8u) << "one lease of the smallest size, ahead of need";
    ledger->MarkSent(1);
    EXPECT_TRUE(Commit(*ledger, 1, RecordResult::kPass).committed);
    ledger->MarkSent(2);
    EXPECT_TRUE(Commit(*ledger, 2, RecordResult::kNoReply).committed);
    ledger->Release(3);  // its frame never went out
    EXPECT_EQ(ledger->usage().usedHere, 2);
    EXPECT_TRUE(Close(*ledger));
    EXPECT_EQ(Ids(), (std::map<qint64, std::string>{{1, "spent/pass"}, {2, "spent/no-reply"}}))
        << "the rest of the lease went back";
    auto db = Connect(QStringLiteral("reader"));
    QSqlQuery rows = db->Run("SELECT seq, recorded_at, forwarded_at, run_id FROM records ORDER BY seq");
    for (qint64 seq = 1; seq <= 2; ++seq) {
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.value(0).toLongLong(), seq);
        EXPECT_LE(rows.value(1).toString(), rows.value(2).toString()) << "journal first, then the database";
        EXPECT_EQ(rows.value(3).toString().size(), 32) << "a run of 128 random bits";
    }
}

// A lock held by another client (psql left in a transaction): modules are answered from the lease
// and the journal as if nothing happened; the trouble is told once, the records arrive after it.
TEST_P(LedgerTest, ModulesGoOnWhileAnotherClientHoldsTheDatabase) {
    auto ledger = OpenLedger(Settings(url_));
    QSignalSpy trouble(ledger.get(), &Ledger::trouble);
    QSignalSpy recovered(ledger.get(), &Ledger::recovered);
    {
        auto hold = HoldDatabase();
        for (qint64 id = 1; id <= 6; ++id) {
            const IdAnswer answer = Ask(*ledger);
            ASSERT_EQ(answer.kind, IdAnswer::Kind::kGranted);
            EXPECT_EQ(answer.id, id);
            EXPECT_TRUE(Commit(*ledger, id, RecordResult::kPass).committed);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return trouble.count() > 0; }, kWaitMs));
        // Several tries fail meanwhile; none of them is told again.
        QTest::qWait(1000);
        EXPECT_EQ(trouble.count(), 1);
        EXPECT_GT(ledger->backlog(), 0);
        EXPECT_TRUE(ledger->failingSince().isValid());
        EXPECT_EQ(recovered.count(), 0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return recovered.count() == 1 && ledger->backlog() == 0; }, kWaitMs));
    EXPECT_GT(recovered.front().front().toInt(), 1) << "the failed tries, counted";
    EXPECT_EQ(RecordCount(), 6);
    EXPECT_TRUE(Close(*ledger));
}

// The lease runs out while the database cannot lease: the modules that come are told so, with words
// of their own, rather than waiting or failing as modules.
TEST_P(LedgerTest, LeaseUsedUpWithNoDatabaseToLeaseFrom) {
    LedgerSettings settings = Settings(url_);
    settings.noLeasePatienceMs = 300;
    auto ledger = OpenLedger(settings);
    auto hold = HoldDatabase();
    for (int i = 0; i < 8; ++i) ASSERT_EQ(Ask(*ledger).kind, IdAnswer::Kind::kGranted);
    EXPECT_EQ(Ask(*ledger).kind, IdAnswer::Kind::kNoLease);
    hold.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ledger->failingSince().isValid(); }, kWaitMs));
    EXPECT_EQ(Ask(*ledger).kind, IdAnswer::Kind::kGranted) << "a lease once it answers";
    EXPECT_TRUE(Close(*ledger));
}

// The run dies (no Close) with records the database has not taken and IDs in modules' hands; the
// next run of the name settles it from the journal: records forwarded once, IDs whose frames may
// have gone out spent, the rest returned.
TEST_P(LedgerTest, NextRunSettlesWhatADeadOneLeftInTheJournal) {
    {
        auto ledger = OpenLedger(Settings(url_));
        ASSERT_EQ(Ask(*ledger).id, 1);
        ASSERT_EQ(Ask(*ledger).id, 2);
        ASSERT_EQ(Ask(*ledger).id, 3);
        ledger->MarkSent(1);
        ledger->MarkSent(2);
        auto hold = HoldDatabase();
        ASSERT_TRUE(Commit(*ledger, 1, RecordResult::kPass).committed);
        ASSERT_EQ(ledger->backlog(), 1);
    }  // gone without a word, as if killed
    EXPECT_EQ(RecordCount(), 0);

    LedgerStart start;
    auto ledger = OpenLedger(Settings(url_), &start);
    EXPECT_EQ(start.interrupted, (std::vector<qint64>{2, 3}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ledger->backlog() == 0 && RecordCount() == 1; }, kWaitMs));
    EXPECT_TRUE(Close(*ledger));
    EXPECT_EQ(Ids(), (std::map<qint64, std::string>{
                         {1, "spent/pass"}, {2, "spent/interrupted"}, {3, "spent/interrupted"}}));
    EXPECT_EQ(RecordCount(), 1);

    // Nothing left to settle: a third run starts clean.
    LedgerStart third;
    auto again = OpenLedger(Settings(url_), &third);
    EXPECT_TRUE(third.interrupted.empty());
    EXPECT_TRUE(Close(*again));
}

TEST_P(LedgerTest, SecondLiveRunOfANameIsRefused) {
    auto first = OpenLedger(Settings(url_));
    Ledger second(Settings(url_));
    QSignalSpy failed(&second, &Ledger::openFailed);
    second.Open();
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_TRUE(failed.front().at(1).toBool());
    EXPECT_TRUE(failed.front().at(0).toString().contains(QString::number(QCoreApplication::applicationPid())))
        << failed.front().at(0).toString().toStdString();
    EXPECT_TRUE(Close(*first));
}

// A row the shared database refuses is set aside with its reason; the others go on, and the ID of
// the refused one is spent as not recorded when the run settles.
TEST_P(LedgerTest, RefusedRecordIsSetAsideAndHoldsNothingBack) {
    const bool sqlite = GetParam() == Backend::kSqlite;
    {
        auto ledger = OpenLedger(Settings(url_));
        EXPECT_TRUE(Close(*ledger));
    }
    AsAnotherProgram(
        sqlite ? QStringList{QStringLiteral(
                     "CREATE TRIGGER refuse BEFORE INSERT ON records WHEN NEW.port = 'refused' "
                     "BEGIN SELECT RAISE(ABORT, 'refused by a rule'); END")}
               : QStringList{QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                                            "IF NEW.port = 'refused' THEN RAISE check_violation USING "
                                            "MESSAGE = 'refused by a rule'; END IF; RETURN NEW; END "
                                            "$$ LANGUAGE plpgsql"),
                             QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON records FOR EACH "
                                            "ROW EXECUTE FUNCTION refuse()")});
    auto ledger = OpenLedger(Settings(url_));
    std::vector<qint64> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(Ask(*ledger).id);
    ASSERT_TRUE(Commit(*ledger, ids[0], RecordResult::kPass).committed);
    ASSERT_TRUE(Commit(*ledger, ids[1], RecordResult::kPass, QStringLiteral("refused")).committed);
    ASSERT_TRUE(Commit(*ledger, ids[2], RecordResult::kPass).committed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ledger->backlog() == 0; }, kWaitMs));
    EXPECT_TRUE(Close(*ledger));
    EXPECT_EQ(RecordCount(), 2);
    const auto states = Ids();
    EXPECT_EQ(states.at(ids[1]), "spent/not-recorded");
    EXPECT_EQ(states.at(ids[2]), "spent/pass");
}

// The station's backend pauses with a call in flight and resumes after the call was given up: the
// fresh connection goes on, the late statements of the old one change nothing that is not theirs,
// and no ID is in two records.
TEST_P(LedgerTest, PausedBackendThatResumesLateGivesNoIdTwice) {
    if (GetParam() == Backend::kSqlite) GTEST_SKIP() << "a file has no server to pause";
    std::unique_ptr<Ledger> ledger;
    qint64 backend = 0;
    ASSERT_NO_FATAL_FAILURE(OpenWithBackendPaused(QStringLiteral("qv880-ledger-test"), ledger, backend));
    struct ResumeAtEnd {
        qint64 pid;
        ~ResumeAtEnd() { PostgresCluster::Resume(pid); }
    } resume{backend};

    std::set<qint64> handed;
    for (int i = 0; i < 20; ++i) {  // more than the first lease: the next comes over a fresh connection
        const IdAnswer answer = Ask(*ledger);
        ASSERT_EQ(answer.kind, IdAnswer::Kind::kGranted) << answer.reason.toStdString();
        EXPECT_TRUE(handed.insert(answer.id).second) << "ID " << answer.id << " twice";
        ASSERT_TRUE(Commit(*ledger, answer.id, RecordResult::kPass).committed);
    }
    PostgresCluster::Resume(backend);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ledger->backlog() == 0; }, kWaitMs));
    EXPECT_TRUE(Close(*ledger));
    auto db = Connect(QStringLiteral("reader"));
    EXPECT_EQ(db->Scalar("SELECT COUNT(*) FROM records").toInt(), 20);
    EXPECT_EQ(db->Scalar("SELECT COUNT(DISTINCT local_id) FROM records").toInt(), 20);
    EXPECT_EQ(db->Scalar("SELECT COUNT(*) FROM ids WHERE state = 'reserved'").toInt(), 0);
}

// A module's ID through its states: what goes back to the lease is handed out again, what was
// sent never is, and the moves the states do not have are not taken.
TEST_P(LedgerTest, ModuleIdGoesBackOnlyWhileNoFrameCarriedIt) {
    auto ledger = OpenLedger(Settings(url_));
    const auto ask = [&](ModuleId& id, bool early) {
        std::optional<IdAnswer> got;
        id.Ask(QStringLiteral("/dev/ttyUSB0"), std::nullopt, early, [&](const IdAnswer& answer) { got = answer; });
        EXPECT_EQ(id.state(), ModuleId::State::kAsked);
        EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, kWaitMs));
        id.Answered(got.value_or(IdAnswer{}));
    };

    ModuleId returned(*ledger);
    ask(returned, /*early=*/true);
    ASSERT_EQ(returned.state(), ModuleId::State::kReserved);
    EXPECT_TRUE(returned.spare() && returned.unsent());
    returned.Sent();  // never taken: no frame of the module carried it
    EXPECT_EQ(returned.state(), ModuleId::State::kReserved);
    const qint64 first = *returned.id();
    returned.GiveBack();
    EXPECT_EQ(returned.state(), ModuleId::State::kReturned);

    ModuleId spent(*ledger);
    ask(spent, /*early=*/false);
    EXPECT_EQ(spent.id(), first) << "the ID given back is handed out again";
    spent.Sent();
    spent.GiveBack();  // too late: the frame went out
    EXPECT_EQ(spent.state(), ModuleId::State::kSent);
    ASSERT_TRUE(Commit(*ledger, first, RecordResult::kPass).committed);
    spent.Recorded();
    EXPECT_EQ(spent.state(), ModuleId::State::kSpent);
    EXPECT_FALSE(spent.unsent());

    ModuleId next(*ledger);
    ask(next, /*early=*/false);
    EXPECT_NE(next.id(), first) << "a sent ID is never handed out again";
    EXPECT_TRUE(Close(*ledger));
}

// A call given up on is cut, not only left: its thread ends while the server still sleeps, so a
// station that stops then leaves no thread behind in the database.
TEST_P(LedgerTest, CallGivenUpOnEndsItsThreadWhileTheServerSleeps) {
    if (GetParam() == Backend::kSqlite) GTEST_SKIP() << "a file has no server to pause";
    std::unique_ptr<Ledger> ledger;
    qint64 backend = 0;
    ASSERT_NO_FATAL_FAILURE(OpenWithBackendPaused(QStringLiteral("qv880-ledger-cut"), ledger, backend));
    struct ResumeAtEnd {
        qint64 pid;
        ~ResumeAtEnd() { PostgresCluster::Resume(pid); }
    } resume{backend};

    const IdAnswer answer = Ask(*ledger);
    ASSERT_EQ(answer.kind, IdAnswer::Kind::kGranted) << answer.reason.toStdString();
    ASSERT_TRUE(Commit(*ledger, answer.id, RecordResult::kPass).committed);  // its forwarding hangs
    EXPECT_TRUE(Close(*ledger)) << "the thread of the call given up on still waits in the sleeping server";
}

QV880_FOR_EACH_BACKEND(LedgerTest);

}  // namespace
