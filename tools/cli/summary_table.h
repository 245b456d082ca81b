// `qv880 records --summary` as people read it (a table, a line per station) and as scripts do
// (one JSON object).
#pragma once

#include <QJsonObject>
#include <ostream>
#include <vector>

#include "station/record_export.h"
#include "station/record_summary.h"

// A header line, a line per station and a last line "total" over them all, columns as wide as
// their content; "-" where a value is unknown. Times to the second, in local time with the offset
// or in UTC ("Z"), as `times` says. Modules an hour to one decimal.
void PrintSummaryTable(const std::vector<RecordSummary>& summaries, const RecordSummary& total,
                       TimesShown times, std::ostream& out);

// {"stations": [{"station", "results": {"pass": N, ...every result}, "modules", "first_at",
// "last_at", "modules_per_hour", "median_ms", "ids_used", "id_range", "ids_left"}, ...],
// "total": {the same keys but "station", "id_range" and "ids_left"}}; unknown values null. Times
// ISO 8601 with milliseconds and offset; modules an hour rounded to two decimals.
QJsonObject SummaryJson(const std::vector<RecordSummary>& summaries, const RecordSummary& total,
                        TimesShown times);
