// Linux: read from sysfs alone. The system's port list goes through a look at each 8250 UART that
// opens its device to ask whether a chip is behind it; sysfs says the same in the port's `type`
// (0: none), and reading it opens nothing.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "serial/port_names.h"
#include "tools/cli/system_serial_ports.h"

namespace {

QString Attribute(const QString& folder, const char* name) {
    QFile file(folder + u'/' + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

std::optional<uint16_t> HexAttribute(const QString& folder, const char* name) {
    bool ok = false;
    const uint value = Attribute(folder, name).toUInt(&ok, 16);
    return ok && value <= 0xFFFF ? std::optional<uint16_t>(uint16_t(value)) : std::nullopt;
}

// The USB device above a tty's device (an adapter's interface or a child of it), where the
// vendor, product and serial number are kept; "" for a port that is not on USB.
QString UsbDeviceAbove(const QString& deviceLink, const QString& sysRoot) {
    const QString devices = QFileInfo(sysRoot + QStringLiteral("/devices")).canonicalFilePath() + u'/';
    QString path = QFileInfo(deviceLink).canonicalFilePath();
    for (int up = 0; up < 4 && devices.size() > 1 && path.startsWith(devices); ++up) {
        if (QFileInfo::exists(path + QStringLiteral("/idVendor"))) return path;
        path = QFileInfo(path).path();
    }
    return {};
}

}  // namespace

std::vector<SystemSerialPort> SystemSerialPorts(const std::string& sysRoot) {
    const QString root = QFile::decodeName(QByteArray::fromStdString(sysRoot));
    const QDir ttys(root + QStringLiteral("/class/tty"));
    std::vector<SystemSerialPort> ports;
    for (const QString& name : ttys.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString tty = ttys.filePath(name);
        // Consoles and pseudo-terminals have no device behind them.
        const QString deviceLink = tty + QStringLiteral("/device");
        if (!QFileInfo::exists(deviceLink)) continue;
        // A UART the serial core knows, with no chip found behind it.
        if (QFileInfo::exists(tty + QStringLiteral("/type")) && Attribute(tty, "type") == QLatin1String("0"))
            continue;
        SystemSerialPort port;
        port.device = std::string(kDeviceFolder) + '/' + QFile::encodeName(name).toStdString();
        const QString usb = UsbDeviceAbove(deviceLink, root);
        if (!usb.isEmpty()) {
            port.vendorId = HexAttribute(usb, "idVendor");
            port.productId = HexAttribute(usb, "idProduct");
            port.serialNumber = Attribute(usb, "serial").toStdString();
            port.description = Attribute(usb, "product").toStdString();
            port.manufacturer = Attribute(usb, "manufacturer").toStdString();
        }
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(), [](const SystemSerialPort& a, const SystemSerialPort& b) {
        return NaturalLess(a.device, b.device);
    });
    return ports;
}
