// What naming and opening a serial port takes on this system. One implementation per system
// (port_system_*.cpp), chosen in CMake, which also
// defines RealDevicePath (port_names.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

// The device COM`port` stands for when nothing is pinned to it. `adapters` gives the machine's USB
// serial adapters in COM order, looked at only if this system numbers ports that way.
std::string UnpinnedComDevice(int port, const std::function<const std::vector<std::string>&()>& adapters);

// Whether the system refuses us the device (rather than another program holding it).
bool AccessDenied(const std::string& device);

// The group that may use the device, "" when the system has no such thing.
std::string DeviceGroup(const std::string& device);

// What the device is when it cannot be a serial port ("a FIFO", "a regular file", "a device that is
// no terminal"), "" when it may be one. Asked only once opening it as a port has failed.
std::string NotASerialPort(const std::string& device);
