// Which device a COM number stands for. The serial control asks a resolver each time it opens a
// port; the window numbers ports as its settings file says, the command-line tool may instead name
// a device path outright.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "serial/port_names.h"

struct PortDevice {
    std::string path;      // the device to open, in the system's bytes; "" when the number names none
    std::string shownAs;   // how messages name the port; "" names it "COMn (device)"
    bool pinned = false;   // `path` was named for the number by hand, in `pinPlace`
    std::string pinPlace;  // where a COM number can be pinned to a device, for advice; "" for nowhere
    int adapters = 0;      // USB serial adapters numbered when this number was looked up, for advice
};

// From a COM number (1 for COM1) to the device it stands for now.
using PortResolver = std::function<PortDevice(int port)>;

// A device path given as it stands: every number stands for it, and messages name it as given.
PortResolver GivenDevicePort(std::string path);

// COM numbers as the window gives them: a device pinned to the number by hand wins; otherwise the
// n-th USB serial adapter (see port_names.h), or on Windows the system's own COMn.
class ComNumbering {
public:
    // `pinned` gives the device pinned to a number, "" for none; `pinPlace` says where pins are
    // written ("section [Ports] of IDCode.ini"). Adapters are looked for in `deviceFolder`.
    ComNumbering(std::function<std::string(int port)> pinned, std::string pinPlace,
                 std::string deviceFolder = kDeviceFolder);

    PortDevice operator()(int port) const;
    // COM1 to COM`count`, with one look at the machine's ports for all of them.
    std::vector<PortDevice> First(int count) const;

private:
    class MachineLook;
    PortDevice Resolve(int port, MachineLook& machine) const;

    std::function<std::string(int)> pinned_;
    std::string pinPlace_;
    std::string deviceFolder_;
};
