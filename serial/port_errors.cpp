/*
 * Builds the CommError texts the operator reads when a port is missing, busy, forbidden or in the
 * wrong state. Each function returns its error instead of throwing it, so the caller decides what
 * happens next. Only the permission text asks the system anything, through DeviceGroup; the others
 * work from their arguments alone.
 */
#include "serial/port_errors.h"

#include "serial/port_system.h"

namespace {

std::string Com(int port) { return "COM" + std::to_string(port); }

}  // namespace

std::string PortLabel(int port, const PortDevice& where, const std::string& device) {
    // A path given outright by GivenDevicePort carries shownAs, so the label then leaves out the
    // COM number.
    if (!where.shownAs.empty()) return where.shownAs;
    // Where COMn is the device's own name (Windows), once is enough.
    return device == Com(port) ? device : Com(port) + " (" + device + ")";
}

CommError NoSuchPortError(int port, const PortDevice& where) {
    if (where.path.empty()) {
        // Only USB serial adapters are numbered, so say how many there are.
        std::string attached = "no USB serial adapter is attached";
        // COM3 with two adapters attached reads "COM3 names no device: only 2 USB serial adapters
        // are attached; see qv880 ports".
        if (where.adapters == 1) attached = "only 1 USB serial adapter is attached";
        if (where.adapters > 1)
            attached = "only " + std::to_string(where.adapters) + " USB serial adapters are attached";
        return CommError(Com(port) + " names no device: " + attached + "; see qv880 ports");
    }
    if (!where.shownAs.empty()) {
        return CommError("the device " + where.shownAs +
                         " does not exist; check that the adapter is plugged in and the path is right");
    }
    std::string text = "No serial port " + Com(port) + ": the device " + where.path +
                       " does not exist. Check that the adapter is plugged in";
    // A path written by hand may be mistyped, so the place to correct it is named; an adapter
    // found by counting has no entry to correct.
    if (where.pinned) text += ", or correct " + Com(port) + " in " + where.pinPlace;
    return CommError(text + ".");
}

CommError PortBusyError(const std::string& label) {
    return CommError("Serial port " + label +
                     " is busy: another program, or another copy of this one, is using it. Close that "
                     "program, then open the port again.");
}

CommError PortPermissionError(const std::string& label, const std::string& device) {
    const std::string group = DeviceGroup(device);
    std::string text = "Permission denied for serial port " + label + ".";
    // An empty name covers a failed lookup and systems without groups. For root the general advice
    // is given too, since joining that group would grant far more than the port.
    if (!group.empty() && group != "root") {
        // The "a" in -aG adds the group; without it usermod would drop the user's other
        // supplementary groups. A session takes its groups at login, hence the logging out.
        text += " The device belongs to group \"" + group + "\"; join it with \"sudo usermod -aG " + group +
                " $USER\", then log out and in again.";
    } else {
        text +=
            " Join the group that may use serial ports (dialout on Debian and Ubuntu, uucp on Arch) "
            "with \"sudo usermod -aG dialout $USER\", then log out and in again.";
    }
    return CommError(text);
}

CommError NotASerialPortError(const std::string& label, const std::string& what) {
    return CommError("Cannot open " + label + ": not a serial port but " + what +
                     ". Give the device of the module's serial adapter, such as /dev/ttyUSB0.");
}

CommError PortNotOpenError() {
    return CommError("The serial port is not open. Open the port, then try again.");
}

CommError PortAlreadyOpenError(int port) {
    return CommError("Serial port " + Com(port) + " is open. Close it before choosing another port.");
}
