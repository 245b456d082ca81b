// Section "Ports" of a settings file: COM names pinned to devices by hand, for example
// COM1=/dev/serial/by-id/usb-..., so that a module keeps its COM name whatever else is plugged in.
#pragma once

#include <functional>
#include <string>

#include "settings/settings_file.h"

// The device `mapping` pins to a COM number, in the file's bytes; "" for none.
std::function<std::string(int port)> PinnedDevices(PortMapping mapping);

// Where pins are written, for advice: "section [Ports] of IDCode.ini".
std::string PinPlace(const std::string& settingsPath);
