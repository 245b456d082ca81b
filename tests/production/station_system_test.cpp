// The USB adapter's serial number as the kernel's device tree gives it, on a tree made in a
// temporary folder the way the kernel lays out a USB serial adapter and a plain UART.
#include "production/station_system.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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

}  // namespace
