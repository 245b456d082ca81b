// A shift at a glance: per station, how many modules ended how, when the first and the last were
// done, how fast they came, how long one took, and the IDs used and left.
//
// Throws StationError when the database fails.
#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "station/id_allocator.h"
#include "station/record_filter.h"
#include "station/record_store.h"
#include "station/station_database.h"

// Under this, the time between the first and the last record makes no rate (see modulesPerHour).
inline constexpr qint64 kShortestRateSpanMs = 60 * 1000;

struct RecordSummary {
    QString station;
    std::array<qint64, kRecordResultCount> results{};  // in the order of kRecordResults
    qint64 modules = 0;                                // records, whatever their result
    QDateTime first;                                   // the first record's finished_at; invalid with none
    QDateTime last;
    // Records an hour between the first and the last; nothing with fewer than two records or less
    // than kShortestRateSpanMs between them, where a burst of modules plugged in at once would read
    // as millions an hour.
    std::optional<double> modulesPerHour;
    // The median of the records' `ms` (from opening the port to the result); nothing with none.
    std::optional<qint64> medianMs;
    qint64 idsUsed = 0;             // IDs the station took, as `records --ids` lists them
    std::optional<IdRange> range;   // the range the station last registered with, when recorded
    std::optional<qint64> idsLeft;  // free IDs of that range now, whichever station took the others
};

// One summary per station that has a record or an ID the filter takes, by name. The filter applies
// to the records and to the IDs as for the exports; the IDs left are those of the range now.
// With `total`, also the sum over them all: its station empty, the counts and IDs used summed, the
// first and last records of any station, the rate over that span, the median of every record, and
// no range.
std::vector<RecordSummary> SummarizeRecords(StationDatabase& db, const RecordFilter& filter = {},
                                            RecordSummary* total = nullptr);
