// Which device a PORT argument names, as a resolver the serial control takes: a COM name numbered
// as the window numbers it, or a device path as it stands.
#pragma once

#include <optional>
#include <string>

#include "serial/port_resolver.h"
#include "settings/settings_file.h"

struct PortTarget {
    std::string name;   // as given, for reports
    int comNumber = 0;  // the CommPort value to open: 1 for COM1, and 1 for a device path
    PortResolver resolver;
};

// COM numbers as the window gives them, with the pins of the settings file at `settingsPath` as it
// is now, or with `pins` already read from it.
ComNumbering SettingsFileNumbering(const std::string& settingsPath);
ComNumbering SettingsFileNumbering(const std::string& settingsPath, PortMapping pins);

class PortTargets {
public:
    // `settingsPath`: the file that pins COM names to devices, as for the window.
    explicit PortTargets(std::string settingsPath);

    // A COM name ("COM3", any case) is numbered like the window's port list; a device path names
    // that device whatever the settings file pins. Nothing, with the reason, for an empty name.
    std::optional<PortTarget> Resolve(const std::string& port, std::string& problem) const;

private:
    ComNumbering numbering_;
};

// The COM number of a COM name ("com12" gives 12); nothing for anything else.
std::optional<int> ComNumber(const std::string& port);
