// `qv880 station`: runs the production engine and renders what it tells, as lines for people or,
// with --json, as one JSON object per event; the engine's end becomes the exit status here.
#pragma once

#include <map>
#include <optional>
#include <ostream>

#include "job/module_fields.h"
#include "production/station_events.h"
#include "production/station_settings.h"
#include "tools/cli/station_exit_status.h"

class StationEngine;

// Runs the station to its end: the exit status, by the rules of `qv880 write`.
int RunStation(const StationSettings& settings, const SettingsChoice& profile, bool json, std::ostream& out,
               std::ostream& errors);


// The engine's events as today's lines: a PASS, FAIL or SKIP line per module and the summary on
// standard output, everything else on standard error; on a terminal a bell on FAIL and one status
// line under them, rewritten in place as modules go: the ports in hand with their steps, and the tally.
class StationPrinter {
public:
    StationPrinter(StationEngine& engine, std::ostream& out, std::ostream& errors);

private:
    void OnStarted(const StationStart& start);
    void OnModuleFinished(const ModuleEnd& end);
    void OnCounts(const StationCounts& counts);
    void OnStopping(const StationStopping& stopping);
    void OnNotice(const StationNotice& notice);
    void OnSummary(const ShiftSummary& summary);
    // Standard error, once the status line is off standard output; it is drawn again after.
    std::ostream& Err();
    void ClearStatus();
    // Draws the status line again where something it shows changed or a message took its place.
    void DrawStatus();

    std::ostream& out_;
    std::ostream& errors_;
    bool terminal_;  // standard output: a bell on FAIL and the status line
    bool statusShown_ = false;
    std::string lastStatus_;
    bool summarized_ = false;               // the last word is said: no status line after it
    std::map<QString, ModuleStep> inHand_;  // by path
    std::optional<StationCounts> counts_;
    IdRange range_;
};
