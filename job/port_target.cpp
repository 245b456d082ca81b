/*
 * Turns a port argument into a target the serial link can open. A COM name gets the numbering
 * built from the settings file's pins, and other text that is not empty is taken as a device path.
 */
#include "job/port_target.h"

#include <QRegularExpression>
#include <limits>

#include "settings/port_pins.h"

std::optional<int> ComNumber(const std::string& port) {
    // Five digits at most keep toInt() within range. "COM0" and "COM03" do not match.
    static const QRegularExpression comName("^COM([1-9][0-9]{0,4})$",
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = comName.match(QString::fromStdString(port));
    if (!match.hasMatch()) return std::nullopt;
    const int number = match.captured(1).toInt();
    if (number > std::numeric_limits<int16_t>::max()) return std::nullopt;  // CommPort is 16-bit
    return number;
}

ComNumbering SettingsFileNumbering(const std::string& settingsPath) {
    return SettingsFileNumbering(settingsPath, MappedPorts(ProfileSnapshot::Read(settingsPath)));
}

ComNumbering SettingsFileNumbering(const std::string& settingsPath, PortMapping pins) {
    return ComNumbering(PinnedDevices(std::move(pins)), PinPlace(settingsPath));
}

// The pins are read once, here; all targets resolved later share this numbering.
PortTargets::PortTargets(std::string settingsPath) : numbering_(SettingsFileNumbering(settingsPath)) {}

std::optional<PortTarget> PortTargets::Resolve(const std::string& port, std::string& problem) const {
    // A name ComNumber() turns down, such as "COM40000", goes on below as a device path.
    if (const auto number = ComNumber(port)) return PortTarget{port, *number, numbering_};
    if (port.empty()) {
        problem = "an empty port name";
        return std::nullopt;
    }
    return PortTarget{port, 1, GivenDevicePort(port)};
}
