// A database that keeps a station waiting makes its statement fail within the connection's limits,
// with the database's reason on one line; a lost connection is opened again for the next.
#include "station/id_allocator.h"
#include "station_fixture.h"

namespace {

using ConnectionLimit = StationTest;

constexpr ConnectionLimits kShortLimits{200, 2000, 200};

// Another connection holds the allocation lock (SQLite: the file's write lock; PostgreSQL: the
// allocator's row) until it ends its transaction, as a curious colleague in psql would.
TEST_P(ConnectionLimit, LockHeldElsewhereFailsTheLeaseThenItGoesOn) {
    auto station = Connect(QStringLiteral("bench-1"), kShortLimits);
    IdAllocator ids(*station, {1, 10});
    const QString run = StartRun(*station, ids.range());
    {
        auto other = Connect(QStringLiteral("other"));
        StationDatabase::Transaction holding(*other, StationDatabase::Lock::kAllocation);
        try {
            ids.Lease(run, "h", 2);
            ADD_FAILURE() << "leased while the lock was held";
        } catch (const StationError& error) {
            const QString what = QString::fromUtf8(error.what());
            const char* expected = GetParam() == Backend::kSqlite ? "database is locked" : "lock timeout";
            EXPECT_TRUE(what.contains(QLatin1String(expected))) << error.what();
            EXPECT_FALSE(what.contains(u'\n')) << "one line: " << error.what();
            EXPECT_FALSE(error.refused()) << "a lock is no refusal: it is tried again";
        }
    }
    EXPECT_EQ(ids.Lease(run, "h", 2), (std::vector<qint64>{1, 2}));
}

// The server ends the station's session (a restart, an administrator): the connection says it
// does not answer, and opened again it leases, once.
TEST_P(ConnectionLimit, LostConnectionIsOpenedAgain) {
    if (GetParam() == Backend::kSqlite) GTEST_SKIP() << "a file does not end a session";
    auto station = Connect(QStringLiteral("bench-1"), kShortLimits);
    IdAllocator ids(*station, {1, 10});
    const QString run = StartRun(*station, ids.range());
    const QVariant pid = station->Scalar("SELECT pg_backend_pid()");
    auto other = Connect(QStringLiteral("other"));
    ASSERT_TRUE(
        other->Scalar("SELECT pg_terminate_backend(CAST(:pid AS INTEGER))", {{":pid", pid}}).toBool());

    EXPECT_THROW(ids.Lease(run, "h", 2), StationError);
    EXPECT_FALSE(station->Answers());
    station->Reopen();
    EXPECT_EQ(ids.Lease(run, "h", 2), (std::vector<qint64>{1, 2}));
    EXPECT_NE(station->Scalar("SELECT pg_backend_pid()"), pid);
    EXPECT_EQ(other->Scalar("SELECT COUNT(*) FROM ids").toInt(), 2);
}

QV880_FOR_EACH_BACKEND(ConnectionLimit);

}  // namespace
