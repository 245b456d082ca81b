// Which device a COM number names on this machine.
#pragma once

#include <string>
#include <vector>

// Orders serial devices the way COM numbers are handed out when the settings file maps none: USB
// adapters (ttyUSB*, ttyACM*) first, then the rest, each group in natural order of the device's
// file name (ttyS2 before ttyS10). Takes and returns device paths.
std::vector<std::string> OrderSerialDevices(std::vector<std::string> devices);

// True when `a` comes before `b` with runs of digits compared as numbers.
bool NaturalLess(const std::string& a, const std::string& b);

// The serial devices of this machine, in COM order.
std::vector<std::string> MachineSerialDevices();
