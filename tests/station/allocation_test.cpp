// Handing out IDs within one program: order, release, ranges used up and shared, misuse refused,
// and what a restart finds.
#include <QSqlQuery>

#include "station/id_allocator.h"
#include "station/record_store.h"
#include "station/station_batch.h"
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
    StationRecord record;
    record.port = QStringLiteral("/dev/ttyUSB0");
    record.localId = 10;
    RecordStore(*db).Commit(record);
    EXPECT_FALSE(ids.Release(10)) << "a recorded ID stays spent";
    EXPECT_TRUE(ids.Release(12));
    EXPECT_TRUE(ids.Release(11));
    EXPECT_EQ(StateOf(*db, 10), "spent/pass");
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

TEST_P(Allocation, RefusesARecordWithAnIdThatIsNotTaken) {
    auto db = Connect();
    IdAllocator ids(*db, {1, 5});
    RecordStore records(*db);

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

// A station that stopped unexpectedly left IDs reserved (or, if an older version, marked sent)
// without a record; at the next start they are spent as interrupted, and nothing of another
// station's is touched.
TEST_P(Allocation, RestartSpendsWhatTheStationLeftInFlight) {
    std::unique_ptr<StationDatabase> other = Connect(QStringLiteral("line-b"));
    IdAllocator otherIds(*other, {1, 100});
    {
        auto before = Connect(QStringLiteral("line-a"));
        IdAllocator ids(*before, {1, 100});
        RecordStore records(*before);
        ASSERT_EQ(ids.Allocate(), 1);  // reserved when the station stopped
        ASSERT_EQ(ids.Allocate(), 2);
        // How stations before this version marked a frame that went out.
        before->Run("UPDATE ids SET state = 'spent', reason = 'sent' WHERE local_id = 2");
        ASSERT_EQ(ids.Allocate(), 3);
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

// One transaction for what many modules want at once. Each row: what is in the database before,
// the batch, and what every ask and record is answered.
TEST_P(Allocation, BatchAnswersEveryRequestInOneTransaction) {
    struct Row {
        const char* name;
        std::vector<qint64> reservedBefore;  // by this station, in order; the rest of 1..6 free
        std::vector<qint64> passedBefore;    // recorded as passed
        StationBatch batch;
        std::vector<std::pair<IdAnswer::Kind, qint64>> answers;
        std::vector<bool> committed;
        std::vector<std::string> after;  // StateOf ids 1..6
    };
    const auto record = [](quint64 ticket, std::optional<qint64> id, RecordResult result) {
        StationRecord r;
        r.port = QStringLiteral("/dev/ttyUSB%1").arg(ticket);
        r.localId = id;
        r.result = result;
        return PendingRecord{ticket, r};
    };
    using K = IdAnswer::Kind;
    const Row rows[] = {
        {"released holes come first, then past the end of the range is used up",
         {1, 2, 3},
         {},
         {{2}, {}, {}, {{1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}}},
         {{K::kGranted, 2}, {K::kGranted, 4}, {K::kGranted, 5}, {K::kGranted, 6}, {K::kUsedUp, 0}},
         {},
         {"reserved/", "reserved/", "reserved/", "reserved/", "reserved/", "reserved/"}},
        {"a skip check sees a record of the same batch; a record of an untaken ID fails alone",
         {1, 2},
         {},
         {{},
          {2},
          {record(1, 1, RecordResult::kPass), record(2, 5, RecordResult::kPass),
           record(3, std::nullopt, RecordResult::kPortError)},
          {{4, 1}, {5, 3}}},
         {{K::kSkip, 1}, {K::kGranted, 3}},
         {true, false, true},
         {"spent/pass", "spent/not-recorded", "reserved/", "free", "free", "free"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto db = Connect();
        db->Run("DELETE FROM records");
        db->Run("DELETE FROM ids");
        IdAllocator ids(*db, {1, 6});
        RecordStore records(*db);
        for (const qint64 id : row.reservedBefore) ASSERT_EQ(ids.Allocate(), id);

        const BatchOutcome outcome = ApplyBatch(*db, ids, records, row.batch);
        EXPECT_EQ(outcome.failure, QString());
        ASSERT_EQ(outcome.ids.size(), row.answers.size());
        for (size_t i = 0; i < row.answers.size(); ++i) {
            EXPECT_EQ(outcome.ids[i].ticket, row.batch.asks[i].ticket);
            EXPECT_EQ(outcome.ids[i].kind, row.answers[i].first) << "ask " << i;
            EXPECT_EQ(outcome.ids[i].id, row.answers[i].second) << "ask " << i;
        }
        ASSERT_EQ(outcome.commits.size(), row.committed.size());
        for (size_t i = 0; i < row.committed.size(); ++i) {
            EXPECT_EQ(outcome.commits[i].committed, row.committed[i]) << "record " << i;
            EXPECT_EQ(outcome.commits[i].reason.isEmpty(), row.committed[i]) << "record " << i;
        }
        for (qint64 id = 1; id <= 6; ++id) EXPECT_EQ(StateOf(*db, id), row.after[id - 1]) << "ID " << id;
        EXPECT_EQ(outcome.usage.leftInRange, ids.usage().leftInRange);
        EXPECT_EQ(outcome.usage.usedHere, ids.usage().usedHere);
    }
}

QV880_FOR_EACH_BACKEND(Allocation);

}  // namespace
