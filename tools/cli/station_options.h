// The options of `qv880 station` and `qv880 records` beyond the write options: where modules
// appear, the ID range, the database, the station's name and the limit.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "station/database_url.h"
#include "station/id_allocator.h"
#include "tools/cli/station_watcher.h"

struct StationOptions {
    std::vector<WatchPattern> patterns;
    IdRange range;
    DatabaseUrl database;
    QString name;   // empty: the host name
    int limit = 0;  // 0: no limit
};

// Where a station looks for modules when no --watch is given: USB serial adapters.
inline const char* const kDefaultWatchPatterns[] = {"/dev/ttyUSB*", "/dev/ttyACM*"};

// The --db URL, or the default. Nothing, with the reason, for a URL that is not one.
std::optional<DatabaseUrl> ReadDatabaseOption(const QCommandLineParser& parser, std::string& problem);

// Everything `qv880 station` takes besides the profile. Nothing, with the reason, on a usage error.
std::optional<StationOptions> ReadStationOptions(const QCommandLineParser& parser, std::string& problem);
