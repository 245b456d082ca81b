// `qv880 records --summary` as people read it (a table, a line per station) and as scripts do
// (one JSON object).
#pragma once

#include <QJsonObject>
#include <ostream>
#include <vector>

#include "station/record_summary.h"

// A header line and a line per station, columns as wide as their content; "-" where a value is
// unknown. Times are UTC, as stored.
void PrintSummaryTable(const std::vector<RecordSummary>& summaries, std::ostream& out);

// {"stations": [{"station", "results": {"pass": N, ...every result}, "modules", "first_at",
// "last_at", "modules_per_hour", "median_ms", "ids_used", "id_range", "ids_left"}, ...]}; unknown
// values null.
QJsonObject SummaryJson(const std::vector<RecordSummary>& summaries);
