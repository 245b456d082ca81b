// A database that keeps a station waiting makes its batch fail within the connection's limits,
// with the database's reason; a lost connection is opened again for the next batch.
#include "station/station_batch.h"
#include "station_fixture.h"

namespace {

using ConnectionLimit = StationTest;

constexpr ConnectionLimits kShortLimits{200, 2000, 200};

StationBatch TwoAsks() {
    StationBatch batch;
    batch.asks = {{1, std::nullopt}, {2, std::nullopt}};
    return batch;
}

// Another connection holds the allocation lock (SQLite: the file's write lock; PostgreSQL: the
// allocator's row) until it ends its transaction.
TEST_P(ConnectionLimit, LockHeldElsewhereFailsTheBatchThenItGoesOn) {
    auto station = Connect(QStringLiteral("bench-1"), kShortLimits);
    IdAllocator ids(*station, {1, 10});
    RecordStore records(*station);
    {
        auto other = Connect(QStringLiteral("other"));
        StationDatabase::Transaction holding(*other, StationDatabase::Lock::kAllocation);
        const BatchOutcome outcome = ApplyBatch(*station, ids, records, TwoAsks());
        const char* expected = GetParam() == Backend::kSqlite ? "database is locked" : "lock timeout";
        EXPECT_TRUE(outcome.failure.contains(QLatin1String(expected))) << outcome.failure.toStdString();
        ASSERT_EQ(outcome.ids.size(), 2u);
        for (const IdAnswer& answer : outcome.ids) {
            EXPECT_EQ(answer.kind, IdAnswer::Kind::kFailed);
            EXPECT_EQ(answer.reason, outcome.failure);
        }
    }
    const BatchOutcome outcome = ApplyBatch(*station, ids, records, TwoAsks());
    EXPECT_EQ(outcome.failure, QString());
    ASSERT_EQ(outcome.ids.size(), 2u);
    EXPECT_EQ(outcome.ids[0].id, 1);
    EXPECT_EQ(outcome.ids[1].id, 2);
}

// The server ends the station's session (a restart, an administrator): the next batch connects
// again and is applied, once.
TEST_P(ConnectionLimit, LostConnectionIsOpenedAgainForTheNextBatch) {
    if (GetParam() == Backend::kSqlite) GTEST_SKIP() << "a file does not end a session";
    auto station = Connect(QStringLiteral("bench-1"), kShortLimits);
    IdAllocator ids(*station, {1, 10});
    RecordStore records(*station);
    const QVariant pid = station->Scalar("SELECT pg_backend_pid()");
    auto other = Connect(QStringLiteral("other"));
    ASSERT_TRUE(
        other->Scalar("SELECT pg_terminate_backend(CAST(:pid AS INTEGER))", {{":pid", pid}}).toBool());

    const BatchOutcome outcome = ApplyBatch(*station, ids, records, TwoAsks());
    EXPECT_EQ(outcome.failure, QString());
    ASSERT_EQ(outcome.ids.size(), 2u);
    EXPECT_EQ(outcome.ids[0].id, 1);
    EXPECT_EQ(outcome.ids[1].id, 2);
    EXPECT_NE(station->Scalar("SELECT pg_backend_pid()"), pid);
    EXPECT_EQ(other->Scalar("SELECT COUNT(*) FROM ids").toInt(), 2);
}

QV880_FOR_EACH_BACKEND(ConnectionLimit);

}  // namespace
