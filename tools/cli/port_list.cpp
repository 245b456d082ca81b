#include "tools/cli/port_list.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <set>
#include <string>
#include <vector>

#include "tools/cli/port_target.h"

namespace {

// The window's port list runs from COM1 to COM10; a machine with more ports shows them all.
constexpr int kWindowComEntries = 10;

QString Canonical(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

std::string UsbIds(const QSerialPortInfo& info) {
    if (!info.hasVendorIdentifier() || !info.hasProductIdentifier()) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", info.vendorIdentifier(), info.productIdentifier());
    return text;
}

std::string OrDash(const QString& text) { return text.isEmpty() ? "-" : text.toStdString(); }

void PrintRow(std::ostream& out, const std::string& com, const std::string& device, const std::string& usb,
              const std::string& serial, const std::string& description) {
    out << std::left << std::setw(7) << com << std::setw(28) << device << std::setw(11) << usb
        << std::setw(18) << serial << description << "\n";
}

}  // namespace

void ListPorts(const std::string& settingsPath, std::ostream& out) {
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    std::set<QString> listed;

    PrintRow(out, "COM", "DEVICE", "USB", "SERIAL", "DESCRIPTION");
    const int entries = std::max<int>(kWindowComEntries, ports.size());
    const std::vector<PortDevice> devices = SettingsFileNumbering(settingsPath).First(entries);
    for (int n = 1; n <= entries; ++n) {
        const QString device = QString::fromStdString(devices[n - 1].path);
        if (device.isEmpty()) continue;
        const QString canonical = Canonical(device);
        const auto info = std::find_if(ports.begin(), ports.end(), [&](const QSerialPortInfo& p) {
            return Canonical(p.systemLocation()) == canonical;
        });
        const std::string com = "COM" + std::to_string(n);
        if (info == ports.end()) {
            PrintRow(out, com, device.toStdString(), "-", "-", "-");
            continue;
        }
        listed.insert(info->systemLocation());
        PrintRow(out, com, device.toStdString(), UsbIds(*info), OrDash(info->serialNumber()),
                 OrDash(info->description()));
    }
    // Ports that a "Ports" mapping has pushed out of the COM range.
    for (const QSerialPortInfo& info : ports) {
        if (listed.count(info.systemLocation())) continue;
        PrintRow(out, "-", info.systemLocation().toStdString(), UsbIds(info), OrDash(info.serialNumber()),
                 OrDash(info.description()));
    }
}
