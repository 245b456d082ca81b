/*
 * Builds per-station figures in two passes over the database, first the records and then the spent
 * IDs, both under the same filter. Each record is counted twice, for its station and for the
 * overall sum, and its duration is kept aside. Medians and rates are worked out only after both
 * passes, since they need the complete durations and the final first and last times.
 */
#include "station/record_summary.h"

#include <algorithm>
#include <map>

#include "station/station_registry.h"

namespace {

std::size_t IndexOf(RecordResult result) {
    return std::size_t(std::find(std::begin(kRecordResults), std::end(kRecordResults), result) -
                       std::begin(kRecordResults));
}

// Sorts the caller's vector in place. An odd count gives the middle value; an even one the mean of
// the middle two, so 10 and 13 give (10 + 13 + 1) / 2 = 12.
std::optional<qint64> Median(std::vector<qint64>& values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2) return values[middle];
    // Rounded half up, as the mean of two whole milliseconds.
    return (values[middle - 1] + values[middle] + 1) / 2;
}

// Counts a record's result, time and duration into `summary`.
void Count(RecordSummary& summary, std::vector<qint64>& durations, const QString& result, const QDateTime& at,
           qint64 ms) {
    // A word that names no known result still counts as a module, so the results can add up to
    // less than modules.
    if (const auto known = RecordResultOfWord(result)) ++summary.results[IndexOf(*known)];
    ++summary.modules;
    if (at.isValid()) {
        // The query sets no order, so both ends are searched for rather than taken from the first
        // and last row.
        if (!summary.first.isValid() || at < summary.first) summary.first = at;
        if (!summary.last.isValid() || at > summary.last) summary.last = at;
    }
    durations.push_back(ms);
}

// The median and the rate, once every record is counted.
void Conclude(RecordSummary& summary, std::vector<qint64>& durations) {
    summary.medianMs = Median(durations);
    const qint64 spanMs = summary.first.isValid() ? summary.first.msecsTo(summary.last) : 0;
    // 30 records over 15 minutes give 30 * 3600000 / 900000 = 120 an hour. The minimum span also
    // keeps the divisor above zero.
    if (summary.modules > 1 && spanMs >= kShortestRateSpanMs)
        summary.modulesPerHour = summary.modules * 3600000.0 / spanMs;
}

}  // namespace

std::vector<RecordSummary> SummarizeRecords(StationDatabase& db, const RecordFilter& filter,
                                            RecordSummary* total) {
    RecordSummary all;
    std::vector<qint64> allDurations;
    std::map<QString, RecordSummary> byStation;
    std::map<QString, std::vector<qint64>> durations;
    const auto summaryOf = [&byStation](const QString& station) -> RecordSummary& {
        RecordSummary& summary = byStation[station];
        summary.station = station;
        return summary;
    };

    // A read-only connection doesn't migrate the schema, and before version 3 there is no
    // forwarded_at column to name. Rows are chosen by arrival but timed by finished_at, so first
    // and last can lie outside the filter's span.
    QSqlQuery records =
        db.schemaVersion() >= 3
            ? db.Run("SELECT station, result, finished_at, ms FROM records" QV880_RECORD_FILTER(
                         QV880_RECORD_TIME, "result"),
                     FilterBindings(filter))
            : db.Run("SELECT station, result, finished_at, ms FROM records" QV880_RECORD_FILTER("finished_at",
                                                                                                "result"),
                     FilterBindings(filter));
    while (records.next()) {
        RecordSummary& summary = summaryOf(records.value(0).toString());
        const QString result = records.value(1).toString();
        const QDateTime at = QDateTime::fromString(records.value(2).toString(), Qt::ISODateWithMs);
        const qint64 ms = records.value(3).toLongLong();
        Count(summary, durations[summary.station], result, at, ms);
        Count(all, allDurations, result, at, ms);
    }

    QSqlQuery ids = db.Run("SELECT station, COUNT(*) FROM ids" QV880_RECORD_FILTER(
                               "reserved_at", "reason") " AND state = 'spent' GROUP BY station",
                           FilterBindings(filter));
    while (ids.next()) {
        // Creates the summary of a station that has spent IDs but no records taken by the filter.
        summaryOf(ids.value(0).toString()).idsUsed = ids.value(1).toLongLong();
        all.idsUsed += ids.value(1).toLongLong();
    }

    StationRegistry registry(db);
    std::vector<RecordSummary> summaries;
    for (auto& [station, summary] : byStation) {
        // For a station with IDs only, the lookup adds an empty vector, which leaves the median
        // unset.
        Conclude(summary, durations[station]);
        summary.range = registry.LastRange(station);
        if (summary.range) {
            // Reserved and spent rows both count as taken, and the filter plays no part: a range
            // of size 100 with 30 rows has 70 left.
            const qint64 taken =
                db.Scalar("SELECT COUNT(*) FROM ids WHERE local_id >= :first AND local_id <= :last",
                          {{":first", summary.range->first}, {":last", summary.range->last}})
                    .toLongLong();
            summary.idsLeft = summary.range->size() - taken;
        }
        summaries.push_back(summary);
    }
    if (total) {
        Conclude(all, allDurations);
        *total = all;
    }
    return summaries;
}
