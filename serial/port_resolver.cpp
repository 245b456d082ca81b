#include "serial/port_resolver.h"

#include <QtGlobal>

#include "serial/port_names.h"

// The machine's serial ports in COM order, looked at once and only when some number needs them:
// the look takes tens of milliseconds.
class ComNumbering::MachineLook {
public:
    const std::vector<std::string>& Devices() {
        if (!looked_) {
            devices_ = MachineSerialDevices();
            looked_ = true;
        }
        return devices_;
    }

private:
    std::vector<std::string> devices_;
    bool looked_ = false;
};

PortResolver GivenDevicePort(std::string path) {
    return [path = std::move(path)](int) { return PortDevice{path, path, false, ""}; };
}

ComNumbering::ComNumbering(std::function<std::string(int)> pinned, std::string pinPlace)
    : pinned_(std::move(pinned)), pinPlace_(std::move(pinPlace)) {}

PortDevice ComNumbering::operator()(int port) const {
    MachineLook machine;
    return Resolve(port, machine);
}

std::vector<PortDevice> ComNumbering::First(int count) const {
    MachineLook machine;
    std::vector<PortDevice> devices;
    for (int port = 1; port <= count; ++port) devices.push_back(Resolve(port, machine));
    return devices;
}

PortDevice ComNumbering::Resolve(int port, MachineLook& machine) const {
    PortDevice device;
    device.pinPlace = pinPlace_;
    if (pinned_ && port >= 1) device.path = pinned_(port);
    device.pinned = !device.path.empty();
    if (device.pinned || port < 1) return device;
#ifdef Q_OS_WIN
    (void)machine;
    device.path = "COM" + std::to_string(port);
#else
    const std::vector<std::string>& devices = machine.Devices();
    if (static_cast<std::size_t>(port) <= devices.size()) device.path = devices[port - 1];
#endif
    return device;
}
