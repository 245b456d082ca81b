// `qv880 records`: every module record of a station database, for a spreadsheet or a script.
#pragma once

#include <ostream>

#include "station/database_url.h"

enum class RecordsFormat { kCsv, kJsonLines };
// The module records, or with --ids every taken ID.
enum class RecordsTable { kModules, kIds };

// Returns the exit status.
int PrintRecords(const DatabaseUrl& url, RecordsTable table, RecordsFormat format, std::ostream& out,
                 std::ostream& errors);
