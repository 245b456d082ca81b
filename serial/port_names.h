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

// The device's real path, every symbolic link resolved; "" when it does not exist. Paths are the
// system's bytes, which need not be UTF-8. On Windows, the name as it stands.
std::string RealDevicePath(const std::string& path);
