// `qv880 records`: the module records of a station database, for a spreadsheet or a script; the
// IDs taken; or a summary per station. Each takes the records and IDs a RecordFilter chooses.
#pragma once

#include <ostream>

#include "station/database_url.h"
#include "station/record_export.h"
#include "station/record_filter.h"

enum class RecordsFormat { kCsv, kJsonLines };
// The module records, every taken ID (--ids), a summary per station and a total (--summary; a
// table, or with kJsonLines one object), the failed modules (--failures: port, ID, why in English,
// time) or the IDs spent without a pass (--ids --burnt, with why).
enum class RecordsTable { kModules, kIds, kSummary, kFailures, kBurnt };

struct RecordsRequest {
    RecordsTable table = RecordsTable::kModules;
    RecordsFormat format = RecordsFormat::kCsv;
    RecordFilter filter;
    TimesShown times = TimesShown::kLocal;  // --utc: as stored
};

// `records --spend-unaccounted RUN`: spends every ID still leased to `run`, a run that ended without
// settling them, and says how many. Refuses a run that still lives. Returns the exit status.
int SpendUnaccountedIds(const DatabaseUrl& url, const QString& run, std::ostream& out, std::ostream& errors);

// A --station that names no station of the database is no error (the table is empty, status 0),
// but a note on `errors` says so and names the stations there are. Returns the exit status.
int PrintRecords(const DatabaseUrl& url, const RecordsRequest& request, std::ostream& out,
                 std::ostream& errors);
