/*
 * Wraps pinned ports in a lookup function and words their place in the settings.
 */
#include "settings/port_pins.h"

std::function<std::string(int)> PinnedDevices(PortMapping mapping) {
    // Moved into the closure, the mapping outlives this call.
    return [mapping = std::move(mapping)](int port) {
        const auto pin = mapping.find(port);
        return pin == mapping.end() ? std::string() : pin->second;
    };
}

std::string PinPlace(const std::string& settingsPath) {
    return std::string("section [") + kPortsSection + "] of " + settingsPath;
}
