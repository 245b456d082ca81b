// `qv880 ports`: the machine's serial ports under the COM names the window gives them, and the
// devices the settings file pins, as a table or as JSON.
#pragma once

#include <QJsonObject>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct PortRow {
    std::string com;       // "COM3"; "" for a port that no COM name stands for
    std::string device;    // as pinned or found, in the system's bytes
    bool pinned = false;   // named in section "Ports" of the settings file
    bool missing = false;  // there is no such device
    std::optional<uint16_t> vendorId;
    std::optional<uint16_t> productId;
    std::string serialNumber;  // "" when unknown, as the rest
    std::string description;
    std::string manufacturer;
};

// COM1 to COM10 (more when more USB serial adapters are attached) and every pinned COM number, each
// with the device it stands for (a number that stands for none is left out); then the machine's
// serial ports that no COM name stands for. `settingsPath` is the file that pins COM names.
std::vector<PortRow> PortRows(const std::string& settingsPath);

// Columns as wide as their widest entry.
void PrintPortTable(const std::vector<PortRow>& rows, std::ostream& out);
// A row as the JSON format has it, unknown values null.
QJsonObject PortJson(const PortRow& row);
// One object in the tool's JSON format: {"format_version": 1, "ports": [...]}, unknown values null.
void PrintPortJson(const std::vector<PortRow>& rows, std::ostream& out);

void ListPorts(const std::string& settingsPath, bool json, std::ostream& out);
