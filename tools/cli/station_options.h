// The options of `qv880 station` and `qv880 records` beyond the write options, read into the
// station's settings.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "production/station_settings.h"
#include "station/database_url.h"

// The --db URL, or the default. Nothing, with the reason, for a URL that is not one.
std::optional<DatabaseUrl> ReadDatabaseOption(const QCommandLineParser& parser, std::string& problem);

// Everything `qv880 station` takes besides the profile. Nothing, with the reason, on a usage error.
std::optional<StationSettings> ReadStationOptions(const QCommandLineParser& parser, std::string& problem);

// Whether the --on-result program can be run as given: it exists, is executable and is not a command
// with arguments (it runs without a shell). Checked as the station starts, before anything is
// opened; empty: no program. False, with the reason, otherwise.
bool CheckOnResultProgram(const QString& program, std::string& problem);
