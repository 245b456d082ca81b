// The machine's serial ports as the system describes them, found without opening any: a scan or a
// port list must never touch a UART that belongs to something else on the board. Defined in
// system_serial_ports_{linux,other}.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SystemSerialPort {
    std::string device;  // the device file: "/dev/ttyUSB0"
    std::optional<uint16_t> vendorId;
    std::optional<uint16_t> productId;
    std::string serialNumber;  // "" when unknown, as the rest
    std::string description;
    std::string manufacturer;
};

// By device name. `sysRoot` is where the kernel's device tree is mounted (Linux only; a test gives
// a tree of its own).
std::vector<SystemSerialPort> SystemSerialPorts(const std::string& sysRoot = "/sys");
