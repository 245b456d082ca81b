// What a production station is set up with besides the profile it writes: where modules appear,
// the ID range, the database, the station's name and the limit.
#pragma once

#include <QString>
#include <vector>

#include "production/station_watcher.h"
#include "station/database_url.h"
#include "station/id_allocator.h"

struct StationSettings;
// The station's name: the one given, or this host's name.
QString StationNameOf(const StationSettings& settings);

struct StationSettings {
    std::vector<WatchPattern> patterns;
    IdRange range;
    DatabaseUrl database;
    QString name;      // empty: the host name
    int limit = 0;     // modules to handle before stopping; 0: no limit
    QString onResult;  // a program run with each committed record; empty: none
    // The station's journal, its name's lock beside it; empty: DefaultJournalPath() of its name and
    // database, and NameLockPath() of its name.
    QString journal;
};
