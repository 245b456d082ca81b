// `qv880 records`: every module record of a station database, for a spreadsheet or a script.
#pragma once

#include <ostream>

#include "station/database_url.h"

enum class RecordsFormat { kCsv, kJsonLines };

// Returns the exit status.
int PrintRecords(const DatabaseUrl& url, RecordsFormat format, std::ostream& out, std::ostream& errors);
