// Which device a PORT argument names, in the form the serial control takes: a COM number looked
// up in a settings file's "Ports" section, or else by the machine's port order.
#pragma once

#include <QTemporaryDir>
#include <optional>
#include <string>

struct PortTarget {
    std::string name;          // as given, for reports
    std::string settingsPath;  // the file whose "Ports" section the control consults
    int comNumber = 0;         // 1 for COM1
    std::string device;        // the device path given, "" for a COM name
};

class PortTargets {
public:
    // `settingsPath`: the file that maps COM names, as for the window.
    explicit PortTargets(std::string settingsPath);

    // A COM name ("COM3", any case) goes through the settings file like the window's port list.
    // A device path gets a mapping file of its own, so the control opens exactly that device
    // whatever the settings file maps. Nothing, with the reason, when that cannot be done.
    std::optional<PortTarget> Resolve(const std::string& port, std::string& problem);

private:
    std::string settingsPath_;
    std::optional<QTemporaryDir> mappings_;  // made on the first device path
    int mappingCount_ = 0;
};

// The COM number of a COM name ("com12" gives 12); nothing for anything else.
std::optional<int> ComNumber(const std::string& port);
