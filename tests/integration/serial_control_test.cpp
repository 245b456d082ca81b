// The serial control's checks that need no device: line settings text, output while closed, and
// which device a COM number names; and the end signals the programs holding a port listen for.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

#include "serial/comm_error.h"
#include "serial/line_settings.h"
#include "serial/ms_comm.h"
#include "serial/port_errors.h"
#include "serial/port_names.h"
#include "serial/port_resolver.h"
#include "serial/termination_signal.h"
#include "settings/port_pins.h"

using Names = std::vector<std::string>;
// Checks the serial classes with no hardware attached. Slots ending in _data fill the rows for the
// slot of the same name, which runs once per row; the others build what they need themselves. Port
// numbering is tried on temporary folders whose entries link to the null device, first directly
// through ComNumbering and then through CMSComm, which asks it for a path on opening. The last
// test raises real signals in the test process itself, so a listener must exist before each one.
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
        // The blank at the end belongs to the input: the parser has to accept it after the last
        // field.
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
        // The enums are compared as int because the columns hold int, and QCOMPARE wants the same
        // type on both sides.
        QCOMPARE(int(s.parity), parity);
        QCOMPARE(int(s.dataBits), dataBits);
        QCOMPARE(int(s.stopBits), stopBits);
    }

    void badSettingsTextIsRefused_data() {
        QTest::addColumn<QString>("text");
        // The rows cover a wrong number of fields, letters O in the baud rate, a zero or negative
        // rate, an unknown or missing parity, nine data bits, three stop bits and the wrong
        // separator.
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
            // The error has to quote the refused text and also show a well-formed example, so that
            // a user can correct the setting.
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

    void onlyUsbAdaptersAreNumberedInNaturalOrder() {
        // A device folder with UARTs, adapters as Linux and macOS name them, and a regular file;
        // links to the null device stand in for devices.
        QTemporaryDir dev;
        // ttyUSB10 is created before ttyUSB2, and plain text order would keep it there too; the
        // expected list has 2 before 10 because digits compare as numbers.
        for (const char* name :
             {"ttyS0", "ttyS10", "ttyAMA0", "ttyUSB10", "ttyUSB2", "ttyACM0", "cu.usbmodem14101",
              "cu.usbserial-A10", "tty.usbserial-A10", "cu.Bluetooth-Incoming-Port"}) {
            QVERIFY(QFile::link("/dev/null", dev.filePath(name)));
        }
        // This has an adapter's name but is a regular file, so it must not take a number; if it
        // did, the ttyUSB entries after it would shift by one.
        QFile regular(dev.filePath("ttyUSB0"));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        const QString folder = dev.path();
        Names expected;
        for (const char* name : {"cu.usbmodem14101", "cu.usbserial-A10", "ttyACM0", "ttyUSB2", "ttyUSB10"}) {
            expected.push_back((folder + "/" + name).toStdString());
        }
        QCOMPARE(UsbSerialAdapters(folder.toStdString()), expected);

        // A pin takes its number; the others still go by the adapters' order.
        const ComNumbering numbering(PinnedDevices({{2, "/dev/ttyS0"}}), "section [Ports] of IDCode.ini",
                                     folder.toStdString());
        const std::vector<PortDevice> first = numbering.First(6);
        // The pin replaces the adapter at its position and moves nothing: COM1 is
        // cu.usbmodem14101, COM2 the pinned ttyS0 instead of cu.usbserial-A10, and COM3 is still
        // ttyACM0. Five adapters leave COM6 empty.
        const Names paths = {expected[0], "/dev/ttyS0", expected[2], expected[3], expected[4], ""};
        // Asking for one number must agree with the list, where COM1 sits at index 0.
        for (int port = 1; port <= 6; ++port) {
            QCOMPARE(first[port - 1].path, paths[port - 1]);
            QCOMPARE(numbering(port).path, paths[port - 1]);
        }
        QVERIFY(first[1].pinned && !first[0].pinned);
        // The message counts the adapters attached, which stays five even though the pin hides one
        // of them.
        QCOMPARE(
            NoSuchPortError(6, first[5]).description(),
            std::string("COM6 names no device: only 5 USB serial adapters are attached; see qv880 ports"));
    }

    void comNameWithoutAdapterOrPinNamesNoDevice() {
        QTemporaryDir dev;
        // The only entry is a UART, which is not numbered unless pinned, so COM1 has nothing to
        // name.
        QVERIFY(QFile::link("/dev/null", dev.filePath("ttyS0")));
        const ComNumbering numbering(PinnedDevices({}), "section [Ports] of IDCode.ini",
                                     dev.path().toStdString());
        CMSComm comm(numbering);
        // Choosing the number raises no error here; the missing device is reported when the port
        // is opened.
        comm.SetCommPort(1);
        try {
            comm.SetPortOpen(true);
            QFAIL("a COM name without a device opened");
        } catch (const CommError& e) {
            QCOMPARE(e.description(),
                     std::string("COM1 names no device: no USB serial adapter is attached; see qv880 ports"));
        }
        // A failed open must leave the control closed.
        QVERIFY(!comm.GetPortOpen());
    }

    void portsSectionPinsTheDevice() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("IDCode.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The section and key are in lower case with blanks around the equals sign, yet must still
        // be found as COM2, while pinPlace spells the section [Ports].
        f.write("[RFWrite]\r\nRFRate=3\r\n[ports]\r\ncom2 = /dev/serial/by-id/usb-adapter\r\n");
        // Closing flushes QFile's buffer; without it the profile could be read before the text
        // reaches the disk.
        f.close();
        const std::string path = ini.toStdString();
        const ComNumbering numbering(PinnedDevices(MappedPorts(ProfileSnapshot::Read(path))), PinPlace(path));

        const PortDevice pinned = numbering(2);
        QCOMPARE(pinned.path, std::string("/dev/serial/by-id/usb-adapter"));
        QVERIFY(pinned.pinned);
        QCOMPARE(pinned.pinPlace, "section [Ports] of " + path);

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

    // Two listeners at once (a station's and a job's): each hears the signal, and one going away
    // leaves the other listening instead of the signal's default, which would end this test.
    void everyListenerHearsTheEndSignals() {
        // Held by pointer so that it can be destroyed in mid-test while the second listener lives
        // on.
        auto first = std::make_unique<TerminationSignal>();
        TerminationSignal second;
        QSignalSpy firstHeard(first.get(), &TerminationSignal::received);
        QSignalSpy secondHeard(&second, &TerminationSignal::received);
        QCOMPARE(std::raise(SIGTERM), 0);
        // QTRY_COMPARE keeps the event loop running while it waits, so the listeners may report
        // the signal after raise has returned.
        QTRY_COMPARE(firstHeard.count(), 1);
        QTRY_COMPARE(secondHeard.count(), 1);

        first.reset();
        QCOMPARE(std::raise(SIGINT), 0);
        // The spy's count adds up: one for SIGTERM and one for SIGINT.
        QTRY_COMPARE(secondHeard.count(), 2);
    }
};

// Supplies a QCoreApplication, whose event loop the signal test needs, without requiring a
// display.
QTEST_GUILESS_MAIN(SerialControlTest)
#include "serial_control_test.moc"
