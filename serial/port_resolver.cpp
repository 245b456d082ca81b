/*
 * Turns a COM number into a PortDevice, trying the pinned path first and the system's own
 * numbering second. Single lookups and First both go through Resolve with a MachineLook that lives
 * for one call, so adapters plugged in later are seen by the next call.
 */
#include "serial/port_resolver.h"

#include "serial/port_system.h"

// The machine's USB serial adapters in COM order, looked at once and only when some number needs
// them.
class ComNumbering::MachineLook {
public:
    explicit MachineLook(const std::string& folder) : folder_(folder) {}
    const std::vector<std::string>& Adapters() {
        if (!looked_) {
            adapters_ = UsbSerialAdapters(folder_);
            looked_ = true;
        }
        return adapters_;
    }

private:
    // Refers to the caller's string, which must outlive this object; here it is the deviceFolder_
    // of the ComNumbering that makes it.
    const std::string& folder_;
    std::vector<std::string> adapters_;
    // Kept apart from adapters_, because an empty list may be the result of a finished look.
    bool looked_ = false;
};

PortResolver GivenDevicePort(std::string path) {
    return [path = std::move(path)](int) { return PortDevice{path, path, false, ""}; };
}

ComNumbering::ComNumbering(std::function<std::string(int)> pinned, std::string pinPlace,
                           std::string deviceFolder)
    : pinned_(std::move(pinned)), pinPlace_(std::move(pinPlace)), deviceFolder_(std::move(deviceFolder)) {}

PortDevice ComNumbering::operator()(int port) const {
    MachineLook machine(deviceFolder_);
    return Resolve(port, machine);
}

std::vector<PortDevice> ComNumbering::First(int count) const {
    MachineLook machine(deviceFolder_);
    std::vector<PortDevice> devices;
    for (int port = 1; port <= count; ++port) devices.push_back(Resolve(port, machine));
    return devices;
}

PortDevice ComNumbering::Resolve(int port, MachineLook& machine) const {
    PortDevice device;
    device.pinPlace = pinPlace_;
    // An empty pinned_ means no pins, and calling it would throw std::bad_function_call.
    if (pinned_ && port >= 1) device.path = pinned_(port);
    device.pinned = !device.path.empty();
    if (device.pinned || port < 1) return device;
    // The count is filled in only if the system's numbering asks for the adapters. The return type
    // is spelled out because the lambda would otherwise return a copy and leave the reference
    // dangling.
    device.path = UnpinnedComDevice(port, [&]() -> const std::vector<std::string>& {
        const std::vector<std::string>& adapters = machine.Adapters();
        device.adapters = static_cast<int>(adapters.size());
        return adapters;
    });
    return device;
}
