// The serial ports as the kernel's device tree lists them, on a tree made in a temporary folder the way
// the kernel lays out a USB serial adapter and a few UARTs.
#include "tools/cli/system_serial_ports.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

bool Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(text) == text.size();
}

bool Link(const QString& target, const QString& link) {
    return QDir().mkpath(QFileInfo(link).path()) && QFile::link(target, link);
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
