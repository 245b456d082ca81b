// The tool's command line: a subcommand, the ports it works on and the parameters to write.
#pragma once

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "job/module_fields.h"
#include "station/record_filter.h"
#include "tools/cli/cli_option_table.h"
#include "tools/cli/station_options.h"

struct CliOptions {
    Command command = Command::kHelp;
    const CliCommand* helpCommand = nullptr;  // help: the command it is asked for; null: every one
    std::vector<std::string> ports;           // device paths or COM names, in the order given
    SettingsChoice choice;                    // write: what to change
    bool json = false;
    bool save = false;        // write: keep the acknowledged set in IDCode.ini, as the window does
    bool quiet = false;       // only errors on standard error, nothing on standard output
    bool verbose = false;     // every byte sent and received, with times, on standard error
    bool csv = false;         // records
    bool ids = false;         // records: every taken ID instead of the module records
    bool summary = false;     // records: per station counts instead of the records
    bool failures = false;    // records: the failed modules only, with why
    bool burnt = false;       // records --ids: the IDs spent without a pass only
    bool utc = false;         // records: times in UTC instead of local time
    QString spendRun;         // records: the run whose unaccounted IDs to spend
    RecordFilter filter;      // records: which records and IDs
    bool allPorts = false;    // scan: every serial port, not only USB adapters and pinned ports
    StationSettings station;  // station; records: the database only
};

// Parses the arguments after the program's name. Nothing, with the reason, on a usage error.
std::optional<CliOptions> ParseCommandLine(const QStringList& arguments, std::string& problem);
