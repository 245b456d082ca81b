// The descriptions of the serial control's errors, written for the operator: what went wrong with
// which device, and what to do about it.
#pragma once

#include <string>

#include "serial/comm_error.h"
#include "serial/port_resolver.h"

// How messages name COM`port` on `device`: "COM3 (/dev/ttyUSB0)", just "COM3" where that is the
// device's own name, or as the resolver says.
std::string PortLabel(int port, const PortDevice& where, const std::string& device);

// COM`port` names no device (`where.path` is ""), or the device it names does not exist. The first
// is also what the window's port tips say.
CommError NoSuchPortError(int port, const PortDevice& where);
CommError PortBusyError(const std::string& label);
// Names the group that owns `device` and how to join it.
CommError PortPermissionError(const std::string& label, const std::string& device);
// `what` says what the device is instead: "a FIFO".
CommError NotASerialPortError(const std::string& label, const std::string& what);
CommError PortNotOpenError();
CommError PortAlreadyOpenError(int port);
