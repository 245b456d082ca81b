// The serial control and the port adapter against the module simulator on a real pseudo-terminal.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "protocol/frames.h"
#include "serial/comm_error.h"
#include "serial/module_session.h"
#include "serial/ms_comm.h"
#include "settings/port_pins.h"
#include "tests/doubles/exchange_doubles.h"
#include "tests/doubles/recording_panel.h"
#include "tests/support/outcome_spy.h"
#include "tests/support/sim_process.h"

namespace {

constexpr int kReplyWaitMs = 3000;

// COM numbers as the window gives them, pinned by the settings file at `iniPath`.
ComNumbering IniPorts(const QString& iniPath) {
    const std::string path = iniPath.toStdString();
    return ComNumbering(PinnedDevices(MappedPorts(ProfileSnapshot::Read(path))), PinPlace(path));
}

// The control, the adapter and the exchange controller in the session the window uses, with
// recording stand-ins for the window's parts.
struct Rig {
    explicit Rig(const QString& iniPath) : Rig(IniPorts(iniPath)) {}
    explicit Rig(PortResolver resolver) : session(std::move(resolver), {display, panel, store, &outcomes}) {
        QObject::connect(&session, &ModuleSession::notified, &session,
                         [this] { events.push_back(comm.GetCommEvent()); });
        // As in the window: an error while the control's own notification is handled goes to no one.
        QObject::connect(
            &session, &ModuleSession::commFailed, &session,
            [this](SessionStep, const std::string& description) { swallowed.push_back(description); });
        panel.onRefresh = [this] { receiveLogAtRefresh.push_back(exchange.receiveLog()); };
    }

    RecordingPanel panel;
    RecordingDisplay display;
    RecordingStore store;
    ExchangeOutcomeSignal outcomes;
    OutcomeSpy ends{outcomes};
    ModuleSession session;
    CMSComm& comm = session.comm();
    CSerialLink& link = session.link();
    CModuleExchange& exchange = session.exchange();

    std::vector<int> events;
    std::vector<std::string> swallowed;
    std::vector<std::string> receiveLogAtRefresh;
};

// The descriptor this process holds on `device`, or -1.
int OwnDescriptorFor(const std::string& device) {
    int found = -1;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string fdPath = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t n = ::readlink(fdPath.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (device == target) found = std::atoi(entry->d_name);
    }
    ::closedir(dir);
    return found;
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string Joined(const std::vector<std::string>& chunks) {
    std::string all;
    for (const std::string& c : chunks) all += (all.empty() ? "" : " ") + c;
    return all;
}

}  // namespace

class SerialPtyTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString Link(const char* name) const { return dir_.filePath(name); }
    QString Ini() const { return dir_.filePath("IDCode.ini"); }
    void WritePorts(const QStringList& lines) {
        QFile f(Ini());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Ports]\n" + lines.join('\n').toUtf8() + "\n");
    }
    void StartSim(SimProcess& sim, const char* link, const std::vector<std::string>& options = {}) {
        QVERIFY2(sim.Start(Link(link).toStdString(), options), sim.error().c_str());
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        WritePorts({"COM1=" + Link("module"), "COM3=" + Link("second")});
    }

    void openCloseAndToggleAtNineThousandSixHundred() {
        SimProcess sim;
        StartSim(sim, "module");
        Rig rig(Ini());
        const std::string slave = sim.Device();

        rig.link.Open();
        QVERIFY(rig.comm.GetPortOpen());
        QCOMPARE(rig.panel.indicator, int(kIconPortOpen));
        QCOMPARE(rig.panel.buttonText, std::string("CLOSE COM"));
        QCOMPARE(rig.comm.OpenDevice(), slave);

        const int fd = OwnDescriptorFor(slave);
        QVERIFY2(fd >= 0, "the open port is not among this process's descriptors");
        termios tio{};
        QCOMPARE(::tcgetattr(fd, &tio), 0);
        QCOMPARE(::cfgetispeed(&tio), speed_t(B9600));
        QCOMPARE(::cfgetospeed(&tio), speed_t(B9600));
        QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        QCOMPARE(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), tcflag_t(0));

        // Settings put while the port is open reach the line at once. (A pty keeps 8 bits without
        // parity whatever it is told.)
        rig.comm.SetSettings("19200,n,8,2");
        QCOMPARE(::tcgetattr(fd, &tio), 0);
        QCOMPARE(::cfgetospeed(&tio), speed_t(B19200));
        QCOMPARE(tio.c_cflag & CSTOPB, tcflag_t(CSTOPB));

        rig.link.Toggle();
        QVERIFY(!rig.comm.GetPortOpen());
        QCOMPARE(rig.panel.indicator, int(kIconPortClosed));
        QCOMPARE(rig.panel.buttonText, std::string("OPEN COM"));
        QCOMPARE(OwnDescriptorFor(slave), -1);

        rig.link.Toggle();
        QVERIFY(rig.comm.GetPortOpen());
        QCOMPARE(rig.panel.indicator, int(kIconPortOpen));
        QCOMPARE(rig.comm.OpenDevice(), slave);

        // Choosing another entry closes this port and opens that one.
        SimProcess second;
        StartSim(second, "second");
        rig.panel.portEntry = 2;
        rig.link.Open();
        QCOMPARE(rig.comm.OpenDevice(), second.Device());
        QCOMPARE(OwnDescriptorFor(slave), -1);
        QCOMPARE(rig.panel.indicator, int(kIconPortOpen));
    }

    void usbAdaptersAreNumberedByTheirNames() {
        SimProcess first;
        SimProcess second;
        StartSim(first, "first");
        StartSim(second, "second");
        // ttyUSB2 comes before ttyUSB10; the machine's own UART is never numbered.
        QDir dev(dir_.filePath("dev"));
        QVERIFY(dev.mkpath("."));
        QVERIFY(QFile::link(Link("second"), dev.filePath("ttyUSB10")));
        QVERIFY(QFile::link(Link("first"), dev.filePath("ttyUSB2")));
        QVERIFY(QFile::link(Link("second"), dev.filePath("ttyS0")));
        Rig rig(ComNumbering(PinnedDevices({}), "", dev.path().toStdString()));

        rig.link.Open();
        QCOMPARE(rig.comm.OpenDevice(), first.Device());
        rig.exchange.StartRead();
        QVERIFY(rig.ends.WaitFor(ExchangeEnd::kReadBack, kReplyWaitMs));
        rig.panel.portEntry = 1;
        rig.link.Open();
        QCOMPARE(rig.comm.OpenDevice(), second.Device());
        rig.panel.portEntry = 2;
        QVERIFY_THROWS_EXCEPTION(CommError, rig.link.Open());
        QVERIFY(!rig.comm.GetPortOpen());
    }

    void devicePathNeedNotBeUtf8() {
        SimProcess sim;
        StartSim(sim, "module");
        const std::string odd = dir_.filePath("mod").toStdString() + "\xff\xfe" + "ule";
        QCOMPARE(::symlink(Link("module").toStdString().c_str(), odd.c_str()), 0);
        // Qt's own removal of the folder cannot name it.
        const std::unique_ptr<const char, int (*)(const char*)> removeLink(odd.c_str(), ::unlink);
        Rig rig(GivenDevicePort(odd));
        rig.link.Open();
        QCOMPARE(rig.comm.OpenDevice(), sim.Device());
        rig.exchange.StartRead();
        QVERIFY(rig.ends.WaitFor(ExchangeEnd::kReadBack, kReplyWaitMs));
    }

    void writeAndReadBackThroughTheModule() {
        SimProcess sim;
        StartSim(sim, "module", {"--log"});
        Rig rig(Ini());
        rig.link.Open();

        rig.exchange.StartWrite();
        QVERIFY(rig.ends.WaitFor(ExchangeEnd::kReadBack, kReplyWaitMs));
        QCOMPARE(rig.ends.kinds(),
                 (std::vector<ExchangeEnd>{ExchangeEnd::kAcknowledged, ExchangeEnd::kReadBack}));
        QCOMPARE(rig.display.status(), std::string("Copmlete"));

        // The frame arrived byte for byte, then the read request.
        QCOMPARE(Joined(sim.ReceivedChunks()),
                 BuildWriteFrame(rig.display.settings) + " " + BuildReadRequest());
        QCOMPARE(rig.display.readBacks.size(), std::size_t(1));
        QCOMPARE(rig.display.readBacks[0].localId, uint16_t(4321));
        QCOMPARE(rig.display.readBacks[0].targetAddress, uint16_t(7));
        QCOMPARE(int(rig.store.saved.size()), 1);
        QVERIFY(rig.swallowed.empty());
    }

    // Chunks 200 ms apart, so that a loaded machine does not merge two into one notification.
    void threeBytesInOneChunkArriveInOneCall() {
        SimProcess sim;
        StartSim(sim, "module", {"--chunk", "3", "--chunk-gap", "200"});
        Rig rig(Ini());
        rig.link.Open();

        rig.exchange.StartRead();
        QVERIFY(rig.ends.WaitFor(ExchangeEnd::kReadBack, kReplyWaitMs));
        // Each notification handed over one chunk whole: three bytes, then three more, and so on.
        QVERIFY(rig.receiveLogAtRefresh.size() >= 2);
        QCOMPARE(rig.receiveLogAtRefresh[0], std::string("C9 04 08 "));
        QCOMPARE(rig.receiveLogAtRefresh[1].size(), std::string("C9 04 08 00 28 30 ").size());
    }

    void bytesArrivingDuringAHandlerAreAnnounced() {
        SimProcess sim;
        StartSim(sim, "module", {"--chunk", "3", "--chunk-gap", "200"});
        Rig rig(Ini());
        rig.link.Open();
        // The first notification opens a nested event loop, as a modal box does, and keeps it
        // open until the rest of the response has come in; Qt itself announces nothing meanwhile.
        bool first = true;
        rig.panel.onRefresh = [&] {
            if (!std::exchange(first, false)) return;
            QTRY_COMPARE_WITH_TIMEOUT(rig.comm.InBufferCount(), 10, kReplyWaitMs);
        };

        rig.exchange.StartRead();
        QVERIFY(rig.ends.WaitFor(ExchangeEnd::kReadBack, kReplyWaitMs));
        QCOMPARE(rig.display.readBacks.size(), std::size_t(1));
    }

    void busyPortIsRefused_data() {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("holderIsControl");
        // Another control of this program on the same name, on the device's own name, and another
        // program (a plain serial port object, as any Qt program has) holding the device.
        QTest::newRow("same name") << "module" << true;
        QTest::newRow("device behind the link") << "" << true;
        QTest::newRow("other program") << "" << false;
    }
    void busyPortIsRefused() {
        QFETCH(QString, holder);
        QFETCH(bool, holderIsControl);
        SimProcess sim;
        StartSim(sim, "module");
        const QString device = holder.isEmpty() ? QString::fromStdString(sim.Device()) : Link("module");
        WritePorts({"COM1=" + Link("module"), "COM2=" + device});

        CMSComm otherControl(IniPorts(Ini()));
        QSerialPort otherProgram(device);
        if (holderIsControl) {
            otherControl.SetCommPort(2);
            otherControl.SetPortOpen(true);
        } else {
            QVERIFY2(otherProgram.open(QIODevice::ReadWrite), qPrintable(otherProgram.errorString()));
        }

        Rig rig(Ini());
        try {
            rig.link.Open();
            QFAIL("opening a port in use did not fail");
        } catch (const CommError& e) {
            QVERIFY2(e.description().find("busy") != std::string::npos, e.what());
        }
        QVERIFY(!rig.comm.GetPortOpen());
        QCOMPARE(rig.panel.indicator, int(kIconPortClosed));
        QCOMPARE(rig.panel.buttonText, std::string("OPEN COM"));

        // Once the other holder lets go, the port opens.
        otherControl.SetPortOpen(false);
        otherProgram.close();
        rig.link.Open();
        QCOMPARE(rig.panel.indicator, int(kIconPortOpen));
    }

    void missingPortIsRefused_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("mapped device absent")
            << 0 << "COM1=" + Link("unplugged")
            << "No serial port COM1: the device " + Link("unplugged") + " does not exist";
        QTest::newRow("beyond the adapters") << 199 << QString() << "COM200 names no device: ";
        QTest::newRow("no entry selected") << -1 << QString() << "COM0 names no device: ";
    }
    void missingPortIsRefused() {
        QFETCH(int, entry);
        QFETCH(QString, mapping);
        QFETCH(QString, mentions);
        WritePorts({mapping});
        Rig rig(Ini());
        rig.panel.portEntry = entry;
        try {
            rig.link.Open();
            QFAIL("opening a port that does not exist did not fail");
        } catch (const CommError& e) {
            QVERIFY2(e.description().rfind(mentions.toStdString(), 0) == 0, e.what());
        }
        QVERIFY(!rig.comm.GetPortOpen());
        QCOMPARE(rig.panel.indicator, int(kIconPortClosed));
        QCOMPARE(rig.panel.buttonText, std::string("OPEN COM"));
    }

    void permissionDeniedNamesTheGroup() {
        if (::geteuid() == 0) QSKIP("root may open any device");
        SimProcess sim;
        StartSim(sim, "module");
        const std::string slave = sim.Device();
        QCOMPARE(::chmod(slave.c_str(), 0), 0);
        Rig rig(Ini());
        try {
            rig.link.Open();
            QFAIL("opening a device without rights did not fail");
        } catch (const CommError& e) {
            QVERIFY2(e.description().find("Permission denied") != std::string::npos, e.what());
            struct stat st {};
            QCOMPARE(::stat(slave.c_str(), &st), 0);
            const std::string group = ::getgrgid(st.st_gid)->gr_name;
            QVERIFY2(e.description().find("usermod -aG " + group + " $USER") != std::string::npos, e.what());
        }
        QCOMPARE(rig.panel.indicator, int(kIconPortClosed));
    }

    void deviceLossClosesThePortOnce() {
        SimProcess sim;
        StartSim(sim, "module", {"--hangup-after", "1"});
        Rig rig(Ini());
        rig.link.Open();

        // The module hangs up right after answering; its answer may be lost with the line.
        rig.exchange.StartRead();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.comm.GetPortOpen(), 1000);
        QVERIFY(sim.WaitExit(kReplyWaitMs) >= 0);

        QCOMPARE(
            std::count_if(rig.events.begin(), rig.events.end(), [](int e) { return e != kComEvReceive; }), 1);
        QCOMPARE(rig.events.back(), int(kComEvCD));
        QCOMPARE(rig.panel.indicator, int(kIconPortClosed));
        QCOMPARE(rig.panel.buttonText, std::string("OPEN COM"));
        // Every notification, the loss too, went through evaluation to the refresh.
        QCOMPARE(rig.panel.refreshes, int(rig.events.size()));
        QVERIFY(rig.swallowed.empty());

        // No busy loop afterwards and no more notifications.
        const std::size_t eventsAfterLoss = rig.events.size();
        const double cpuBefore = CpuSeconds();
        QTest::qWait(2000);
        const double cpuUsed = CpuSeconds() - cpuBefore;
        QVERIFY2(cpuUsed < 0.5, qPrintable(QString("%1 s of CPU in 2 s after the loss").arg(cpuUsed)));
        QCOMPARE(rig.events.size(), eventsAfterLoss);

        // With the module back, the button opens the port again.
        SimProcess again;
        StartSim(again, "module");
        rig.link.Toggle();
        QVERIFY(rig.comm.GetPortOpen());
        QCOMPARE(rig.panel.indicator, int(kIconPortOpen));
        QCOMPARE(rig.panel.buttonText, std::string("CLOSE COM"));
    }
};

QTEST_GUILESS_MAIN(SerialPtyTest)
#include "serial_pty_test.moc"
