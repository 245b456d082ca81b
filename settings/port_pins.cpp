#include "settings/port_pins.h"

#include "settings/profile.h"
#include "settings/settings_file.h"

namespace {

constexpr std::size_t kDevicePathBuffer = 4096;

}  // namespace

std::string PinnedDevice(const std::string& settingsPath, int port) {
    return GetPrivateProfileString(kPortsSection, "COM" + std::to_string(port), "", kDevicePathBuffer,
                                   settingsPath);
}

std::string PinPlace(const std::string& settingsPath) {
    return std::string("section [") + kPortsSection + "] of " + settingsPath;
}
