// The serial control's checks that need no device: line settings text, output while closed, and
// which device a COM number names.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "serial/comm_error.h"
#include "serial/line_settings.h"
#include "serial/ms_comm.h"
#include "serial/port_names.h"
#include "serial/port_resolver.h"
#include "settings/port_pins.h"

using Names = std::vector<std::string>;
Q_DECLARE_METATYPE(Names)

class SerialControlTest : public QObject {
    Q_OBJECT

private slots:
    void settingsTextIsRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("stopBits");
        QTest::newRow("as the program writes it")
            << "9600,n,8,1 " << 9600 << int(QSerialPort::NoParity) << 8 << int(QSerialPort::OneStop);
        QTest::newRow("upper case, two stop bits")
            << "19200,E,7,2" << 19200 << int(QSerialPort::EvenParity) << 7 << int(QSerialPort::TwoStop);
        QTest::newRow("blanks around fields") << " 300 , o , 5 , 1.5 " << 300 << int(QSerialPort::OddParity)
                                              << 5 << int(QSerialPort::OneAndHalfStop);
    }
    void settingsTextIsRead() {
        QFETCH(QString, text);
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, dataBits);
        QFETCH(int, stopBits);
        const LineSettings s = ParseLineSettings(text.toStdString());
        QCOMPARE(s.baud, baud);
        QCOMPARE(int(s.parity), parity);
        QCOMPARE(int(s.dataBits), dataBits);
        QCOMPARE(int(s.stopBits), stopBits);
    }

    void badSettingsTextIsRefused_data() {
        QTest::addColumn<QString>("text");
        for (const char* text : {"", "9600,n,8", "9600,n,8,1,1", "96OO,n,8,1", "0,n,8,1", "-9600,n,8,1",
                                 "9600,x,8,1", "9600,,8,1", "9600,n,9,1", "9600,n,8,3", "9600;n;8;1"}) {
            QTest::newRow(text) << text;
        }
    }
    void badSettingsTextIsRefused() {
        QFETCH(QString, text);
        CMSComm comm;
        try {
            comm.SetSettings(text.toStdString());
            QFAIL("bad settings text was taken");
        } catch (const CommError& e) {
            QVERIFY2(e.description().find("\"" + text.toStdString() + "\"") != std::string::npos, e.what());
            QVERIFY2(e.description().find("9600,n,8,1") != std::string::npos, e.what());
        }
    }

    void outputAndInputNeedAnOpenPort() {
        CMSComm comm;
        QVERIFY(!comm.GetPortOpen());
        QVERIFY_THROWS_EXCEPTION(CommError, comm.SetOutput({0xC8}));
        QVERIFY_THROWS_EXCEPTION(CommError, comm.GetInput());
        comm.SetPortOpen(false);  // closing a closed port is no error
    }

    void devicesAreNumberedUsbFirstInNaturalOrder() {
        const Names machine = {"/dev/ttyS10",  "/dev/ttyS2",   "/dev/ttyUSB10", "/dev/ttyS0",
                               "/dev/ttyUSB2", "/dev/ttyACM0", "/dev/ttyAMA0"};
        const Names expected = {"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyAMA0",
                                "/dev/ttyS0",   "/dev/ttyS2",   "/dev/ttyS10"};
        QCOMPARE(OrderSerialDevices(machine), expected);
    }

    void portsSectionPinsTheDevice() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("IDCode.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[RFWrite]\r\nRFRate=3\r\n[ports]\r\ncom2 = /dev/serial/by-id/usb-adapter\r\n");
        f.close();
        const std::string path = ini.toStdString();
        const ComNumbering numbering([path](int port) { return PinnedDevice(path, port); }, PinPlace(path));

        const PortDevice pinned = numbering(2);
        QCOMPARE(pinned.path, std::string("/dev/serial/by-id/usb-adapter"));
        QVERIFY(pinned.pinned);
        QCOMPARE(pinned.pinPlace, "section [Ports] of " + path);
        // Without a pin, a number beyond the machine's ports names nothing.
        QCOMPARE(numbering(250).path, std::string());
        QVERIFY(!numbering(250).pinned);
        // A list of entries says the same as one entry at a time.
        const std::vector<PortDevice> first = numbering.First(3);
        QCOMPARE(first.size(), std::size_t(3));
        for (int port = 1; port <= 3; ++port) QCOMPARE(first[port - 1].path, numbering(port).path);

        // The control asks its resolver; without one, no number names a device.
        QCOMPARE(CMSComm(numbering).DeviceForPort(2), pinned.path);
        QCOMPARE(CMSComm().DeviceForPort(1), std::string());
    }

    void givenDeviceIsEveryNumberUnderItsOwnName() {
        const PortResolver given = GivenDevicePort("sim/module");
        for (int port : {1, 7}) {
            QCOMPARE(given(port).path, std::string("sim/module"));
            QCOMPARE(given(port).shownAs, std::string("sim/module"));
        }
    }
};

QTEST_GUILESS_MAIN(SerialControlTest)
#include "serial_control_test.moc"
