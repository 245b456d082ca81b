// `qv880 records`: the module records of a station database, for a spreadsheet or a script; the
// IDs taken; or a summary per station. Each takes the records and IDs a RecordFilter chooses.
#pragma once

#include <ostream>

#include "station/database_url.h"
#include "station/record_filter.h"

enum class RecordsFormat { kCsv, kJsonLines };
// The module records, every taken ID (--ids), or a summary per station (--summary; a table, or
// with kJsonLines one object).
enum class RecordsTable { kModules, kIds, kSummary };

struct RecordsRequest {
    RecordsTable table = RecordsTable::kModules;
    RecordsFormat format = RecordsFormat::kCsv;
    RecordFilter filter;
};

// `records --spend-unaccounted RUN`: spends every ID still leased to `run`, a run that ended without
// settling them, and says how many. Refuses a run that still lives. Returns the exit status.
int SpendUnaccountedIds(const DatabaseUrl& url, const QString& run, std::ostream& out, std::ostream& errors);

// Returns the exit status.
int PrintRecords(const DatabaseUrl& url, const RecordsRequest& request, std::ostream& out,
                 std::ostream& errors);
