// Handing out IDs within one program: order, release, ranges used up and shared, misuse refused,
// and what a restart finds.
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

TEST_P(Allocation, HandsOutInOrderReleasedFirstUntilUsedUp) {
    auto db = Connect();
    IdAllocator ids(*db, {10, 14});
    EXPECT_EQ(ids.Allocate(), 10);
    EXPECT_EQ(ids.Allocate(), 11);
    EXPECT_EQ(ids.Allocate(), 12);
    ids.MarkSent(10);
    EXPECT_FALSE(ids.Release(10)) << "a sent ID stays spent";
    EXPECT_TRUE(ids.Release(12));
    EXPECT_TRUE(ids.Release(11));
    EXPECT_EQ(StateOf(*db, 10), "spent/sent");
    EXPECT_EQ(StateOf(*db, 11), "free");

    EXPECT_EQ(ids.Allocate(), 11) << "the lowest released ID comes first";
    EXPECT_EQ(ids.Allocate(), 12);
    EXPECT_EQ(ids.Allocate(), 13);
    EXPECT_EQ(ids.Allocate(), 14);
    EXPECT_EQ(ids.Allocate(), std::nullopt);
    EXPECT_EQ(ids.Allocate(), std::nullopt);

    const IdAllocator::Usage usage = ids.usage();
    EXPECT_EQ(usage.usedHere, 5);
    EXPECT_EQ(usage.usedInRange, 5);
    EXPECT_EQ(usage.leftInRange, 0);
}

TEST_P(Allocation, StationsWithOverlappingRangesNeverShareAnId) {
    auto lineA = Connect(QStringLiteral("line-a"));
    auto lineB = Connect(QStringLiteral("line-b"));
    IdAllocator a(*lineA, {1, 10});
    IdAllocator b(*lineB, {5, 8});
    for (qint64 id = 1; id <= 4; ++id) EXPECT_EQ(a.Allocate(), id);
    EXPECT_EQ(b.Allocate(), 5);
    EXPECT_EQ(a.Allocate(), 6);
    EXPECT_EQ(b.Allocate(), 7);
    EXPECT_EQ(b.Allocate(), 8);
    EXPECT_EQ(b.Allocate(), std::nullopt);
    EXPECT_EQ(a.Allocate(), 9);

    EXPECT_FALSE(b.Release(6)) << "one station cannot free another's ID";
    EXPECT_EQ(b.usage().usedHere, 3);
    EXPECT_EQ(b.usage().usedInRange, 4);
    EXPECT_EQ(a.usage().usedInRange, 9);
    EXPECT_EQ(a.usage().leftInRange, 1);
}

TEST_P(Allocation, RefusesAFrameOrRecordWithAnIdThatIsNotTaken) {
    auto db = Connect();
    IdAllocator ids(*db, {1, 5});
    RecordStore records(*db);
    EXPECT_THROW(ids.MarkSent(3), StationError);

    const qint64 id = *ids.Allocate();
    ASSERT_TRUE(ids.Release(id));
    StationRecord record;
    record.port = QStringLiteral("/dev/ttyUSB0");
    record.result = RecordResult::kPortError;
    record.localId = id;
    EXPECT_THROW(records.Commit(record), StationError);

    record.localId.reset();  // a module whose ID went back to the pool is recorded without one
    EXPECT_NO_THROW(records.Commit(record));
    EXPECT_EQ(StateOf(*db, id), "free");
}

// A station that stopped unexpectedly left IDs reserved or sent without a record; at the next
// start they are spent as interrupted, and nothing of another station's is touched.
TEST_P(Allocation, RestartSpendsWhatTheStationLeftInFlight) {
    std::unique_ptr<StationDatabase> other = Connect(QStringLiteral("line-b"));
    IdAllocator otherIds(*other, {1, 100});
    {
        auto before = Connect(QStringLiteral("line-a"));
        IdAllocator ids(*before, {1, 100});
        RecordStore records(*before);
        ASSERT_EQ(ids.Allocate(), 1);  // reserved when the station stopped
        ASSERT_EQ(ids.Allocate(), 2);
        ids.MarkSent(2);  // sent, no record yet
        ASSERT_EQ(ids.Allocate(), 3);
        ids.MarkSent(3);
        StationRecord record;
        record.port = QStringLiteral("/dev/ttyUSB3");
        record.localId = 3;
        records.Commit(record);
        ASSERT_EQ(ids.Allocate(), 4);
        ASSERT_TRUE(ids.Release(4));
    }
    ASSERT_EQ(otherIds.Allocate(), 4);

    auto after = Connect(QStringLiteral("line-a"));
    IdAllocator ids(*after, {1, 100});
    EXPECT_EQ(ids.SpendInterrupted(), (std::vector<qint64>{1, 2}));
    EXPECT_EQ(StateOf(*after, 1), "spent/interrupted");
    EXPECT_EQ(StateOf(*after, 2), "spent/interrupted");
    EXPECT_EQ(StateOf(*after, 3), "spent/pass");
    EXPECT_EQ(StateOf(*after, 4), "reserved/");
    EXPECT_EQ(ids.SpendInterrupted(), std::vector<qint64>{});

    EXPECT_EQ(ids.Allocate(), 5);
    EXPECT_TRUE(otherIds.Release(4));
    EXPECT_EQ(ids.Allocate(), 4);
}

QV880_FOR_EACH_BACKEND(Allocation);

}  // namespace
