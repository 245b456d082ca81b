/*
 * Turns the port named by the user into a PortTarget: a COM number plus the settings file that
 * says which device it stands for. A COM name keeps the caller's settings file. Other text is
 * taken as a device path and gets a settings file of its own, in a temporary folder created on
 * first need, that pins COM1 to it.
 */
#include "tools/cli/port_target.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <limits>

#include "settings/profile.h"
#include "settings/settings_file.h"

std::optional<int> ComNumber(const std::string& port) {
    // "com7" gives 7; "COM0" and "COM07" do not match, so Resolve treats them as device paths.
    static const QRegularExpression comName("^COM([1-9][0-9]{0,4})$",
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = comName.match(QString::fromStdString(port));
    if (!match.hasMatch()) return std::nullopt;
    const int number = match.captured(1).toInt();
    // Five digits can exceed the limit of 32767: "COM40000" matches the pattern but is turned down
    // here.
    if (number > std::numeric_limits<int16_t>::max()) return std::nullopt;  // CommPort is 16-bit
    return number;
}

PortTargets::PortTargets(std::string settingsPath) : settingsPath_(std::move(settingsPath)) {}

std::optional<PortTarget> PortTargets::Resolve(const std::string& port, std::string& problem) {
    // The device stays empty for a COM name, which makes ModuleJob::Start skip its check that the
    // device exists.
    if (const auto number = ComNumber(port)) return PortTarget{port, settingsPath_, *number, ""};
    if (port.empty()) {
        problem = "an empty port name";
        return std::nullopt;
    }

    if (!mappings_) mappings_.emplace();
    if (!mappings_->isValid()) {
        problem = "cannot create a temporary folder: " + mappings_->errorString().toStdString();
        return std::nullopt;
    }
    // Each path needs its own file because all of them use the key COM1; in a shared file the
    // second would replace the first.
    const std::string mapping =
        mappings_->filePath(QString("port-%1.ini").arg(++mappingCount_)).toStdString();
    const std::string device = QFileInfo(QString::fromStdString(port)).absoluteFilePath().toStdString();
    // The profile reader trims blanks around a value unless it is quoted.
    const bool padded = device.front() == ' ' || device.back() == ' ';
    if (!WritePrivateProfileString(kPortsSection, "COM1", padded ? "\"" + device + "\"" : device, mapping)) {
        problem = "cannot write " + mapping;
        return std::nullopt;
    }
    // The 1 must agree with the COM1 key written above.
    return PortTarget{port, mapping, 1, device};
}
