// Which device a COM number stands for. The serial control asks a resolver each time it opens a
// port; the window numbers ports as its settings file says, the command-line tool may instead name
// a device path outright.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct PortDevice {
    std::string path;      // the device to open, in the system's bytes; "" when the number names none
    std::string shownAs;   // how messages name the port; "" names it "COMn (device)"
    bool pinned = false;   // `path` was named for the number by hand, in `pinPlace`
    std::string pinPlace;  // where a COM number can be pinned to a device, for advice; "" for nowhere
};

// From a COM number (1 for COM1) to the device it stands for now.
using PortResolver = std::function<PortDevice(int port)>;

// A device path given as it stands: every number stands for it, and messages name it as given.
PortResolver GivenDevicePort(std::string path);

// COM numbers as the window gives them: a device pinned to the number by hand wins; otherwise the
// n-th serial port of the machine (see port_names.h).
class ComNumbering {
public:
    // `pinned` gives the device pinned to a number, "" for none; `pinPlace` says where pins are
    // written ("section [Ports] of IDCode.ini").
    ComNumbering(std::function<std::string(int port)> pinned, std::string pinPlace);

    PortDevice operator()(int port) const;
    // COM1 to COM`count`, with one look at the machine's ports for all of them.
    std::vector<PortDevice> First(int count) const;

private:
    class MachineLook;
    PortDevice Resolve(int port, MachineLook& machine) const;

    std::function<std::string(int)> pinned_;
    std::string pinPlace_;
};
