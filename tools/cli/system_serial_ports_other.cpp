// Systems without their own file: what Qt offers, which opens no port there.
#include <QFile>
#include <QSerialPortInfo>

#include "tools/cli/system_serial_ports.h"

// Copies Qt's list entry by entry, in the order Qt gives it; `sysRoot` has no use here.
std::vector<SystemSerialPort> SystemSerialPorts(const std::string& /*sysRoot*/) {
    std::vector<SystemSerialPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SystemSerialPort port;
        // systemLocation() is the full location to open, where portName() may be the bare name.
        port.device = QFile::encodeName(info.systemLocation()).toStdString();
        // Qt returns 0 for an identifier it lacks, so without these checks an unknown one would
        // look like a real 0.
        if (info.hasVendorIdentifier()) port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) port.productId = info.productIdentifier();
        port.serialNumber = info.serialNumber().toStdString();
        port.description = info.description().toStdString();
        port.manufacturer = info.manufacturer().toStdString();
        ports.push_back(std::move(port));
    }
    return ports;
}
