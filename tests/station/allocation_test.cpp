// Leasing IDs within one program: order, returns, ranges used up and shared, and statements that
// arrive late from a connection given up for lost, which may only touch what is still their run's.
#include <QSqlQuery>

#include "station/id_allocator.h"
#include "station/record_store.h"
#include "station_fixture.h"

namespace {

using Allocation = StationTest;

// "state/reason" of an ID, or "free".
std::string StateOf(StationDatabase& db, qint64 id) {
    QSqlQuery row = db.Run("SELECT state, reason FROM ids WHERE local_id = :id", {{":id", id}});
    if (!row.next()) return "free";
    return (row.value(0).toString() + u'/' + row.value(1).toString()).toStdString();
}

StationRecord Record(const QString& runId, qint64 seq, std::optional<qint64> id, RecordResult result) {
    StationRecord record;
    record.runId = runId;
    record.seq = seq;
    record.port = QStringLiteral("/dev/ttyUSB%1").arg(seq);
    record.localId = id;
    record.result = result;
    return record;
}

TEST_P(Allocation, LeasesTheLowestFreeIdsAndSettlesWhatARunHeld) {
    auto db = Connect();
    IdAllocator ids(*db, {10, 16});
    RecordStore records(*db);
    const QString run = StartRun(*db, ids.range());
    EXPECT_EQ(ids.Lease(run, "host-a", 4), (std::vector<qint64>{10, 11, 12, 13}));
    EXPECT_EQ(ids.usage().leftInRange, 3);
    EXPECT_EQ(db->Scalar("SELECT id_count FROM leases WHERE run_id = :run", {{":run", run}}).toInt(), 4);

    records.Commit(Record(run, 1, 10, RecordResult::kPass));
    records.Commit(Record(run, 2, 13, RecordResult::kNoReply));
    ids.Settle(run, {11});  // 11 went to a module with no record; 12 was never handed out
    EXPECT_EQ(StateOf(*db, 10), "spent/pass");
    EXPECT_EQ(StateOf(*db, 11), "spent/interrupted");
    EXPECT_EQ(StateOf(*db, 12), "free");
    EXPECT_EQ(StateOf(*db, 13), "spent/no-reply");
    EXPECT_EQ(ids.Lease(run, "host-a", 4), std::vector<qint64>{}) << "a settled run leases nothing";

    const QString next = StartRun(*db, ids.range());
    EXPECT_EQ(ids.Lease(next, "host-a", 10), (std::vector<qint64>{12, 14, 15, 16})) << "returned holes first";
    EXPECT_EQ(ids.Lease(next, "host-a", 1), std::vector<qint64>{}) << "used up";
    EXPECT_EQ(ids.usage().leftInRange, 0);
}

TEST_P(Allocation, StationsWithOverlappingRangesNeverShareAnId) {
    auto a = Connect(QStringLiteral("line-a"));
    auto b = Connect(QStringLiteral("line-b"));
    IdAllocator idsA(*a, {1, 9});
    IdAllocator idsB(*b, {5, 12});
    const QString runA = StartRun(*a, idsA.range());
    const QString runB = StartRun(*b, idsB.range());
    EXPECT_EQ(idsA.Lease(runA, "h", 5), (std::vector<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(idsB.Lease(runB, "h", 3), (std::vector<qint64>{6, 7, 8}));
    EXPECT_EQ(idsA.Lease(runA, "h", 5), (std::vector<qint64>{9}));
    EXPECT_EQ(idsB.Lease(runB, "h", 5), (std::vector<qint64>{10, 11, 12}));
    idsB.Settle(runB, {});
    EXPECT_EQ(idsA.Lease(runA, "h", 5), (std::vector<qint64>{6, 7, 8})) << "B's return";
}

// A run's statements that arrive late (its connection was given up for lost, and the database
// resumed) after its IDs went back to the range and to another run: the other run keeps them.
TEST_P(Allocation, LateStatementsOfARunTouchOnlyWhatIsStillItsOwn) {
    auto db = Connect();
    IdAllocator ids(*db, {1, 3});
    RecordStore records(*db);
    const QString old = StartRun(*db, ids.range());
    ASSERT_EQ(ids.Lease(old, "h", 3), (std::vector<qint64>{1, 2, 3}));
    ids.Settle(old, {});
    const QString fresh = StartRun(*db, ids.range());
    ASSERT_EQ(ids.Lease(fresh, "h", 2), (std::vector<qint64>{1, 2}));

    ids.Settle(old, {1});                                    // a settle sent again
    records.Commit(Record(old, 7, 2, RecordResult::kPass));  // a record of the old run, forwarded late
    EXPECT_EQ(StateOf(*db, 1), "reserved/") << "still the fresh run's";
    EXPECT_EQ(StateOf(*db, 2), "reserved/") << "still the fresh run's";
    EXPECT_EQ(ids.Lease(old, "h", 1), std::vector<qint64>{}) << "a stopped run leases nothing";

    records.Commit(Record(fresh, 1, 1, RecordResult::kPass));
    records.Commit(Record(fresh, 1, 1, RecordResult::kPass));  // forwarded twice
    EXPECT_EQ(db->Scalar("SELECT COUNT(*) FROM records WHERE run_id = :run", {{":run", fresh}}).toInt(), 1);
    EXPECT_EQ(StateOf(*db, 1), "spent/pass");
}

// A record naming an ID with no row at all (a line lead returned a lease by hand) takes the ID
// out of the range: the module holds it.
TEST_P(Allocation, RecordOfAnIdNobodyHoldsSpendsIt) {
    auto db = Connect();
    IdAllocator ids(*db, {1, 3});
    RecordStore records(*db);
    records.Commit(Record(QStringLiteral("gone"), 1, 2, RecordResult::kDiffers));
    EXPECT_EQ(StateOf(*db, 2), "spent/differs");
    const QString run = StartRun(*db, ids.range());
    EXPECT_EQ(ids.Lease(run, "h", 3), (std::vector<qint64>{1, 3}));
}

TEST_P(Allocation, UnaccountedLeaseIsSpentByHand) {
    auto db = Connect();
    IdAllocator ids(*db, {1, 5});
    RecordStore records(*db);
    const QString lost = StartRun(*db, ids.range());
    ASSERT_EQ(ids.Lease(lost, "h", 3), (std::vector<qint64>{1, 2, 3}));
    records.Commit(Record(lost, 1, 1, RecordResult::kPass));
    EXPECT_EQ(ids.SpendUnaccounted(lost), 2);
    EXPECT_EQ(StateOf(*db, 2), "spent/unaccounted");
    EXPECT_EQ(StateOf(*db, 3), "spent/unaccounted");
    EXPECT_EQ(ids.SpendUnaccounted(lost), 0);
}

QV880_FOR_EACH_BACKEND(Allocation);

}  // namespace
