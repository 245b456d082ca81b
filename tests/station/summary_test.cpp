// Choosing records and IDs (station, time span, results), the summary per station, and the
// registry of running stations.
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <set>

#include "station/id_allocator.h"
#include "station/record_export.h"
#include "station/record_store.h"
#include "station/record_summary.h"
#include "station/station_registry.h"
#include "station_fixture.h"

namespace {

using Filters = StationTest;
using Registry = StationTest;

// Records of a day long past; their IDs are reserved when the test runs, after every such time.
QDateTime At(int hour, int minute) { return QDateTime(QDate(2024, 5, 1), QTime(hour, minute), Qt::UTC); }

struct Made {
    const char* station;
    const char* port;
    int hour;
    int minute;
    RecordResult result;
    qint64 ms;
};

// bench-1 works 08:00 to 09:00 in IDs 1-10; the other station, named to break a statement that
// pasted it, in IDs 5-20 at 08:30 and later.
const QString kOther = QStringLiteral("x' OR '1'='1");
const Made kMade[] = {
    {"bench-1", "a1", 8, 0, RecordResult::kPass, 30},
    {"bench-1", "a2", 8, 30, RecordResult::kDiffers, 90},
    {"bench-1", "a3", 9, 0, RecordResult::kPass, 40},
    {"bench-1", "a4", 9, 0, RecordResult::kNoReply, 5000},
    {"other", "b1", 8, 30, RecordResult::kPortError, 2},
    {"other", "b2", 8, 30, RecordResult::kPass, 31},
};

// Stores kMade, each record with an ID of its station's range but the port error's.
void Make(const std::function<std::unique_ptr<StationDatabase>(const QString&)>& connect) {
    for (const QString& name : {QStringLiteral("bench-1"), kOther}) {
        auto db = connect(name);
        qint64 next = name == kOther ? 5 : 1;  // the station's range, from its first ID
        RecordStore records(*db);
        for (const Made& made : kMade) {
            if ((name == kOther) != (QLatin1String(made.station) == QLatin1String("other"))) continue;
            StationRecord record;
            record.finishedAt = At(made.hour, made.minute);
            record.port = QString::fromLatin1(made.port);
            record.result = made.result;
            record.ms = made.ms;
            if (made.result != RecordResult::kPortError) record.localId = next++;
            records.Commit(record);
        }
    }
}

QStringList PortsOf(StationDatabase& db, const RecordFilter& filter) {
    QStringList ports;
    ForEachRecordObject(
        db, [&ports](const QJsonObject& o) { ports.append(o["port"].toString()); }, filter);
    return ports;
}

QStringList IdsOf(StationDatabase& db, const RecordFilter& filter) {
    QStringList ids;
    ForEachIdObject(
        db, [&ids](const QJsonObject& o) { ids.append(QString::number(o["local_id"].toInteger())); }, filter);
    return ids;
}

}  // namespace

TEST_P(Filters, ChooseRecordsAndIdsByStationTimeAndResult) {
    Make([this](const QString& name) { return Connect(name); });
    auto db = Connect();
    const QDateTime none;
    struct Case {
        const char* what;
        RecordFilter filter;
        QStringList ports;
        QStringList ids;  // as taken by `records --ids` with the same filter
    };
    const QStringList all = {"1", "2", "3", "4", "5"};
    const Case cases[] = {
        {"no filter", {}, {"a1", "a2", "a3", "a4", "b1", "b2"}, all},
        {"one station",
         {QStringLiteral("bench-1"), none, none, {}},
         {"a1", "a2", "a3", "a4"},
         {"1", "2", "3", "4"}},
        {"a name is a value, never SQL", {kOther, none, none, {}}, {"b1", "b2"}, {"5"}},
        {"since is inclusive", {{}, At(8, 30), none, {}}, {"a2", "a3", "a4", "b1", "b2"}, all},
        {"until is exclusive", {{}, none, At(8, 30), {}}, {"a1"}, {}},
        {"a span", {{}, At(8, 1), At(9, 0), {}}, {"a2", "b1", "b2"}, {}},
        {"an offset is the same moment",
         {{}, At(8, 30).toOffsetFromUtc(3600), none, {}},
         {"a2", "a3", "a4", "b1", "b2"},
         all},
        {"results",
         {{}, none, none, {RecordResult::kPass, RecordResult::kNoReply}},
         {"a1", "a3", "a4", "b2"},
         {"1", "3", "4", "5"}},
        {"all at once",
         {QStringLiteral("bench-1"), At(8, 30), none, {RecordResult::kPass}},
         {"a3"},
         {"1", "3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortsOf(*db, c.filter), c.ports) << c.what;
        // An ID's time is its reservation's: the test's present, after every record above.
        EXPECT_EQ(IdsOf(*db, c.filter), c.ids) << c.what;
    }
}

TEST_P(Filters, SummaryCountsEachStationsRecordsAndIds) {
    Make([this](const QString& name) { return Connect(name); });
    auto db = Connect();
    // The range of the station's latest run counts.
    StationRegistry(*db).Register(QStringLiteral("run-1"), QStringLiteral("host-a"), 1, {}, {1, 10});
    AsAnotherProgram({QStringLiteral("UPDATE stations SET started_at = '2024-01-01T00:00:00.000Z'")});
    StationRegistry(*db).Register(QStringLiteral("run-2"), QStringLiteral("host-a"), 2, {}, {1, 5});

    RecordSummary total;
    const std::vector<RecordSummary> all = SummarizeRecords(*db, {}, &total);
    ASSERT_EQ(all.size(), 2u);
    const RecordSummary& bench = all[0];
    EXPECT_EQ(bench.station, "bench-1");
    EXPECT_EQ(bench.results, (std::array<qint64, kRecordResultCount>{2, 1, 1, 0, 0, 0}));
    EXPECT_EQ(bench.modules, 4);
    EXPECT_EQ(bench.first, At(8, 0));
    EXPECT_EQ(bench.last, At(9, 0));
    ASSERT_TRUE(bench.modulesPerHour);
    EXPECT_DOUBLE_EQ(*bench.modulesPerHour, 4.0);
    EXPECT_EQ(bench.medianMs, 65) << "between 40 and 90";
    EXPECT_EQ(bench.idsUsed, 4);
    ASSERT_TRUE(bench.range);
    EXPECT_EQ(bench.range->Text(), "1-5");
    EXPECT_EQ(bench.idsLeft, 0) << "1-4 are bench-1's, 5 the other station's";

    const RecordSummary& other = all[1];
    EXPECT_EQ(other.station, kOther);
    EXPECT_EQ(other.modules, 2);
    EXPECT_FALSE(other.modulesPerHour) << "both at one moment";
    EXPECT_EQ(other.medianMs, 17) << "the mean of 2 and 31, rounded";
    EXPECT_EQ(other.idsUsed, 1);
    EXPECT_FALSE(other.range) << "it never registered";
    EXPECT_FALSE(other.idsLeft);

    // The total is of every record, not of the stations' figures: its median is neither station's.
    EXPECT_EQ(total.station, "");
    EXPECT_EQ(total.results, (std::array<qint64, kRecordResultCount>{3, 1, 1, 0, 1, 0}));
    EXPECT_EQ(total.modules, 6);
    EXPECT_EQ(total.first, At(8, 0));
    EXPECT_EQ(total.last, At(9, 0));
    ASSERT_TRUE(total.modulesPerHour);
    EXPECT_DOUBLE_EQ(*total.modulesPerHour, 6.0);
    EXPECT_EQ(total.medianMs, 36) << "between 31 and 40, rounded";
    EXPECT_EQ(total.idsUsed, 5);
    EXPECT_FALSE(total.range);

    const std::vector<RecordSummary> passed =
        SummarizeRecords(*db, {QStringLiteral("bench-1"), At(8, 30), QDateTime(), {RecordResult::kPass}});
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].modules, 1);
    EXPECT_FALSE(passed[0].modulesPerHour) << "one module makes no rate";
    EXPECT_EQ(passed[0].medianMs, 40);
    EXPECT_EQ(SummarizeRecords(*db, {QStringLiteral("nobody"), {}, {}, {}}).size(), 0u);
}

TEST(WatchPatterns, OverlapWhenTheyCanMatchOnePath) {
    const struct {
        const char* a;
        const char* b;
        bool overlap;
    } cases[] = {
        {"/dev/ttyUSB*", "/dev/ttyUSB*", true},  {"/dev/ttyUSB0", "/dev/ttyUSB0", true},
        {"/dev/ttyUSB*", "/dev/ttyUSB3", true},  {"/dev/ttyUSB3", "/dev/tty[A-Z]SB?", true},
        {"/dev/tty*", "/dev/ttyUSB*", true},     {"/dev/ttyUSB[0-3]", "/dev/ttyUSB?", true},
        {"/dev/mod*.a", "/dev/mod*x.a", true},   {"/dev/ttyUSB*", "/dev/ttyACM*", false},
        {"/dev/mod*.a", "/dev/mod*.b", false},   {"/dev/ttyUSB*", "/dev/ttyACM0", false},
        {"/dev/ttyUSB0", "/dev/ttyUSB1", false}, {"/dev/ttyUSB*", "/dev/serial/by-id/*", false},
        {"/tmp/a/mod*", "/tmp/b/mod*", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PatternsOverlap(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.overlap)
            << c.a << " " << c.b;
        EXPECT_EQ(PatternsOverlap(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), c.overlap)
            << c.b << " " << c.a;
    }
}

// Only a live run on the same host that watches an overlapping pattern is named.
TEST_P(Registry, NamesLiveStationsOnThisHostThatWatchTheSamePaths) {
    auto first = Connect(QStringLiteral("bench-1"));
    StationRegistry registry(*first);
    const QString running = "run-101";
    registry.Register(running, "host-a", 101, {"/dev/ttyUSB*", "/dev/ttyACM0"}, {1, 9});
    registry.Register("run-102", "host-a", 102, {"/dev/ttyUSB*"}, {1, 9});
    registry.Stop("run-102");
    const QString stale = "run-103";
    registry.Register(stale, "host-a", 103, {"/dev/ttyUSB*"}, {1, 9});
    // Silent for two minutes: taken for dead, but not yet forgotten (a day).
    AsAnotherProgram({QStringLiteral("UPDATE stations SET heartbeat_at = '%1' WHERE pid = 103")
                          .arg(QDateTime::currentDateTimeUtc().addSecs(-120).toString(Qt::ISODateWithMs))});
    registry.Register("run-104", "host-b", 104, {"/dev/ttyUSB*"}, {1, 9});
    registry.Register("run-105", "host-a", 105, {"/dev/ttyS*"}, {1, 9});
    auto third = Connect(QStringLiteral("bench-3"));
    StationRegistry(*third).Register("run-106", "host-a", 106, {"/dev/ttyUSB*"}, {1, 9});

    auto second = Connect(QStringLiteral("bench-2"));
    StationRegistry mine(*second);
    const QStringList patterns = {"/dev/ttyUSB0", "/dev/ttyACM*"};
    const QString me = "run-200";
    mine.Register(me, "host-a", 200, patterns, {10, 19});
    // The process of 106 is gone, though its heartbeat is recent: killed a moment ago.
    const auto alive = [](qint64 pid) { return pid != 106; };
    const std::vector<RegisteredStation> found = mine.Overlapping("host-a", 60000, me, patterns, alive);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "bench-1");
    EXPECT_EQ(found[0].pid, 101);
    EXPECT_EQ(found[0].patterns, (QStringList{"/dev/ttyUSB*", "/dev/ttyACM0"}));

    // A heartbeat brings the stale run back; the first run sees the second, never a run of its own
    // name (one runs on a host at a time: that is itself).
    registry.Heartbeat(stale);
    EXPECT_EQ(mine.Overlapping("host-a", 60000, me, patterns, alive).size(), 2u);
    std::set<qint64> pids;
    for (const RegisteredStation& station :
         registry.Overlapping("host-a", 60000, running, {"/dev/ttyUSB*"}, alive))
        pids.insert(station.pid);
    EXPECT_EQ(pids, (std::set<qint64>{200}));
}

QV880_FOR_EACH_BACKEND(Filters);
QV880_FOR_EACH_BACKEND(Registry);
