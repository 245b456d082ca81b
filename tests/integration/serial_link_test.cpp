// The port adapter's order of operations against a scripted control, for what a real port cannot
// be made to do: stay open after being closed, refuse at a chosen step, bring more than 2048 bytes
// in one notification.
#include "serial/serial_link.h"

#include <QtTest>
#include <deque>

#include "protocol/frames.h"
#include "serial/comm_error.h"
#include "serial/module_session.h"
#include "tests/doubles/exchange_doubles.h"
#include "tests/doubles/recording_panel.h"

namespace {

// A control whose behaviour is set through its public fields and whose calls end up in a log given
// from outside. SetOutput and GetCommEvent leave no log entry: output is kept in `sent` instead,
// and the event is whatever the test put in `event`.
class ScriptedControl : public CommControl {
public:
    explicit ScriptedControl(std::vector<std::string>& log) : log_(log) {}

    void SetCommPort(int16_t port) override { log_.push_back("CommPort " + std::to_string(port)); }
    int16_t GetCommPort() const override { return 0; }
    void SetSettings(const std::string& settings) override { log_.push_back("Settings [" + settings + "]"); }
    // Queries are logged too, so the expected lists also fix how often and when the adapter asks
    // for the port state.
    bool GetPortOpen() const override {
        log_.push_back(std::string("PortOpen? ") + (open ? "yes" : "no"));
        return open;
    }
    void SetPortOpen(bool value) override {
        // Logged before the outcome is decided, so a refused or ignored call still shows up as a
        // step.
        log_.push_back(std::string("PortOpen ") + (value ? "true" : "false"));
        if (value && refuseOpen) throw CommError("refused");
        // A stuck close raises no error. `open` stays true, and the adapter can learn of it only
        // by asking again.
        if (!value && stuckOpen) return;
        open = value;
    }
    void SetInputMode(int32_t mode) override { log_.push_back("InputMode " + std::to_string(mode)); }
    void SetRThreshold(int16_t bytes) override { log_.push_back("RThreshold " + std::to_string(bytes)); }
    void SetInputLen(int16_t bytes) override { log_.push_back("InputLen " + std::to_string(bytes)); }
    std::vector<uint8_t> GetInput() override {
        log_.push_back("Input");
        if (refuseInput) throw CommError("input refused");
        std::vector<uint8_t> bytes;
        // The swap empties `waiting`, so a second read returns nothing, as with a drained receive
        // buffer.
        bytes.swap(waiting);
        return bytes;
    }
    void SetOutput(const std::vector<uint8_t>& bytes) override {
        if (!open) throw CommError("not open");
        sent.push_back(bytes);
    }
    int16_t GetCommEvent() const override { return event; }

    bool open = false;
    bool stuckOpen = false;
    bool refuseOpen = false;
    bool refuseInput = false;
    int16_t event = kComEvReceive;
    std::vector<uint8_t> waiting;
    std::vector<std::vector<uint8_t>> sent;

private:
    std::vector<std::string>& log_;
};

// A read response for the module's start-up parameters.
std::vector<uint8_t> ReadResponse() {
    std::vector<uint8_t> bytes;
    // Head c9, eleven parameter bytes, then their sum modulo 256: 04+08+00+28+30+39+00+00+03+01+02
    // = a3 in hex. Changing a parameter means changing the last byte too.
    HexTextToBytes("c9 04 08 00 28 30 39 00 00 03 01 02 a3", bytes);
    return bytes;
}

// The control writes into the panel's own call list, so port steps and panel steps interleave in
// one sequence. Member order matters: the panel must exist before the control that refers to its
// list, and the session comes after everything it refers to, so it is also destroyed first.
struct Bench {
    Bench() : control(panel.calls) {}
    RecordingPanel panel;
    RecordingDisplay display;
    RecordingStore store;
    ScriptedControl control;
    ModuleSession session{control, {display, panel, store}};
    CSerialLink& link = session.link();
    CModuleExchange& exchange = session.exchange();
};

using Steps = std::vector<std::string>;

}  // namespace

// Needed to use Steps as a test data column. The macro specializes a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Steps)

class SerialLinkTest : public QObject {
    Q_OBJECT

private slots:
    void openFollowsTheSteps_data() {
        QTest::addColumn<bool>("openBefore");
        QTest::addColumn<bool>("stuckOpen");
        QTest::addColumn<bool>("refuseOpen");
        QTest::addColumn<Steps>("expected");
        // The steps shared by the rows that run to the end. There is no further "PortOpen?" among
        // them: the open icon and button text are set without asking the control again, which is
        // why a port that refused to close is shown as open too.
        const Steps tail = {
            "Settings [9600,n,8,1 ]", "InputMode 1", "RThreshold 1", "InputLen 0", "Input", "icon 140",
            "button CLOSE COM"};
        // Takes the head by value and extends that copy, leaving the shared tail unchanged for the
        // next row.
        auto with = [&tail](Steps head) {
            head.insert(head.end(), tail.begin(), tail.end());
            return head;
        };
        // The panel is first set to closed. The state is then asked twice: the first answer
        // decides whether to close, the second whether opening may go ahead. Here both are "no",
        // so nothing is closed.
        QTest::newRow("closed port") << false << false << false
                                     << with({"button OPEN COM", "icon 141", "PortOpen? no", "PortOpen? no",
                                              "CommPort 3", "PortOpen true"});
        QTest::newRow("open port is closed first")
            << true << false << false
            << with({"button OPEN COM", "icon 141", "PortOpen? yes", "PortOpen false", "PortOpen? no",
                     "CommPort 3", "PortOpen true"});
        // The settings and the flush still run, and the panel ends up showing the port open.
        QTest::newRow("port stays open")
            << true << true << false
            << with({"button OPEN COM", "icon 141", "PortOpen? yes", "PortOpen false", "PortOpen? yes",
                     "warning cannot open serial port"});
        // The control's error ends Open where it is thrown: the panel keeps showing the port closed.
        QTest::newRow("control refuses")
            << false << false << true << Steps{"button OPEN COM", "icon 141",   "PortOpen? no",
                                               "PortOpen? no",    "CommPort 3", "PortOpen true"};
    }
    void openFollowsTheSteps() {
        QFETCH(bool, openBefore);
        QFETCH(bool, stuckOpen);
        QFETCH(bool, refuseOpen);
        QFETCH(Steps, expected);
        Bench b;
        // List entries count from 0 and COM numbers from 1, so entry 2 must appear as "CommPort
        // 3".
        b.panel.portEntry = 2;
        b.control.open = openBefore;
        b.control.stuckOpen = stuckOpen;
        b.control.refuseOpen = refuseOpen;
        try {
            b.link.Open();
            QVERIFY(!refuseOpen);
        } catch (const CommError&) {
            QVERIFY(refuseOpen);
        }
        // Compared after both outcomes, so a refusal must also leave no step behind "PortOpen
        // true".
        QCOMPARE(b.panel.calls, expected);
    }

    // Entries 0 to 6 are the valid range. The rows take both ends and the first value outside
    // each, where the text falls back to 9600. The trailing space is part of the expected text.
    void settingsTextFollowsTheBaudList_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("settings");
        QTest::newRow("first") << 0 << "300,n,8,1 ";
        QTest::newRow("last") << 6 << "19200,n,8,1 ";
        QTest::newRow("beyond the table") << 7 << "9600,n,8,1 ";
        QTest::newRow("no selection") << -1 << "9600,n,8,1 ";
    }
    void settingsTextFollowsTheBaudList() {
        QFETCH(int, entry);
        QFETCH(QString, settings);
        Bench b;
        b.panel.baudEntry = entry;
        b.link.Open();
        const std::string expected = "Settings [" + settings.toStdString() + "]";
        // Looks for the settings step anywhere in the list; its position is checked by
        // openFollowsTheSteps.
        QVERIFY(std::find(b.panel.calls.begin(), b.panel.calls.end(), expected) != b.panel.calls.end());
    }

    void toggleClosesOrOpens() {
        Bench b;
        b.control.open = true;
        b.link.Toggle();
        // Closing asks once, then closes, and updates the panel afterwards, icon before button.
        // Open starts with the button.
        QCOMPARE(b.panel.calls, (Steps{"PortOpen? yes", "PortOpen false", "icon 141", "button OPEN COM"}));
        b.panel.calls.clear();
        b.link.Toggle();
        QVERIFY(b.control.open);
        QCOMPARE(b.panel.indicator, int(kIconPortOpen));
        QCOMPARE(b.panel.buttonText, std::string("CLOSE COM"));
    }

    void sendWritesTheFrameBytes() {
        Bench b;
        b.control.open = true;
        b.link.Send("f8 04 08 00 28 30 39 00 00 03 01 02 a3");
        // The hex text must reach the control as one SetOutput call, not split into several.
        QCOMPARE(b.control.sent.size(), std::size_t(1));
        QCOMPARE(b.control.sent[0], (std::vector<uint8_t>{0xF8, 0x04, 0x08, 0x00, 0x28, 0x30, 0x39, 0x00,
                                                          0x00, 0x03, 0x01, 0x02, 0xA3}));
        b.control.open = false;
        // The control's error must pass through Send to its caller.
        QVERIFY_THROWS_EXCEPTION(CommError, b.link.Send("c8"));
    }

    void receiveNotificationPassesEveryByte_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("three") << 3;
        QTest::newRow("more than the 2048 of one buffer") << 3000;
    }
    void receiveNotificationPassesEveryByte() {
        QFETCH(int, count);
        Bench b;
        b.control.open = true;
        // The cast wraps at 256, so a byte's value is its index modulo 256, and lost bytes would
        // shift the end of the log.
        for (int i = 0; i < count; ++i) b.control.waiting.push_back(static_cast<uint8_t>(i));
        b.link.OnNotification();
        const std::string log = b.exchange.receiveLog();
        // The log holds two hex digits and a space per byte, so 3000 bytes make 9000 characters.
        QCOMPARE(log.size(), std::size_t(count) * 3);
        QCOMPARE(log.substr(0, 9), std::string("00 01 02 "));
        QCOMPARE(log.substr(log.size() - 3),
                 count == 3 ? std::string("02 ") : std::string("B7 "));  // 2999 % 256
        // However many bytes came, one notification refreshes the panel once.
        QCOMPARE(b.panel.refreshes, 1);
    }

    // The rows separate the event from the port state: the same event leaves the panel open or
    // turns it to closed, depending on whether the port is still open.
    void notificationEvaluatesAndRefreshes_data() {
        QTest::addColumn<int>("event");
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<bool>("refuseInput");
        QTest::newRow("line state change") << int(kComEvCD) << true << false;
        QTest::newRow("device gone") << int(kComEvCD) << false << false;
        QTest::newRow("input refused") << int(kComEvReceive) << true << true;
    }
    void notificationEvaluatesAndRefreshes() {
        QFETCH(int, event);
        QFETCH(bool, portOpen);
        QFETCH(bool, refuseInput);
        Bench b;
        // Must be open before StartRead, whose request goes out through SetOutput, which throws on
        // a closed port.
        b.control.open = true;
        b.exchange.StartRead();
        // A whole response waits in the accumulator, not yet evaluated.
        b.exchange.OnBytesReceived(ReadResponse());
        // Open was not called here, so the panel is put by hand into the state it would have left.
        b.panel.indicator = kIconPortOpen;
        b.panel.buttonText = "CLOSE COM";
        // Refreshes made during the preparation do not count, so the check below uses the
        // difference.
        const int refreshesBefore = b.panel.refreshes;

        // The fault is set only now, after the request has gone out and the response has been
        // taken in.
        b.control.open = portOpen;
        b.control.event = static_cast<int16_t>(event);
        b.control.refuseInput = refuseInput;
        try {
            b.link.OnNotification();
            QVERIFY(!refuseInput);
        } catch (const CommError&) {
            QVERIFY(refuseInput);
        }

        // An error from the control ends the notification before evaluation and refresh.
        QCOMPARE(b.display.readBacks.size(), std::size_t(refuseInput ? 0 : 1));
        QCOMPARE(b.panel.refreshes, refreshesBefore + (refuseInput ? 0 : 1));
        // In the refused row the port is still open, so the panel must keep the state set by hand
        // above.
        QCOMPARE(b.panel.indicator, int(portOpen ? kIconPortOpen : kIconPortClosed));
        QCOMPARE(b.panel.buttonText, std::string(portOpen ? "CLOSE COM" : "OPEN COM"));
    }
};

// Runs the tests without a GUI application. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SerialLinkTest)
#include "serial_link_test.moc"
