// The exit status of a station: the worst of what happened, by the rules of `qv880 write`. Both
// programs that run a station end with it: `qv880 station`, and `qv880-station --quit-when-done`.
#pragma once

#include "production/station_events.h"

int StationExitStatus(const StationEnd& end);
