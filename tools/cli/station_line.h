// The line `qv880 station` prints for each module it configured: "PASS PORT id=N 412 ms",
// "FAIL PORT id=N no reply: ...", "SKIP PORT id=N already configured". Operators and their scripts
// read it; its words do not change.
#pragma once

#include <string>

#include "production/station_events.h"

// Empty for a module left untouched (no ID was left for it).
std::string ResultLine(const ModuleEnd& end);
