// Serial ports on Windows: COMn is the system's own COMn, and the system opens a port for one
// program at a time, so a port that will not open is held by someone else, not forbidden to us.
#include <cctype>

#include "serial/port_names.h"
#include "serial/port_system.h"

std::string UnpinnedComDevice(int port, const std::function<const std::vector<std::string>&()>&) {
    return port < 1 ? "" : "COM" + std::to_string(port);
}

// Windows names a port without regard to case, with or without the device namespace prefix:
// "com3", "COM3" and "\\.\COM3" are one port.
std::string RealDevicePath(const std::string& path) {
    std::string canonical = path.rfind("\\\\.\\", 0) == 0 ? path.substr(4) : path;
    for (char& c : canonical) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return canonical;
}

bool AccessDenied(const std::string&) { return false; }

std::string DeviceGroup(const std::string&) { return ""; }

// A name the system opens as a port is a port.
std::string NotASerialPort(const std::string&) { return ""; }
