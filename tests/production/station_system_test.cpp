// The USB adapter's serial number as the kernel's device tree gives it, on a tree made in a
// temporary folder the way the kernel lays out a USB serial adapter and a plain UART.
#include "production/station_system.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tools/cli/system_serial_ports.h"

namespace {

bool Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(text) == text.size();
}

bool Link(const QString& target, const QString& link) {
    return QDir().mkpath(QFileInfo(link).path()) && QFile::link(target, link);
}

TEST(AdapterSerialNumber, FoundOnTheUsbDeviceAboveTheTty) {
    QTemporaryDir sys;
    ASSERT_TRUE(sys.isValid());
    const QString usb = sys.filePath("devices/pci0000:00/usb1/1-2");
    // An FTDI adapter: the tty sits below the interface, which sits below the USB device.
    ASSERT_TRUE(Write(usb + "/idVendor", "0403\n"));
    ASSERT_TRUE(Write(usb + "/serial", "A50285BI\n"));
    ASSERT_TRUE(QDir().mkpath(usb + "/1-2:1.0/ttyUSB0/tty/ttyUSB0"));
    ASSERT_TRUE(Link(usb + "/1-2:1.0/ttyUSB0", sys.filePath("class/tty/ttyUSB0/device")));
    // A CDC-ACM modem: the tty's device is the interface itself. This one has no serial number.
    ASSERT_TRUE(Write(sys.filePath("devices/pci0000:00/usb1/1-3/idVendor"), "2341\n"));
    ASSERT_TRUE(QDir().mkpath(sys.filePath("devices/pci0000:00/usb1/1-3/1-3:1.0")));
    ASSERT_TRUE(
        Link(sys.filePath("devices/pci0000:00/usb1/1-3/1-3:1.0"), sys.filePath("class/tty/ttyACM0/device")));
    // A UART on the main board.
    ASSERT_TRUE(QDir().mkpath(sys.filePath("devices/pnp0/00:00")));
    ASSERT_TRUE(Link(sys.filePath("devices/pnp0/00:00"), sys.filePath("class/tty/ttyS0/device")));

    EXPECT_EQ(AdapterSerialNumber("/dev/ttyUSB0", sys.path()), "A50285BI");
    EXPECT_EQ(AdapterSerialNumber("/dev/ttyACM0", sys.path()), "");
    EXPECT_EQ(AdapterSerialNumber("/dev/ttyS0", sys.path()), "");
    EXPECT_EQ(AdapterSerialNumber("/dev/pts/3", sys.path()), "");  // a pseudo-terminal has no device
}

// The ports a port list shows, from the device tree alone: a UART with no chip behind it is left
// out, an adapter is described by the USB device above it, consoles and pseudo-terminals are none.
// Nothing here has a device file: opening one would fail the listing.
TEST(SystemSerialPorts, ListedFromTheDeviceTreeWithoutOpeningAny) {
    QTemporaryDir sys;
    ASSERT_TRUE(sys.isValid());
    const QString usb = sys.filePath("devices/pci0000:00/usb1/1-2");
    for (const auto& [name, text] : {std::pair{"idVendor", "0403\n"},
                                     {"idProduct", "6001\n"},
                                     {"serial", "A50285BI\n"},
                                     {"product", "FT232R USB UART\n"},
                                     {"manufacturer", "FTDI\n"}})
        ASSERT_TRUE(Write(usb + "/" + name, text));
    ASSERT_TRUE(QDir().mkpath(usb + "/1-2:1.0/ttyUSB0"));
    ASSERT_TRUE(Link(usb + "/1-2:1.0/ttyUSB0", sys.filePath("class/tty/ttyUSB0/device")));
    for (const auto& [tty, type] : {std::pair{"ttyS0", "4\n"}, {"ttyS1", "0\n"}, {"ttyS10", "4\n"}}) {
        const QString uart = sys.filePath(QString("devices/platform/serial8250/%1").arg(tty));
        ASSERT_TRUE(QDir().mkpath(uart));
        ASSERT_TRUE(Link(uart, sys.filePath(QString("class/tty/%1/device").arg(tty))));
        ASSERT_TRUE(Write(sys.filePath(QString("class/tty/%1/type").arg(tty)), type));
    }
    ASSERT_TRUE(QDir().mkpath(sys.filePath("class/tty/tty1")));
    ASSERT_TRUE(QDir().mkpath(sys.filePath("class/tty/ptmx")));

    const std::vector<SystemSerialPort> ports = SystemSerialPorts(sys.path().toStdString());
    std::vector<std::string> devices;
    for (const SystemSerialPort& port : ports) devices.push_back(port.device);
    EXPECT_EQ(devices, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS10", "/dev/ttyUSB0"}));
    ASSERT_EQ(ports.size(), 3u);
    const SystemSerialPort& adapter = ports[2];
    EXPECT_EQ(adapter.vendorId, std::optional<uint16_t>(0x0403));
    EXPECT_EQ(adapter.productId, std::optional<uint16_t>(0x6001));
    EXPECT_EQ(adapter.serialNumber, "A50285BI");
    EXPECT_EQ(adapter.description, "FT232R USB UART");
    EXPECT_EQ(adapter.manufacturer, "FTDI");
    EXPECT_FALSE(ports[0].vendorId);
    EXPECT_EQ(ports[0].description, "");
}

}  // namespace
