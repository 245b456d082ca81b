// `qv880 scan`: the serial ports where a module may be, whether a module answers a read request
// there, and its parameters. All ports are asked at once, so a scan takes one reply limit at most.
// The machine's own UARTs are left alone unless pinned or asked for: a request and 9600 baud would
// disturb whatever is on them, a console or another device.
#pragma once

#include <ostream>
#include <string>

#include "tools/cli/port_list.h"

// Whether a scan asks the port by default: a USB serial adapter, or a port pinned in the settings
// file.
bool ScannedByDefault(const PortRow& port);

// `settingsPath`: the file whose "Ports" section maps COM names, as for `qv880 ports`; `allPorts`:
// every port the system lists. Returns the exit status: 0 when a module answered well somewhere;
// otherwise the worst status of a port that failed (a bad response, a port error), or 2 when
// nothing answered at all (or there was nothing to ask); 130 when Ctrl-C or SIGTERM ended the scan,
// in which case `errors` names the ports still being asked and their rows say "interrupted".
int RunScan(const std::string& settingsPath, bool json, bool allPorts, std::ostream& out,
            std::ostream& errors);
