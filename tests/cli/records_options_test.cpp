// What `qv880 records` takes to choose records: times as an operator types them, in local time or
// UTC or back from now, and the result words.
#include "tools/cli/records_options.h"

#include <gtest/gtest.h>

#include "tools/cli/cli_options.h"

namespace {

// Year and month are fixed at December 2026, so a case gives only its day. The time is in the zone
// of the machine running the test, so local expectations hold wherever it runs.
QDateTime Local(int day, int hour, int minute, int second = 0, int ms = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second, ms), Qt::LocalTime);
}

QDateTime Utc(int day, int hour, int minute, int second = 0, int ms = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second, ms), Qt::UTC);
}

TEST(RecordsTime, ReadsLocalTimeDatesAndUtc) {
    const struct {
        const char* text;
        // The bound matters when the text names a whole day: "2026-12-17" as kSince is the day's
        // first moment, as kUntil midnight of the 18th. A text with a clock time gives that moment
        // for either bound.
        TimeBound bound;
        QDateTime moment;
    } cases[] = {
        {"2026-12-17 08:00", TimeBound::kSince, Local(17, 8, 0)},
        {"2026-12-17T08:00", TimeBound::kUntil, Local(17, 8, 0)},
        {" 2026-12-17T08:00:30.25 ", TimeBound::kSince, Local(17, 8, 0, 30, 250)},
        {"2026-12-17", TimeBound::kSince, Local(17, 0, 0)},
        {"2026-12-17", TimeBound::kUntil, Local(18, 0, 0)},  // up to the end of the day
        {"2026-12-17T08:00:30Z", TimeBound::kSince, Utc(17, 8, 0, 30)},
        {"2026-12-17 08:00+01:00", TimeBound::kSince, Utc(17, 7, 0)},
        {"2026-12-17T08:00-0530", TimeBound::kSince, Utc(17, 13, 30)},
        {"2026-12-31Z", TimeBound::kUntil, QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC)},
        // The words of a shift, from a moment in the afternoon of the 17th.
        {"today", TimeBound::kSince, Local(17, 0, 0)},
        {"Today", TimeBound::kUntil, Local(18, 0, 0)},
        {"yesterday", TimeBound::kSince, Local(16, 0, 0)},
        {"yesterday", TimeBound::kUntil, Local(17, 0, 0)},
        {"06:00", TimeBound::kSince, Local(17, 6, 0)},
        {"22:30:15", TimeBound::kUntil, Local(17, 22, 30, 15)},
        {"-8h", TimeBound::kSince, Local(17, 7, 45, 30)},
        {"-30m", TimeBound::kSince, Local(17, 15, 15, 30)},
        {"-1h30m", TimeBound::kUntil, Local(17, 14, 15, 30)},
        {"-2d", TimeBound::kSince, Local(15, 15, 45, 30)},
    };
    // The parser gets this moment instead of reading the clock, so relative texts have fixed
    // answers: "-1h30m" from 15:45:30 is 14:15:30, and "06:00" takes its date, the 17th.
    const QDateTime now = Local(17, 15, 45, 30);
    for (const auto& c : cases) {
        QString problem;
        const std::optional<QDateTime> moment =
            ParseRecordsTime(QString::fromLatin1(c.text), c.bound, problem, now);
        // An assertion that ends the test, because the next line dereferences the optional.
        ASSERT_TRUE(moment) << c.text << ": " << problem.toStdString();
        // Instants are compared, whatever zone the result carries: 08:00-0530 has to equal 13:30
        // UTC.
        EXPECT_EQ(moment->toMSecsSinceEpoch(), c.moment.toMSecsSinceEpoch()) << c.text;
    }
    // Near misses of accepted forms: "6:00" lacks a digit of the hour, "8h" the sign, "-8" the
    // unit, and 2026-02-30 is well formed but no such day.
    for (const char* text : {"", "tomorrow", "17.12.2026", "2026-13-01", "2026-02-30", "2026-12-17 25:00",
                             "2026-12-17 08", "2026-12-17T08:00+25:00", "2026-12-17T08:00 UTC", "1734422400",
                             "25:00", "6:00", "8h", "-8", "-8s", "+8h", "-h"}) {
        QString problem;
        EXPECT_FALSE(ParseRecordsTime(QString::fromLatin1(text), TimeBound::kSince, problem, now)) << text;
        // Whatever the bad text, even an empty one, the refusal has to show an example of a form
        // that is taken.
        EXPECT_NE(problem.indexOf("2026-12-17 08:00 (local time)"), -1)
            << text << ": " << problem.toStdString();
    }
}

// Supplies the subcommand and a database, so that each case lists just the options it is about.
std::optional<CliOptions> Parse(const QStringList& arguments, std::string& problem) {
    return ParseCommandLine(QStringList{"records", "--db", "sqlite:station.db"} + arguments, problem);
}

TEST(RecordsOptions, ReadTheFilterAndRefuseWhatCannotMatch) {
    std::string problem;
    // The until date ends at local midnight of the 18th. Even at UTC+14 that is 10:00 UTC on the
    // 17th, still after the since time of 08:00 UTC, so the range is valid in every zone.
    const auto options =
        Parse({"--station", "bench-1", "--since", "2026-12-17T08:00Z", "--until", "2026-12-17", "--result",
               "pass, no-reply", "--result", "skipped,pass", "--summary"},
              problem);
    ASSERT_TRUE(options) << problem;
    EXPECT_TRUE(options->summary);
    EXPECT_EQ(options->filter.station, "bench-1");
    EXPECT_EQ(options->filter.since, Utc(17, 8, 0));
    EXPECT_EQ(options->filter.until, Local(18, 0, 0));
    // Repeated --result options add up in order of first mention: the space before "no-reply" is
    // dropped, and the second "pass" adds nothing.
    EXPECT_EQ(options->filter.results, (std::vector<RecordResult>{RecordResult::kPass, RecordResult::kNoReply,
                                                                  RecordResult::kSkipped}));

    const struct {
        QStringList arguments;
        // A fragment looked for anywhere in the message, so the wording around it may change. For
        // "pass," it shows that the empty word after the comma is refused, not skipped.
        const char* problem;
    } refused[] = {
        {{"--result", "passed"},
         "--result \"passed\" is none of pass, differs, no-reply, bad-response, port-error, skipped"},
        {{"--result", "pass,"}, "--result \"\" is none of"},
        {{"--since", "2026-12-17 08:00", "--until", "2026-12-17T07:00"}, "--until is not after --since"},
        {{"--until", "noon"}, "--until: \"noon\" is not a time such as"},
        {{"--station", " "}, "--station: an empty name"},
        {{"--summary", "--csv"}, "not --csv"},
        {{"--summary", "--ids"}, "not --ids"},
        {{"--summary", "--failures"}, "not --failures"},
        {{"--failures", "--ids"}, "--ids --burnt"},
        {{"--failures", "--burnt"}, "--ids --burnt"},
        {{"--spend-unaccounted", "run", "--utc"}, "no other records option"},
    };
    for (const auto& r : refused) {
        // Declared inside the loop, so a message left by one case cannot satisfy the next.
        std::string why;
        EXPECT_FALSE(Parse(r.arguments, why)) << r.arguments.join(' ').toStdString();
        EXPECT_NE(why.find(r.problem), std::string::npos) << why;
    }
}

}  // namespace
