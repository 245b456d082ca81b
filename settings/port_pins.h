// Section "Ports" of a settings file: COM names pinned to devices by hand, for example
// COM1=/dev/serial/by-id/usb-..., so that a module keeps its COM name whatever else is plugged in.
#pragma once

#include <string>

// The device pinned to COM`port` in the file at `settingsPath`, in the file's bytes; "" for none.
std::string PinnedDevice(const std::string& settingsPath, int port);

// Where pins are written, for advice: "section [Ports] of IDCode.ini".
std::string PinPlace(const std::string& settingsPath);
