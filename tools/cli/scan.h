// `qv880 scan`: every serial port of the machine, whether a module answers a read request there,
// and its parameters. All ports are asked at once, so a scan takes one reply limit at most.
#pragma once

#include <ostream>
#include <string>

// `settingsPath`: the file whose "Ports" section maps COM names, as for `qv880 ports`. Returns the
// exit status: 0, whatever the ports answered; 130 when Ctrl-C or SIGTERM ended the scan, in which
// case `errors` names the ports still being asked and their rows say "interrupted".
int RunScan(const std::string& settingsPath, bool json, std::ostream& out, std::ostream& errors);
