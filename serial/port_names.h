// Which device a COM number names on this machine when no entry pins one: the USB serial adapters,
// never the machine's own UARTs, which would take a module's frames if its adapter were unplugged.
#pragma once

#include <string>
#include <vector>

// Where the system keeps its device files.
inline constexpr const char* kDeviceFolder = "/dev";

// True for the device file name of a USB serial adapter: ttyUSB* and ttyACM* (Linux), cu.usbserial*
// and cu.usbmodem* (macOS).
bool IsUsbSerialAdapter(const std::string& fileName);

// True when `a` comes before `b` with runs of digits compared as numbers.
bool NaturalLess(const std::string& a, const std::string& b);

// The USB serial adapters in `folder`, as paths, in natural order of their file names (ttyUSB2
// before ttyUSB10): COM1 is the first. Names are the system's bytes.
std::vector<std::string> UsbSerialAdapters(const std::string& folder = kDeviceFolder);

// One spelling per device, so that two names of one port are seen to be the same: on POSIX systems
// the real path, every symbolic link resolved, "" when it does not exist (paths are the system's
// bytes, which need not be UTF-8); on Windows the port's name without the device namespace prefix, in
// capitals ("\\.\com3" is COM3). Defined in port_system_*.cpp.
std::string RealDevicePath(const std::string& path);
