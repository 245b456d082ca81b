// The descriptions of the serial control's errors, written for the operator: what went wrong with
// which device, and what to do about it.
#pragma once

#include <string>

#include "serial/comm_error.h"

// `device` is "" when nothing names the port at all.
CommError NoSuchPortError(int port, const std::string& device);
CommError PortBusyError(int port, const std::string& device);
// Names the group that owns the device and how to join it.
CommError PortPermissionError(int port, const std::string& device);
CommError PortNotOpenError();
CommError PortAlreadyOpenError(int port);
