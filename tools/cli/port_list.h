// `qv880 ports`: the machine's serial ports under the COM names the window gives them.
#pragma once

#include <ostream>
#include <string>

// `settingsPath`: the file whose "Ports" section maps COM names.
void ListPorts(const std::string& settingsPath, std::ostream& out);
