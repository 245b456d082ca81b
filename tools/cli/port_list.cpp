/*
 * Gathers the machine's serial ports into rows and prints them as an aligned table or as JSON.
 * PortRows joins two sources, the ports the system reports and the COM numbering derived from the
 * settings file with its pins, and matches them by real path rather than by the path as written.
 * Rows with a COM name come first in ascending number, then the ports no number reached. Both
 * printers work from the same rows and differ in how they render unknown values and raw bytes.
 */
#include "tools/cli/port_list.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "job/echo_text.h"
#include "job/port_target.h"
#include "serial/port_names.h"
#include "tools/cli/json_output.h"
#include "tools/cli/system_serial_ports.h"

namespace {

// The window's port list runs from COM1 to COM10; a machine with more adapters shows them all.
constexpr int kWindowComEntries = 10;

// What the system says about a serial port, by its real path.
struct KnownPort {
    SystemSerialPort info;
    std::string realPath;
};

// Leaves com, device, pinned and missing alone, so it serves rows with and without a COM name.
void Describe(PortRow& row, const SystemSerialPort& info) {
    row.vendorId = info.vendorId;
    row.productId = info.productId;
    row.serialNumber = info.serialNumber;
    row.description = info.description;
    row.manufacturer = info.manufacturer;
}

// Pads with zeros to four digits, so 0x1a becomes "001a"; a 16-bit value never needs more, and the
// buffer has room for the terminator.
std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

// Characters a terminal shows for UTF-8 text: every byte but continuation bytes.
std::size_t DisplayWidth(const std::string& text) {
    // Continuation bytes have the form 10xxxxxx: in "é" (C3 A9) the first byte counts and the
    // second does not, giving 1.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

QJsonValue TextOrNull(const std::string& text) {
    return text.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(text));
}

}  // namespace

std::vector<PortRow> PortRows(const std::string& settingsPath) {
    std::vector<KnownPort> known;
    // Listed, never opened: a look that opened the board's UARTs could disturb what uses them.
    for (SystemSerialPort& port : SystemSerialPorts()) {
        // Resolved before the move on the next line, which may leave port.device empty.
        const std::string real = RealDevicePath(port.device);
        known.push_back({std::move(port), real});
    }
    const PortMapping pins = MappedPorts(ProfileSnapshot::Read(settingsPath));
    const ComNumbering numbering = SettingsFileNumbering(settingsPath, pins);

    // The set merges the range with the pinned numbers, dropping duplicates and keeping them
    // ascending: with three adapters and a pin on COM12 it holds 1 to 10 and 12.
    std::set<int> numbers;
    const int numbered = std::max<int>(kWindowComEntries, static_cast<int>(UsbSerialAdapters().size()));
    for (int n = 1; n <= numbered; ++n) numbers.insert(n);
    for (const auto& pin : pins) numbers.insert(pin.first);

    std::vector<PortRow> rows;
    std::set<std::string> listed;  // real paths
    for (const int n : numbers) {
        const PortDevice device = numbering(n);
        if (device.path.empty()) continue;
        PortRow row;
        row.com = "COM" + std::to_string(n);
        row.device = device.path;
        row.pinned = device.pinned;
        const std::string real = RealDevicePath(device.path);
        row.missing = real.empty();
        // The test for an empty path keeps a missing device from matching a known port whose own
        // path did not resolve either.
        const auto found = std::find_if(known.begin(), known.end(), [&](const KnownPort& port) {
            return !real.empty() && port.realPath == real;
        });
        if (found != known.end()) {
            Describe(row, found->info);
            // Marks the device, not the number: two COM names for one device each get a row, and
            // the loop below still leaves that device out.
            listed.insert(real);
        }
        rows.push_back(std::move(row));
    }
    // Ports that no COM name stands for: UARTs, and adapters a pin has pushed out of the range.
    for (const KnownPort& port : known) {
        if (listed.count(port.realPath)) continue;
        PortRow row;
        row.device = port.info.device;
        Describe(row, port.info);
        rows.push_back(std::move(row));
    }
    return rows;
}

void PrintPortTable(const std::vector<PortRow>& rows, std::ostream& out) {
    using Cells = std::array<std::string, 5>;
    // The headings are the first line, so they count towards the column widths too.
    std::vector<Cells> lines = {{"COM", "DEVICE", "USB", "SERIAL", "DESCRIPTION"}};
    for (const PortRow& row : rows) {
        // Tests whether the IDs are present, not their value, so an ID of 0 prints as "0000"; one
        // ID without the other shows as "-".
        const std::string usb =
            row.vendorId && row.productId ? Hex4(*row.vendorId) + ":" + Hex4(*row.productId) : "-";
        // Paths come from the settings file and texts from the devices: either may hold bytes a
        // terminal would act on.
        lines.push_back({OrDash(row.com), Printable(row.device, kMessageCharacters), usb,
                         OrDash(Printable(row.serialNumber, kMessageCharacters)),
                         row.missing ? "missing: no such device"
                                     : OrDash(Printable(row.description, kMessageCharacters))});
    }
    std::array<std::size_t, 5> widths{};
    for (const Cells& cells : lines) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(cells[i]));
    }
    for (const Cells& cells : lines) {
        std::string line;
        // The last column gets no padding. Each width is the maximum over these same cells, so the
        // unsigned subtraction cannot wrap: in a column 5 wide, "COM3" is followed by 5 - 4 + 2 =
        // 3 blanks.
        for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
            line += cells[i] + std::string(widths[i] - DisplayWidth(cells[i]) + 2, ' ');
        }
        out << line << cells.back() << "\n";
    }
}

QJsonObject PortJson(const PortRow& row) {
    QJsonObject port;
    port["com"] = TextOrNull(row.com);
    // Decoded as a file name, since the path is held in the system's bytes, while the other texts
    // are read as UTF-8.
    port["device"] = QFile::decodeName(QByteArray::fromStdString(row.device));
    port["pinned"] = row.pinned;
    port["missing"] = row.missing;
    // IDs go out as four-digit hex strings, not numbers; a default QJsonValue is null.
    port["vendor_id"] = row.vendorId ? QJsonValue(QString::fromStdString(Hex4(*row.vendorId))) : QJsonValue();
    port["product_id"] =
        row.productId ? QJsonValue(QString::fromStdString(Hex4(*row.productId))) : QJsonValue();
    port["serial_number"] = TextOrNull(row.serialNumber);
    port["description"] = TextOrNull(row.description);
    port["manufacturer"] = TextOrNull(row.manufacturer);
    return port;
}

void PrintPortJson(const std::vector<PortRow>& rows, std::ostream& out) {
    QJsonArray ports;
    for (const PortRow& row : rows) ports.append(PortJson(row));
    PrintJsonLine({{"ports", ports}}, out);
}

void ListPorts(const std::string& settingsPath, bool json, std::ostream& out) {
    const std::vector<PortRow> rows = PortRows(settingsPath);
    json ? PrintPortJson(rows, out) : PrintPortTable(rows, out);
}
