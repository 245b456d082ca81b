// The qv880 tool end to end: the real executable against the module simulator on pseudo-terminals.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "tests/support/child_program.h"
#include "tests/support/sim_process.h"

namespace {

// The limit for one run of a child program. It is far above the 1500 ms the tool waits for a
// reply, so a run against a silent module still ends by itself and only a hang reaches the limit.
constexpr int kToolTimeoutMs = 20000;

using ToolRun = ProgramResult;

// Where Qt keeps the lock file of a serial device: "LCK.." and the device's name below /dev with
// '/' as '_', in the first of its lock folders that can be written.
QStringList LockFilesOf(const std::string& device) {
    // For example "/dev/pts/3" loses its first five characters, becomes "pts_3" and gives
    // "/var/lock/LCK..pts_3" and so on. A device outside /dev keeps its whole path, with its
    // leading slash turned into '_' too.
    QString name = QString::fromStdString(device);
    if (name.startsWith("/dev/")) name = name.mid(5);
    name.replace('/', '_');
    QStringList paths;
    // Which folder can be written depends on the machine and the user, so the name is tried in
    // each of them. A lock is held when one of the paths exists and released only when none does.
    for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp",
                               "/var/tmp", "/var/lock/lockdev", "/run/lock"}) {
        paths << QString(folder) + "/LCK.." + name;
    }
    return paths;
}

// False for an empty list. One hit is enough, as a lock file lies in just one of the folders.
bool AnyExists(const QStringList& paths) {
    return std::any_of(paths.begin(), paths.end(), [](const QString& path) { return QFile::exists(path); });
}

}  // namespace

// Each test gets a fresh work folder, starts its simulators there and then runs the tool with that
// folder as its working directory. That is why a bare "module" or "IDCode.ini" on the command line
// finds what the test has put there. A slot named like another with "_data" added supplies its
// rows, and every row is a test of its own with new simulators, so nothing carries over from one
// row to the next.
class CliTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, and for each data row again.
    // It knows them by these names, so renaming one would silently drop it.
    void init();
    void cleanup();

    void readsTheModule();
    void writesChangesKeepsTheRestAndVerifies();
    void reportsFailures_data();
    void reportsFailures();
    void partialRepliesSayWhatArrived_data();
    void partialRepliesSayWhatArrived();
    void portThatDoesNotExistIsAPortError();
    void deviceThatIsNoSerialPortSaysSo_data();
    void deviceThatIsNoSerialPortSaysSo();
    void devicePathIsOpenedAsGivenWithoutTemporaryFiles();
    void writesTwoModulesAtOnceEachOnItsOwn();
    void refusesWhatTheWindowRefuses_data();
    void refusesWhatTheWindowRefuses();
    void saveWritesTheSettingsFileOnlyWhenAsked();
    void failedSaveIsReported_data();
    void failedSaveIsReported();
    void takesValuesFromASettingsFile();
    void comNameIsMappedAsTheWindowMapsIt();
    void demoFolderSettingsAreAccepted_data();
    void demoFolderSettingsAreAccepted();
    void usageErrors_data();
    void usageErrors();
    void frequencyIsAPlainNumber_data();
    void frequencyIsAPlainNumber();
    void badValuesAreEchoedSafely_data();
    void badValuesAreEchoedSafely();
    void helpAndVersion();
    void portsSizesColumnsAndMarksMissingDevices();
    void quietSaysOnlyWhatWentWrong_data();
    void quietSaysOnlyWhatWentWrong();
    void verboseShowsEveryByteWithItsTime();
    void writeWithoutParametersRewritesTheModulesOwnValues();
    void interruptEndsTheExchangesAndReleasesThePorts_data();
    void interruptEndsTheExchangesAndReleasesThePorts();
    void outputThatCannotBeWrittenFails_data();
    void outputThatCannotBeWrittenFails();
    void replyLeftByAKilledRunDoesNotSpoilTheNext();

private:
    // Starts a simulator linked at <work>/<name> and waits for its "ready" line.
    QString StartModule(const QString& name, const QStringList& options = {});
    // Runs the tool to its end and returns its exit code and both outputs. It blocks, so tests
    // that act while the tool is still running start a ChildProgram themselves.
    ToolRun Run(const QStringList& arguments);
    QString WorkFile(const QString& name) const { return work_->filePath(name); }

    // Declared before the simulators because members are destroyed in reverse order: the
    // simulators, whose links lie in this folder, go first.
    std::unique_ptr<QTemporaryDir> work_;
    // In the order they were started, so back() is the latest one and the interrupt test can use
    // positions 0 and 1. The pointers keep a SimProcess at its address when the vector grows,
    // which the references that tests hold to an element rely on.
    std::vector<std::unique_ptr<SimProcess>> modules_;
};

void CliTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
}

void CliTest::cleanup() {
    // The simulators end before their links' folder is deleted. cleanup also runs after a failed
    // check, so a failing test leaves no simulator behind for the next.
    modules_.clear();
    work_.reset();
}

// Returns the link's path, or an empty string when the simulator does not start. QVERIFY cannot be
// used here, since it returns without a value, so each caller has to check for the empty string
// before it uses the port.
QString CliTest::StartModule(const QString& name, const QStringList& options) {
    const QString link = WorkFile(name);
    std::vector<std::string> arguments;
    for (const QString& option : options) arguments.push_back(option.toStdString());
    // Stored before it is started, so a simulator that fails to start is still owned by the test
    // and can be asked for its error.
    modules_.push_back(std::make_unique<SimProcess>());
    if (!modules_.back()->Start(link.toStdString(), arguments)) {
        qWarning("%s", modules_.back()->error().c_str());
        return {};
    }
    return link;
}

ToolRun CliTest::Run(const QStringList& arguments) {
    // A timeout or a crash only adds a warning. The verdict stays with the caller, which compares
    // the exit code and so fails at the line that expected something else.
    const ToolRun run = RunProgram(QV880_CLI, arguments, {work_->path()}, kToolTimeoutMs);
    if (run.timedOut) qWarning("qv880 did not finish");
    if (run.crashed) qWarning("qv880 crashed: %s", qPrintable(run.err));
    return run;
}

// Reads the same untouched simulator twice, once as a table and once as JSON. The values checked
// here are the set a simulator starts with, and other tests build on them: 433M, 434.0, ID 12345,
// target 0, 10 kbps, 20 dBm, 9.6 kbps and 8N1.
void CliTest::readsTheModule() {
    const QString port = StartModule("module");
    QVERIFY(!port.isEmpty());

    const ToolRun table = Run({"read", port});
    QCOMPARE(table.exitCode, 0);
    QVERIFY2(table.out.contains("433M") && table.out.contains("434.0") && table.out.contains("12345"),
             qPrintable(table.out));

    const ToolRun json = Run({"read", port, "--json"});
    QCOMPARE(json.exitCode, 0);
    const QList<QJsonObject> objects = json.JsonLines();
    QCOMPARE(objects.size(), 1);
    const QJsonObject readBack = objects[0]["read_back"].toObject();
    // Compared as a QJsonValue, so a missing key or the string "2" fails as well as another
    // number.
    QCOMPARE(objects[0]["format_version"], QJsonValue(2));
    QCOMPARE(objects[0]["port"].toString(), port);
    // toInt() gives 0 for a string or a missing key, so the check of target 0 below would pass
    // without a target in the output. This line makes sure both addresses are there as numbers.
    QVERIFY(readBack["local_id"].isDouble() && readBack["target"].isDouble());
    QCOMPARE(readBack["band"].toString(), QString("433M"));
    QCOMPARE(readBack["frequency"].toString(), QString("434.0"));
    QCOMPARE(readBack["local_id"].toInt(), 12345);
    QCOMPARE(readBack["target"].toInt(), 0);
    QCOMPARE(readBack["rf_rate"].toString(), QString("10 kbps"));
    QCOMPARE(readBack["power"].toString(), QString("20 dBm"));
    QCOMPARE(readBack["uart_rate"].toString(), QString("9.6 kbps"));
    QCOMPARE(readBack["uart_format"].toString(), QString("8N1"));
}

// Gives five of the eight parameters and leaves target, UART rate and band to the module. The
// values are typed loosely on purpose: "11dBm" has no blank, "100" has no unit and "8 e 1" has
// blanks and a small letter, yet they must come out as the list entries.
void CliTest::writesChangesKeepsTheRestAndVerifies() {
    const QString port = StartModule("module");
    QVERIFY(!port.isEmpty());

    // "434" reads back as "434.0": the comparison goes through the codecs, not the typed text. A
    // number alone is the value with that number.
    const ToolRun write = Run({"write", port, "--freq", "434", "--id", "7", "--power", "11dBm", "--rf-rate",
                               "100", "--uart-format", "8 e 1", "--json"});
    QCOMPARE(write.exitCode, 0);
    QVERIFY2(write.err.isEmpty(), qPrintable(write.err));
    const QJsonObject result = write.JsonLines().value(0);
    QCOMPARE(result["result"].toString(), QString("ok"));
    QVERIFY(result["acknowledged"].toBool());
    // An absent array would have size 0 too, so the result "ok" and the acknowledgement are
    // checked first.
    QCOMPARE(result["differing"].toArray().size(), 0);
    const QJsonObject written = result["written"].toObject();
    // The written set keeps the frequency as it was typed, "434", while the read-back further down
    // shows the module's form, "434.0".
    QCOMPARE(written["frequency"].toString(), QString("434"));
    QCOMPARE(written["power"].toString(), QString("11 dBm"));
    QCOMPARE(written["rf_rate"].toString(), QString("100 kbps"));
    QCOMPARE(written["uart_format"].toString(), QString("8E1"));
    // Not given, so the module's own values were kept.
    QCOMPARE(written["target"].toInt(), 0);
    QCOMPARE(written["uart_rate"].toString(), QString("9.6 kbps"));
    QCOMPARE(written["band"].toString(), QString("433M"));

    // The module holds the new set.
    const QJsonObject readBack = Run({"read", port, "--json"}).JsonLines().value(0)["read_back"].toObject();
    // This comes from a second run of the tool, so it can only be what the module stored, not
    // something the write remembered.
    QCOMPARE(readBack["local_id"].toInt(), 7);
    QCOMPARE(readBack["frequency"].toString(), QString("434.0"));
    QCOMPARE(readBack["power"].toString(), QString("11 dBm"));
    QCOMPARE(readBack["uart_format"].toString(), QString("8E1"));
}

// Each row gives the simulator one fault and names the exit code it must lead to: 2 for no reply,
// 3 for a read-back that differs and 4 for a reply that arrived but is wrong. Only the first row
// is acknowledged, since there the module answers the write frame properly and just does not store
// the power.
void CliTest::reportsFailures_data() {
    QTest::addColumn<QStringList>("moduleOptions");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("stderrText");
    QTest::addColumn<bool>("acknowledged");
    QTest::addColumn<QString>("code");  // of the one message in the JSON; empty: no message

    QTest::newRow("ignored field") << QStringList{"--ignore", "power=3"} << 3 << "differs"
                                   << "read back differs: power" << true << "read_back_differs";
    QTest::newRow("silent") << QStringList{"--silent"} << 2 << "no-reply"
                            << "no complete reply" << false << "no_reply";
    QTest::newRow("bad checksum") << QStringList{"--bad-checksum"} << 4 << "bad-response"
                                  << "the module's reply has a wrong checksum" << false << "bad_checksum";
    QTest::newRow("bad first byte") << QStringList{"--bad-head"} << 4 << "bad-response"
                                    << "the module's reply does not start with c9" << false
                                    << "bad_first_byte";
}

// Sends the same write to each faulty module and checks that the exit code, standard error and the
// JSON object tell the same story.
void CliTest::reportsFailures() {
    QFETCH(QStringList, moduleOptions);
    QFETCH(int, exitCode);
    QFETCH(QString, result);
    QFETCH(QString, stderrText);
    QFETCH(bool, acknowledged);
    QFETCH(QString, code);
    const QString port = StartModule("module", moduleOptions);
    QVERIFY(!port.isEmpty());

    // The module holds an ignored value from the start, so the power is given, not kept.
    const ToolRun run = Run({"write", port, "--id", "9", "--power", "20dBm", "--json"});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(stderrText), qPrintable(run.err));
    const QJsonObject object = run.JsonLines().value(0);
    QCOMPARE(object["result"].toString(), result);
    QCOMPARE(object["acknowledged"].toBool(), acknowledged);
    const QJsonArray messages = object["messages"].toArray();
    QCOMPARE(messages.size(), code.isEmpty() ? 0 : 1);
    if (!code.isEmpty()) {
        QCOMPARE(messages[0].toObject()["code"].toString(), code);
        // Standard error has the English sentence; the JSON keeps it beside the window's text.
        QVERIFY(run.err.contains(messages[0].toObject()["english"].toString()));
    }
    // The module stays at 5 dBm, the third power in the list, whatever it is sent. So 20 dBm is in
    // the written set, 5 dBm in the read-back, and power is the one name in the list of
    // differences.
    if (exitCode == 3) {
        QCOMPARE(object["differing"].toArray(), QJsonArray{"power"});
        QCOMPARE(object["written"].toObject()["power"].toString(), QString("20 dBm"));
        QCOMPARE(object["read_back"].toObject()["power"].toString(), QString("5 dBm"));
    }
}

// Bytes that never made a whole reply are a bad response, and the message shows them; silence
// stays "no reply".
void CliTest::partialRepliesSayWhatArrived_data() {
    QTest::addColumn<QStringList>("moduleOptions");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrText");
    // All eight parameters are given so that the write needs nothing from the module first. With
    // one missing, the tool would read the module before writing, and the extra byte would already
    // spoil that read instead of the acknowledgement.
    const QStringList allEight = {"write", "--band",      "433M",    "--freq",        "434.0",  "--id",
                                  "1",     "--target",    "0",       "--rf-rate",     "10kbps", "--power",
                                  "20dBm", "--uart-rate", "9.6kbps", "--uart-format", "8N1"};
    // The acknowledgement is the two bytes 4f 4b, "OK". The simulator adds one more, 00, and the
    // three together are not taken as an acknowledgement with something behind it.
    QTest::newRow("acknowledgement and a byte more")
        << QStringList{"--extra", "1"} << allEight << 4
        << "no complete reply to the write frame within 1500 ms: 3 bytes: 4f 4b 00, expected 2";
    // A whole response has 13 bytes, c9 to a3. With one extra byte there are 14, and the message
    // lists them all, the stray one included.
    QTest::newRow("response and a byte more")
        << QStringList{"--extra", "1"} << QStringList{"read"} << 4
        << "no complete reply to the read request within 1500 ms: 14 bytes: c9 04 08 00 28 30 39 00 00 03 01 "
           "02 a3 00, expected 13";
    QTest::newRow("silence") << QStringList{"--silent"} << QStringList{"read"} << 2
                             << "no complete reply to the read request within 1500 ms\n";
}

void CliTest::partialRepliesSayWhatArrived() {
    QFETCH(QStringList, moduleOptions);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrText);
    const QString port = StartModule("module", moduleOptions);
    QVERIFY(!port.isEmpty());
    // The port goes right behind the command, as the rows could not know its path.
    arguments.insert(1, port);
    const ToolRun run = Run(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // The whole of standard error is compared, so no further line may follow, and for the silent
    // module no byte list either. That row brings its own line end, the others get one here.
    QCOMPARE(run.err, port + ": " + stderrText + (stderrText.endsWith('\n') ? "" : "\n"));
}

// Covers three ways a port can be missing: a path that does not exist, a COM number that names no
// device, and COM1 on a machine without USB adapters. Each is exit code 5 with the port named as
// typed.
void CliTest::portThatDoesNotExistIsAPortError() {
    const QString missing = WorkFile("no-such-device");
    const ToolRun run = Run({"read", missing});
    QCOMPARE(run.exitCode, 5);
    // The path, the colon with its blank and the line end make three characters more than the
    // path. A longer text therefore has a reason in it, whose wording is left open.
    QVERIFY2(run.err.startsWith(missing + ": ") && run.err.size() > missing.size() + 3, qPrintable(run.err));

    // The control's own description, for a COM name that names no device.
    const ToolRun com = Run({"read", "COM99"});
    QCOMPARE(com.exitCode, 5);
    // The name appears once as the prefix of the line and once more in the description itself.
    QVERIFY2(com.err.startsWith("COM99: ") && com.err.count("COM99") >= 2, qPrintable(com.err));

    // Without a pin a COM name stands for a USB serial adapter, never for the machine's own UART.
    if (QDir("/dev").entryList({"ttyUSB*", "ttyACM*"}, QDir::System).isEmpty()) {
        const ToolRun first = Run({"read", "COM1"});
        QCOMPARE(first.exitCode, 5);
        QCOMPARE(first.err,
                 QString("COM1: COM1 names no device: no USB serial adapter is attached; see qv880 ports\n"));
    }
}

void CliTest::deviceThatIsNoSerialPortSaysSo_data() {
    QTest::addColumn<QString>("device");  // in the work folder, made as it says, unless a path
    QTest::addColumn<QString>("what");
    QTest::newRow("null device") << "/dev/null"
                                 << "a device that is no terminal";
    QTest::newRow("FIFO") << "fifo"
                          << "a FIFO";
    QTest::newRow("regular file") << "file"
                                  << "a regular file";
    QTest::newRow("directory") << "directory"
                               << "a directory";
}

// The rows without a leading slash are kinds of file to create in the work folder first. The
// message must then name the file by its full path and say what it is instead of a serial port.
void CliTest::deviceThatIsNoSerialPortSaysSo() {
    QFETCH(QString, device);
    QFETCH(QString, what);
    if (!device.startsWith('/')) {
        const QString path = WorkFile(device);
        // QCOMPARE evaluates its argument, so the FIFO is created inside the check, and a failure
        // to create it ends the test at once.
        if (device == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // The unnamed QFile is closed and gone at the end of the statement, which leaves an empty
        // file behind.
        if (device == "file") QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        if (device == "directory") QVERIFY(QDir().mkdir(path));
        device = path;
    }
    // For the FIFO the run must also end at all: a plain blocking open of a FIFO waits until
    // somebody opens its other end, and nobody does here.
    const ToolRun run = Run({"read", device});
    QCOMPARE(run.exitCode, 5);
    QVERIFY2(
        run.err.startsWith(device + ": Cannot open " + device + ": not a serial port but " + what + ". "),
        qPrintable(run.err));
}

void CliTest::devicePathIsOpenedAsGivenWithoutTemporaryFiles() {
    // The returned path is only checked, not kept, because this test names the module relative to
    // the working directory.
    QVERIFY(!StartModule("module").isEmpty());
    // The same device twice: the second is busy, and the message names it as typed (relative to the
    // working directory), not by a COM entry.
    const ToolRun busy = Run({"read", "module", "./module"});
    QCOMPARE(busy.exitCode, 5);
    QVERIFY2(busy.err.startsWith("./module: Serial port ./module is busy"), qPrintable(busy.err));
    QVERIFY2(!busy.err.contains("COM"), qPrintable(busy.err));
    // A busy port does not spoil the other one. The first read finishes and prints its values
    // although the run as a whole ends with 5.
    QVERIFY2(busy.out.contains("12345"), qPrintable(busy.out));

    // A path that is not UTF-8 is opened by its bytes (the shell hands them over as they are).
    const QByteArray odd = QFile::encodeName(WorkFile("mod")) + "\xff" + "ule";
    QCOMPARE(::symlink(QFile::encodeName(WorkFile("module")).constData(), odd.constData()), 0);
    // Arguments passed as QString are encoded on their way to the program and could not carry a
    // lone ff. The shell's printf makes the byte instead, 377 in octal being ff. The first word
    // after the script is its $0, which is how the script gets the tool's path.
    const ToolRun shell =
        RunProgram("/bin/sh", {"-c", "exec \"$0\" read \"$(printf 'mod\\377ule')\"", QV880_CLI},
                   {work_->path()}, kToolTimeoutMs);
    ::unlink(odd.constData());  // the folder's removal cannot name it
    QCOMPARE(shell.exitCode, 0);
    QVERIFY2(shell.out.contains("12345"), qPrintable(shell.out));

    // Nothing appears in the temporary folder while the tool waits out a silent module.
    QVERIFY(!StartModule("silent", {"--silent"}).isEmpty());
    // An empty folder of its own as TMPDIR, so whatever turns up in it was put there by the tool
    // and not by another program on the machine.
    QTemporaryDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", temp.path());
    ChildProgram tool(QV880_CLI, {"read", "silent"}, {work_->path(), environment, {}});
    QStringList seen;
    // The condition never becomes true. It is called again and again for its side effect of
    // collecting the folder's entries, and the waiting ends with the tool or at the time limit.
    tool.WaitUntil(
        [&] {
            seen += QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            return false;  // looks until the tool ends
        },
        kToolTimeoutMs, 10);
    // Exit code 2 shows that the tool opened the port and waited the full time for a reply, so the
    // looking above covered a real exchange.
    QCOMPARE(tool.Finish().exitCode, 2);
    seen.removeDuplicates();
    QCOMPARE(seen, QStringList());
}

void CliTest::writesTwoModulesAtOnceEachOnItsOwn() {
    const QString good = StartModule("good");
    // This module keeps local ID 1 whatever it is sent.
    const QString stubborn = StartModule("stubborn", {"--ignore", "local-id=1"});
    QVERIFY(!good.isEmpty() && !stubborn.isEmpty());

    const ToolRun run = Run({"write", "--port", good, "--port", stubborn, "--id", "42", "--json"});
    QCOMPARE(run.exitCode, 3);  // the worse of 0 and 3
    // One object for each port, in the order the ports were given. Each carries its own status, so
    // the module that took ID 42 reports 0 although the run as a whole ends with 3.
    const QList<QJsonObject> objects = run.JsonLines();
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects[0]["port"].toString(), good);
    QCOMPARE(objects[0]["status"].toInt(), 0);
    QCOMPARE(objects[0]["read_back"].toObject()["local_id"].toInt(), 42);
    QCOMPARE(objects[1]["port"].toString(), stubborn);
    QCOMPARE(objects[1]["status"].toInt(), 3);
    QCOMPARE(objects[1]["differing"].toArray(), QJsonArray{"local_id"});
    QCOMPARE(objects[1]["read_back"].toObject()["local_id"].toInt(), 1);

    // ID 1 is what the stubborn module holds anyway, so its read-back agrees now and both modules
    // count as verified. The difference lies in the value, not in the module.
    const ToolRun both = Run({"write", good, stubborn, "--id", "1"});
    QCOMPARE(both.exitCode, 0);
    QCOMPARE(both.out.count("written and verified"), 2);
}

void CliTest::refusesWhatTheWindowRefuses_data() {
    // The given half of each pair is fine by itself and fails against what the module keeps. 520
    // MHz lies above the 510.0 MHz that end band 433M, and the kept 434.0 MHz lies below the 860.0
    // MHz where band 915M begins.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");  // the window's box, kept in the JSON's "text"
    QTest::addColumn<QString>("english");  // on standard error and in the JSON's "english"
    QTest::addColumn<QString>("code");

    // Each needs the module's own value for the other half of the check; the rest of a set is
    // judged before any port opens (usageErrors).
    QTest::newRow("frequency out of the module's band")
        << QStringList{"--freq", "520"} << "频率设置超出范围2!"
        << "frequency 520.0 MHz is outside band 433M (430.0-510.0 MHz)"
        << "frequency_out_of_range";
    QTest::newRow("band whose range excludes the kept frequency")
        << QStringList{"--band", "915M"} << "频率设置超出范围3!"
        << "frequency 434.0 MHz is outside band 915M (860.0-960.0 MHz)"
        << "frequency_out_of_range";
}

// The refusal comes after the module was read but before a write frame is sent. The exit code is
// 64, as for a mistake on the command line, while the line on standard error begins with the port,
// since the refusal depends on that module.
void CliTest::refusesWhatTheWindowRefuses() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(QString, english);
    QFETCH(QString, code);
    const QString port = StartModule("module");
    QVERIFY(!port.isEmpty());

    const ToolRun run = Run(QStringList{"write", port, "--json"} + arguments);
    QCOMPARE(run.exitCode, 64);
    QCOMPARE(run.err, port + ": " + english + "\n");
    const QJsonObject object = run.JsonLines().value(0);
    QCOMPARE(object["messages"],
             QJsonValue(QJsonArray{QJsonObject{{"code", code}, {"text", message}, {"english", english}}}));
    // isNull() is false for a key that is absent, so the key has to be there with the value null.
    QVERIFY(object["written"].isNull());
    QVERIFY(!object["acknowledged"].toBool());
    // Nothing was written: the module still holds its own set.
    QCOMPARE(Run({"read", port, "--json"}).JsonLines().value(0)["read_back"].toObject()["local_id"].toInt(),
             12345);
}

// The first write shows that no file appears without --save. It also sets up the second: the
// module now holds ID 3, which the second write does not mention, so the saved RFID=3 proves that
// kept values are stored along with the given ones.
void CliTest::saveWritesTheSettingsFileOnlyWhenAsked() {
    const QString port = StartModule("module");
    QVERIFY(!port.isEmpty());
    const QString file = WorkFile("IDCode.ini");

    QCOMPARE(Run({"write", port, "--id", "3"}).exitCode, 0);
    QVERIFY(!QFile::exists(file));

    QCOMPARE(Run({"write", port, "--freq", "434.5", "--target", "77", "--uart-rate", "115.2kbps", "--save"})
                 .exitCode,
             0);
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(saved.readAll());
    // The acknowledged set, list positions as indices, in the window's key order.
    const QStringList keys = {"Frq=434.5", "RFID=3",         "TragID=77",    "RFRate=2",
                              "Power=7",   "RFFreqSelect=1", "RFUartRate=7", "RFCOMMode=0"};
    // The search moves forward only: each key is looked for behind the place where the one before
    // it was found. A key that is missing gives -1 and one that comes too early is not found, and
    // both fail the check that the new place lies further on.
    qsizetype at = text.indexOf("[RFWrite]");
    QVERIFY2(at >= 0, qPrintable(text));
    for (const QString& key : keys) {
        const qsizetype next = text.indexOf(key, at);
        QVERIFY2(next > at, qPrintable(key + " in\n" + text));
        at = next;
    }
}

void CliTest::failedSaveIsReported_data() {
    QTest::addColumn<QStringList>("moduleOptions");
    QTest::addColumn<int>("exitCode");
    // 6 means that the module was written and verified but the file was not. When the read-back
    // differs as well, the run reports 3, although the failed save is still described in the
    // output.
    QTest::newRow("verified") << QStringList{} << 6;
    QTest::newRow("read back differs") << QStringList{"--ignore", "power=3"} << 3;  // ranks above 6
}

void CliTest::failedSaveIsReported() {
    QFETCH(QStringList, moduleOptions);
    QFETCH(int, exitCode);
    const QString port = StartModule("module", moduleOptions);
    QVERIFY(!port.isEmpty());
    // A folder of the same name cannot be opened as a file for writing, whoever runs the test.
    // Taking away write permission instead would have no effect for root.
    QVERIFY(QDir(work_->path()).mkdir("IDCode.ini"));  // a folder where the file would go
    // Taken from the C library at run time, so the expected reason is in the words and the
    // language of the machine the test runs on.
    const QString reason = QString::fromLocal8Bit(std::strerror(EISDIR));

    const ToolRun json = Run({"write", port, "--id", "5", "--power", "20dBm", "--save", "--json"});
    QCOMPARE(json.exitCode, exitCode);
    QVERIFY2(json.err.contains(port + ": the settings could not be saved to IDCode.ini: " + reason),
             qPrintable(json.err));
    const QJsonObject object = json.JsonLines().value(0);
    QVERIFY(object["acknowledged"].toBool());
    // Compared with false itself, since toBool() would also turn a missing key into false.
    QCOMPARE(object["saved"], QJsonValue(false));
    QCOMPARE(object["save_error"].toString(), reason);
    QCOMPARE(object["status"].toInt(), exitCode);

    const ToolRun table = Run({"write", port, "--id", "5", "--power", "20dBm", "--save"});
    QCOMPARE(table.exitCode, exitCode);
    if (exitCode == 6) QVERIFY2(table.out.contains("not saved"), qPrintable(table.out));

    // With another module that differs, the run as a whole says 3.
    if (exitCode == 6) {
        const QString stubborn = StartModule("stubborn", {"--ignore", "local-id=1"});
        QCOMPARE(Run({"write", port, stubborn, "--id", "5", "--save"}).exitCode, 3);
    }
}

// The file holds list positions, which have to reach the module as the entries they point to.
// RFRate 7 is 250 kbps, Power 0 is 1 dBm, RFFreqSelect 2 is 915M, RFUartRate 0 is 1.2 kbps and
// RFCOMMode 1 is 8O1. The target is 502 in the file and 9 on the command line, and 9 is what the
// module must hold.
void CliTest::takesValuesFromASettingsFile() {
    const QString port = StartModule("module");
    QVERIFY(!port.isEmpty());
    const QString ini = WorkFile("line-7.ini");
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "[RFWrite]\r\nFrq=915.5\r\nRFID=501\r\nTragID=502\r\nRFRate=7\r\nPower=0\r\n"
        "RFFreqSelect=2\r\nRFUartRate=0\r\nRFCOMMode=1\r\n");
    // Closed before the tool starts, since what is still in the QFile's buffer would be missing
    // from the file the tool reads.
    file.close();

    // Options given on the command line win over the file.
    const ToolRun run = Run({"write", port, "--from-ini", ini, "--target", "9", "--json"});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject readBack = run.JsonLines().value(0)["read_back"].toObject();
    QCOMPARE(readBack["band"].toString(), QString("915M"));
    QCOMPARE(readBack["frequency"].toString(), QString("915.5"));
    QCOMPARE(readBack["local_id"].toInt(), 501);
    QCOMPARE(readBack["target"].toInt(), 9);
    QCOMPARE(readBack["rf_rate"].toString(), QString("250 kbps"));
    QCOMPARE(readBack["power"].toString(), QString("1 dBm"));
    QCOMPARE(readBack["uart_rate"].toString(), QString("1.2 kbps"));
    QCOMPARE(readBack["uart_format"].toString(), QString("8O1"));

    // An index the list lacks would go out as code 0, which no module setting means.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[RFWrite]\r\nPower=12\r\n");
    file.close();
    const ToolRun bad = Run({"write", port, "--from-ini", ini});
    QCOMPARE(bad.exitCode, 64);
    QVERIFY2(bad.err.contains("power") && bad.err.contains("12"), qPrintable(bad.err));
}

// The tool finds IDCode.ini in its working directory and takes the device from the [Ports]
// section. The name is typed as "com3" although the file says COM3, so case must not matter.
void CliTest::comNameIsMappedAsTheWindowMapsIt() {
    const QString port = StartModule("module");
    QVERIFY(!port.isEmpty());
    QFile ini(WorkFile("IDCode.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[Ports]\r\nCOM3=%1\r\n").arg(port).toUtf8());
    ini.close();

    const ToolRun run = Run({"read", "com3", "--json"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.JsonLines().value(0)["read_back"].toObject()["local_id"].toInt(), 12345);

    const ToolRun ports = Run({"ports"});
    QCOMPARE(ports.exitCode, 0);
    const QStringList lines = ports.out.split('\n');
    // The blank after COM3 keeps a row such as COM30 from matching. The row must show the device
    // the settings file names.
    QVERIFY2(
        std::any_of(lines.begin(), lines.end(),
                    [&](const QString& line) { return line.startsWith("COM3 ") && line.contains(port); }),
        qPrintable(ports.out));
}

void CliTest::demoFolderSettingsAreAccepted_data() {
    QTest::addColumn<QByteArray>("before");  // IDCode.ini as the demo finds it; empty: no file
    QTest::addColumn<QString>("freq");       // what the module reads back after the write
    QTest::addColumn<int>("id");
    // Without a file, or with one that has no [RFWrite] section, the script supplies a whole set,
    // 434.0 MHz and ID 12345. A set that is already stored has to survive, as the last row shows
    // with 433.5 MHz and ID 201.
    QTest::newRow("new demo folder") << QByteArray() << "434.0" << 12345;
    QTest::newRow("earlier demo that stored no set")
        << QByteArray("[Ports]\r\nCOM1=/dev/gone\r\nCOM2=/dev/ttyS1\r\n") << "434.0" << 12345;
    QTest::newRow("set stored by an earlier demo")
        << QByteArray(
               "[RFWrite]\r\nFrq=433.5\r\nRFID=201\r\nTragID=7\r\nRFRate=2\r\nPower=4\r\n"
               "RFFreqSelect=1\r\nRFUartRate=3\r\nRFCOMMode=0\r\n[Ports]\r\nCOM1=/dev/gone\r\n")
        << "433.5" << 201;
}

// What scripts/run.sh makes of the demo folder's settings file is a set the module accepts, on COM1.
void CliTest::demoFolderSettingsAreAccepted() {
    QFETCH(QByteArray, before);
    QFETCH(QString, freq);
    QFETCH(int, id);
    // The script gets this port as its second argument and has to enter it as COM1, replacing the
    // /dev/gone that two of the rows start with.
    const QString port = StartModule("ttyQV880");
    QVERIFY(!port.isEmpty());
    QFile ini(WorkFile("IDCode.ini"));
    if (!before.isEmpty()) {
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(before);
        ini.close();
    }
    // Twice, as every demo start prepares the file again.
    for (int start = 0; start < 2; ++start) {
        // The second pass works on what the first one made. It must neither add a second COM1 line
        // nor lose the set.
        QCOMPARE(RunProgram(QV880_DEMO_SETTINGS, {ini.fileName(), port}, {}, kToolTimeoutMs).exitCode, 0);
    }

    // Uses the file in both of its roles: COM1 is looked up in it to find the port, and --from-ini
    // takes the whole set from it.
    const ToolRun run = Run({"write", "COM1", "--from-ini", "IDCode.ini", "--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonObject readBack = run.JsonLines().value(0)["read_back"].toObject();
    QCOMPARE(readBack["frequency"].toString(), freq);
    QCOMPARE(readBack["local_id"].toInt(), id);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll().count("COM1="), 1);
}

// No simulator is started for these rows. Opening /dev/null as a port ends with 5, so an exit code
// of 64 shows that the command line was refused before any port was tried.
void CliTest::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");  // part of the complaint, where it matters
    const QString prompt = QStringLiteral(" is not a whole number: digits 0-9 only, 0 to 65535");
    QTest::newRow("no command") << QStringList{"--json"} << "no command given";
    // The line end right after the closing quote is part of the expected text, so no suggestion
    // may follow. "erase" is not close enough to a command, while "wirte" in the next row is.
    QTest::newRow("unknown command") << QStringList{"erase", "/dev/null"} << "unknown command \"erase\"\n";
    QTest::newRow("mistyped command")
        << QStringList{"wirte", "/dev/null"} << "unknown command \"wirte\"; did you mean \"write\"?";
    QTest::newRow("mistyped option") << QStringList{"write", "/dev/null", "--feq", "434"}
                                     << "unknown option \"--feq\"; did you mean \"--freq\"?";
    QTest::newRow("option in the wrong case")
        << QStringList{"read", "/dev/null", "-Q"} << "unknown option \"-Q\"; did you mean \"-q\"?";
    QTest::newRow("value missing") << QStringList{"write", "/dev/null", "--freq"}
                                   << "qv880: --freq needs a value";
    QTest::newRow("value to a flag") << QStringList{"read", "/dev/null", "--json=1"}
                                     << "qv880: --json takes no value";
    // An empty message is contained in every text. Such a row checks only the exit code, the
    // prefix and the empty standard output.
    QTest::newRow("no port") << QStringList{"read"} << QString();
    QTest::newRow("unknown option") << QStringList{"read", "/dev/null", "--fast"}
                                    << "unknown option \"--fast\"\n";
    QTest::newRow("parameter on a read") << QStringList{"read", "/dev/null", "--id", "3"} << QString();
    QTest::newRow("list text of no entry")
        << QStringList{"write", "/dev/null", "--rf-rate", "9 kbps"} << QString();
    // A number is the value with that number, never a place in the list.
    QTest::newRow("a place in a list is no value") << QStringList{"write", "/dev/null", "--uart-format", "0"}
                                                   << "--uart-format \"0\" is none of \"8N1\"";
    QTest::newRow("a number no entry has") << QStringList{"write", "/dev/null", "--power", "3"}
                                           << "--power \"3\" is none of \"1 dBm\", \"2 dBm\", \"5 dBm\"";
    QTest::newRow("missing settings file") << QStringList{"write", "/dev/null", "--from-ini", "nowhere.ini"}
                                           << "--from-ini \"nowhere.ini\": No such file or directory";
    // RFID is not in the list of missing keys because --id supplies it. Each of the other seven is
    // named twice, by its key in the file and by its option.
    QTest::newRow("settings file without a set")
        << QStringList{"write", "/dev/null", "--from-ini", "empty.ini", "--id", "1"}
        << "--from-ini \"empty.ini\": its [RFWrite] section has no Frq, TragID, RFRate, Power, RFFreqSelect, "
           "RFUartRate, RFCOMMode (give them there, or as --frequency, --target, --rf-rate, --power, --band, "
           "--uart-rate, --uart-format)";
    // The values given are judged before any port opens, in the words a module's refusal has.
    QTest::newRow("local ID out of range, port missing")
        << QStringList{"write", "/dev/qv880-none", "--id", "70000"}
        << "qv880: local ID 70000 is above 65535\n";
    // The number is far beyond 32 bits, and the refusal gives only the limit. In the row above,
    // 70000 is quoted in the message.
    QTest::newRow("target out of range") << QStringList{"write", "/dev/qv880-none", "--target", "99999999999"}
                                         << "qv880: target address is above 65535\n";
    // Both halves of the check are on the command line here, so the contradiction is found without
    // reading a module.
    QTest::newRow("station profile no module can take")
        << QStringList{"station", "--id-range", "1-9", "--band", "915M", "--freq", "434"}
        << "qv880: frequency 434.0 MHz is outside band 915M (860.0-960.0 MHz)\n";
    // 510.01 breaks two rules: it is above 510.0 and finer than a tenth. The band is the one
    // reported.
    QTest::newRow("frequency just past the band")
        << QStringList{"write", "/dev/null", "--band", "433M", "--freq", "510.01"}
        << "qv880: frequency 510.01 MHz is outside band 433M (430.0-510.0 MHz)\n";
    // The digits behind the tenth are dropped, so the message speaks of 434.5 where rounding would
    // give 434.6.
    QTest::newRow("frequency finer than the step, band given")
        << QStringList{"write", "/dev/null", "--band", "433M", "--freq", "434.55"}
        << "qv880: frequency 434.55 is finer than 0.1 MHz; a frame would carry 434.5\n";
    // The frequency comes from finer.ini, which usageErrors writes, so a value from a file is
    // judged like a typed one. Cut to tenths 915.99 is 915.9, not 916.0.
    QTest::newRow("frequency finer than the step, in a settings file")
        << QStringList{"station", "--id-range", "1-9", "--from-ini", "finer.ini"}
        << "qv880: frequency 915.99 is finer than 0.1 MHz; a frame would carry 915.9\n";
    // Addresses are refused exactly where the window's fields refuse them.
    QTest::newRow("address not a number") << QStringList{"write", "/dev/null", "--id", "-1"} << prompt;
    QTest::newRow("zero after a plus sign") << QStringList{"write", "/dev/null", "--target", "+0"} << prompt;
    QTest::newRow("digits past the first 31 characters")
        << QStringList{"write", "/dev/null", "--id", QString(31, u' ') + "7"} << prompt;
}

void CliTest::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Both files are written for every row, whether its arguments name them or not. A row that
    // uses one needs only its bare name, as the tool runs in the same folder.
    for (const auto& [name, text] :
         {std::pair{"empty.ini", "[RFWrite]\r\n"},
          std::pair{"finer.ini",
                    "[RFWrite]\r\nFrq=915.99\r\nRFID=1\r\nTragID=2\r\nRFRate=2\r\n"
                    "Power=7\r\nRFFreqSelect=2\r\nRFUartRate=3\r\nRFCOMMode=0\r\n"}}) {
        QFile file(WorkFile(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const ToolRun run = Run(arguments);
    QCOMPARE(run.exitCode, 64);
    QVERIFY(run.err.startsWith("qv880: "));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // A refused command line leaves standard output empty, so a program reading it never sees half
    // a result.
    QVERIFY(run.out.isEmpty());
}

// Refused when the command line is read, before anything is sent.
const QString kNotPlain = "is not a plain decimal number";

// The rows up to the right-to-left mark are no numbers at all, the next three are 434.5 in other
// spellings, and the last two are good numbers that a frame cannot carry exactly.
void CliTest::frequencyIsAPlainNumber_data() {
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrText");
    QTest::newRow("comma") << "434,5" << 64 << "\"434,5\" " + kNotPlain;
    QTest::newRow("letter") << "434x5" << 64 << "\"434x5\" " + kNotPlain;
    QTest::newRow("semicolon") << "434;5" << 64 << "\"434;5\" " + kNotPlain;
    // The mark is invisible on a terminal, so the message has to show it as an escape. Otherwise
    // the refused value would look like a proper number.
    QTest::newRow("right-to-left mark")
        << QString("434") + QChar(0x200F) + "5" << 64 << "\"434\\u200f5\" " + kNotPlain;
    QTest::newRow("blanks around") << " 434.5 " << 0 << "";
    // A number is its value however it is written, and goes out as the module takes it.
    QTest::newRow("trailing zero") << "434.50" << 0 << "";
    QTest::newRow("leading zero") << "0434.5" << 0 << "";
    // What a frame carries is cut to tenths, never rounded.
    QTest::newRow("finer than the step")
        << "433.92" << 64 << "qv880: frequency 433.92 is finer than 0.1 MHz; a frame would carry 433.9\n";
    QTest::newRow("finer, not rounded up")
        << "434.55" << 64 << "qv880: frequency 434.55 is finer than 0.1 MHz; a frame would carry 434.5\n";
}

void CliTest::frequencyIsAPlainNumber() {
    QFETCH(QString, frequency);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrText);
    // The log is what lets the test ask which bytes the simulator received.
    const QString port = StartModule("module", {"--log"});
    QVERIFY(!port.isEmpty());

    const ToolRun run = Run({"write", port, "--frequency", frequency, "--json"});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(stderrText), qPrintable(run.err));
    // Refused as the command line is read: the module heard nothing.
    if (exitCode == 64) QCOMPARE(QString::fromStdString(modules_.back()->Bytes("rx")), QString());
    if (exitCode == 0)
        QCOMPARE(run.JsonLines().value(0)["written"].toObject()["frequency"].toString(), QString("434.5"));
}

void CliTest::badValuesAreEchoedSafely_data() {
    QTest::addColumn<QStringList>("arguments");
    // The value contains a line break followed by text in the form of the tool's own messages.
    // Echoed as it is, it would show up as a line the tool seemed to have written.
    QTest::newRow("escape sequence and line break")
        << QStringList{"write", "/dev/null", "--power", "\x1b[2J\nqv880: all fine"};
    // 100000 digits and a final letter, so it is no number and would fill the terminal if it were
    // echoed whole.
    QTest::newRow("huge value") << QStringList{"write", "/dev/null", "--local-id",
                                               QString(100000, u'7') + "x"};
    QTest::newRow("huge unknown option") << QStringList{"read", "/dev/null", "--" + QString(100000, u'o')};
    QTest::newRow("control characters in a port") << QStringList{"read", "COM0\x1b]0;title\x07"};
}

void CliTest::badValuesAreEchoedSafely() {
    QFETCH(QStringList, arguments);
    const ToolRun run = Run(arguments);
    // A refused command line gives 64 and a port that cannot be opened gives 5. Which of the two a
    // row ends with does not matter here, only that the tool ended in order and how it worded its
    // complaint.
    QVERIFY(run.exitCode == 64 || run.exitCode == 5);
    // Every line the tool wrote is its own: no control character but the line ends, and short.
    for (const QString& line : run.err.split('\n', Qt::SkipEmptyParts)) {
        // Values of 100000 characters cannot fit into 400, so they must have been cut.
        QVERIFY2(line.size() < 400, qPrintable(line.left(400)));
        for (const QChar c : line) QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7F, qPrintable(line));
    }
    // The loop above splits at line ends and so would accept a break that came from the value.
    // This check catches it: the planted text must not begin a line.
    QVERIFY2(!run.err.contains("\nqv880: all fine"), qPrintable(run.err));
}

void CliTest::helpAndVersion() {
    const ToolRun version = Run({"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QString("qv880 " QV880_VERSION "\n"));

    // Asked for, help goes to standard output with exit code 0. The last part of the test shows
    // the other case, a call without arguments, which prints its hint on standard error and
    // returns 64.
    const ToolRun help = Run({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.startsWith("Usage:\n") && help.out.contains("--uart-format FORMAT") &&
                 help.out.contains("Exit status") && help.out.contains("-q, --quiet") &&
                 help.out.contains("-v, --verbose") && help.out.contains("\n  130 "),
             qPrintable(help.out));
    // Every list option with its values, in the form the options take and the JSON shows.
    for (const char* values : {"--band BAND", "315M, 433M, 915M", "--rf-rate RATE", "0.5 kbps, 2.4 kbps",
                               "--power POWER", "1 dBm, 2 dBm", "5 dBm, 8 dBm", "--uart-rate RATE",
                               "57.6 kbps, 115.2 kbps", "--uart-format FORMAT", "8N1, 8O1, 8E1"}) {
        // The piece that was not found is what a failure prints, since the whole help text would
        // hide it.
        QVERIFY2(help.out.contains(values), qPrintable(values));
    }
    QVERIFY(help.err.isEmpty());
    QCOMPARE(Run({"help"}).out, help.out);

    // A command's help: what that command takes, and nothing another one takes.
    const struct {
        QStringList arguments;
        QStringList shown;
        QStringList notShown;
    } commands[] = {
        {{"write", "--help"},
         {"  qv880 write PORT...", "--uart-format FORMAT", "8N1, 8O1, 8E1", "--local-id", "--save",
          "-q, --quiet", "--from-ini FILE", "\n  130 "},
         {"qv880 read", "qv880 records", "--summary", "--watch", "--all", "\n  7   station"}},
        {{"help", "write"}, {"  qv880 write PORT...", "--save"}, {"--summary"}},
        {{"read", "--help"},
         {"  qv880 read PORT...", "-v, --verbose"},
         {"--band", "--from-ini", "Parameters"}},
        {{"records", "--help"},
         {"  qv880 records", "--since TIME", "--failures", "--burnt", "--utc"},
         {"--band", "PORT is", "--quiet"}},
    };
    for (const auto& c : commands) {
        const ToolRun run = Run(c.arguments);
        QCOMPARE(run.exitCode, 0);
        for (const QString& text : c.shown)
            QVERIFY2(run.out.contains(text),
                     qPrintable(c.arguments.join(' ') + ": " + text + "\n" + run.out));
        for (const QString& text : c.notShown)
            QVERIFY2(!run.out.contains(text),
                     qPrintable(c.arguments.join(' ') + ": " + text + "\n" + run.out));
    }

    // Called with nothing: how to call it, as a refusal.
    const ToolRun bare = Run({});
    // The usage lines are there to help, but nothing was done, so a script that calls the tool by
    // mistake must not take it for a success.
    QCOMPARE(bare.exitCode, 64);
    QVERIFY(bare.out.isEmpty());
    QVERIFY2(bare.err.startsWith("Usage:\n  qv880 ports") && bare.err.contains("qv880 --help"),
             qPrintable(bare.err));
}

// A pinned path as long as the ones below /dev/serial/by-id gets its whole column; a pinned device
// that is not there is marked; --json lists the same.
void CliTest::portsSizesColumnsAndMarksMissingDevices() {
    const QString module = StartModule("module");
    QVERIFY(!module.isEmpty());
    const QString byId = WorkFile("usb-QinVue_QV880-232_Adapter_A10K2F7Q-if00-port0");
    // A link to the simulator's own link, so the long path leads to a device that exists and must
    // not be marked as missing.
    QVERIFY(QFile::link(module, byId));
    // A guard for the test itself: a shorter path might fit a fixed column and would prove nothing
    // about the width.
    QVERIFY(byId.size() > 60);
    // Only a name, nothing is created for it, which makes the COM12 entry the unplugged device.
    const QString gone = WorkFile("usb-unplugged-if00-port0");
    QFile ini(WorkFile("IDCode.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[Ports]\r\nCOM3=%1\r\nCOM12=%2\r\n").arg(byId, gone).toUtf8());
    ini.write("COM13=/dev/\x1b]0;title\x07\r\n");  // shown escaped, never acted on
    ini.close();

    const ToolRun table = Run({"ports"});
    QCOMPARE(table.exitCode, 0);
    const QStringList lines = table.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.value(0).startsWith("COM ") && lines.value(0).contains(" DEVICE "), qPrintable(table.out));
    // The header is searched with its blanks around it, and the 1 steps over the leading blank to
    // the place where the column itself begins. The rows are then checked against this position.
    const qsizetype usbColumn = lines[0].indexOf(" USB ") + 1;
    // The blank behind the name keeps COM1 from matching COM12. A name without a row gives an
    // empty string, which fails the checks that look for text in it.
    const auto rowOf = [&](const QString& com) {
        for (const QString& line : lines) {
            if (line.startsWith(com + " ")) return line;
        }
        return QString();
    };
    const QString pinned = rowOf("COM3");
    const QString missing = rowOf("COM12");
    QVERIFY2(pinned.contains(" " + byId + "  "), qPrintable(table.out));
    // The long path and two blanks end at or before the USB column, so the path neither runs into
    // that column nor pushes it to the right in its own row.
    QCOMPARE(pinned.indexOf(byId) + byId.size() + 2 <= usbColumn, true);
    QCOMPARE(missing.mid(usbColumn, 2), QString("- "));
    QVERIFY2(missing.contains(gone) && missing.contains("missing"), qPrintable(table.out));
    QVERIFY2(!pinned.contains("missing"), qPrintable(table.out));
    QVERIFY2(rowOf("COM13").contains("/dev/\\x1b]0;title\\x07"), qPrintable(table.out));
    QVERIFY(!table.out.contains('\x1b') && !table.out.contains('\x07'));

    const ToolRun json = Run({"ports", "--json"});
    QCOMPARE(json.exitCode, 0);
    const QList<QJsonObject> objects = json.JsonLines();
    // Unlike read, which gives an object for each port, this is one object with all the ports in
    // an array. The machine's own ports may be listed in it too, so the two entries are picked out
    // by their COM names.
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects[0]["format_version"], QJsonValue(2));
    QJsonObject com3;
    QJsonObject com12;
    for (const QJsonValue& port : objects[0]["ports"].toArray()) {
        if (port["com"] == QJsonValue("COM3")) com3 = port.toObject();
        if (port["com"] == QJsonValue("COM12")) com12 = port.toObject();
    }
    QCOMPARE(com3["device"].toString(), byId);
    QCOMPARE(com3["pinned"], QJsonValue(true));
    QCOMPARE(com3["missing"], QJsonValue(false));
    QCOMPARE(com12["device"].toString(), gone);
    QCOMPARE(com12["missing"], QJsonValue(true));
    // A device that is not there has nothing to tell about itself. The keys are still present with
    // null, as isNull() is false for an absent key.
    QVERIFY(com12["vendor_id"].isNull() && com12["serial_number"].isNull());
}

void CliTest::quietSaysOnlyWhatWentWrong_data() {
    QTest::addColumn<QStringList>("arguments");  // PORT goes after the command
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrText");  // all of it, "PORT" standing for the port
    QTest::newRow("read") << QStringList{"read", "-q"} << 0 << "";
    // Without -q the same command prints a note that no parameter was given.
    QTest::newRow("write without a parameter: no note") << QStringList{"write", "--quiet"} << 0 << "";
    QTest::newRow("finer than the step: the refusal, no note")
        << QStringList{"write", "-q", "--freq", "433.92"} << 64
        << "qv880: frequency 433.92 is finer than 0.1 MHz; a frame would carry 433.9\n";
    QTest::newRow("with --json") << QStringList{"read", "-q", "--json"} << 64 << "qv880: --quiet and --json";
    QTest::newRow("with --verbose") << QStringList{"read", "-q", "-v"} << 64
                                    << "qv880: --quiet and --verbose";
    // IGNORE is no argument of the tool but a mark for the test function, which takes it out again
    // before the run.
    QTest::newRow("read-back differs: the port named")
        << QStringList{"write", "-q", "--power", "20dBm", "IGNORE"} << 3
        << "PORT: read back differs: power\n";
}

void CliTest::quietSaysOnlyWhatWentWrong() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrText);
    // A last argument IGNORE: a module that keeps its power whatever it is sent.
    const bool stubborn = arguments.removeAll("IGNORE") > 0;
    const QString port = StartModule("module", stubborn ? QStringList{"--ignore", "power=3"} : QStringList{});
    QVERIFY(!port.isEmpty());
    arguments.insert(1, port);
    const ToolRun run = Run(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, QString());
    stderrText.replace("PORT", port);
    // For a refused command line only the beginning has to match, as some rows give just the first
    // words. In every other case standard error must be exactly the expected text, which for a
    // success is nothing.
    if (exitCode == 64 && stderrText.startsWith("qv880: ")) {
        QVERIFY2(run.err.startsWith(stderrText), qPrintable(run.err));
    } else {
        QCOMPARE(run.err, stderrText);
    }
}

void CliTest::verboseShowsEveryByteWithItsTime() {
    const QString port = StartModule("module", {"--log"});
    QVERIFY(!port.isEmpty());
    const ToolRun run = Run({"write", port, "--id", "7", "-v"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("written and verified"), qPrintable(run.out));

    // "PORT: 12.345 ms tx c8", in the order of time.
    const QRegularExpression form("^" + QRegularExpression::escape(port) +
                                  R"(: (\d+\.\d{3}) ms (tx|rx)((?: [0-9a-f]{2})+)$)");
    QString sent;
    QString received;
    double last = 0;
    for (const QString& line : run.err.split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = form.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // Times may be equal but never go back, across both directions, so the lines can be read
        // as one course of events.
        QVERIFY2(match.captured(1).toDouble() >= last, qPrintable(run.err));
        last = match.captured(1).toDouble();
        (match.captured(2) == "tx" ? sent : received) += match.captured(3);
    }
    // Every byte, as the module saw them: the read, the write frame and the read-back.
    SimProcess& module = *modules_.back();
    // One c8 asks for the values to keep and another for the read-back, with the write frame that
    // begins with f8 between them.
    QCOMPARE(sent.count("c8") >= 2 && sent.contains(" f8 "), true);
    // The collected text begins with the blank of its first byte, so mid(1) turns " c8 f8" into
    // "c8 f8", the form of the simulator's list. The comparison is tried again for a while because
    // the last log lines may arrive after the tool has ended.
    QTRY_COMPARE(QString::fromStdString(module.Bytes("rx")), sent.mid(1));
    QTRY_COMPARE(QString::fromStdString(module.Bytes("tx")), received.mid(1));
}

// The module hears three things: c8, then the frame from f8 to a3, then c8 again for the
// read-back. The eleven bytes between f8 and a3 are the ones the module answers a read with, 30 39
// being ID 12345. Their sum is 163, which is a3, so the frame repeats the module's set byte for
// byte.
void CliTest::writeWithoutParametersRewritesTheModulesOwnValues() {
    const QString port = StartModule("module", {"--log"});
    QVERIFY(!port.isEmpty());
    const ToolRun run = Run({"write", port, "--json"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString("qv880: note: no parameter given; each module is written with the values it "
                              "holds now\n"));
    const QJsonObject object = run.JsonLines().value(0);
    QCOMPARE(object["messages"].toArray().size(), 1);
    QCOMPARE(object["messages"][0]["code"], QJsonValue("no_parameter_given"));
    // The mark sets a note apart from a failure: there is a message although the exit code is 0.
    QCOMPARE(object["messages"][0]["note"], QJsonValue(true));
    // The module's own set went back to it unchanged.
    QTRY_COMPARE(QString::fromStdString(modules_.back()->Bytes("rx")),
                 QString("c8 f8 04 08 00 28 30 39 00 00 03 01 02 a3 c8"));
}

// Both signals are tried with both commands, since read gets its ports as arguments and scan finds
// them by itself. Each combination must end in the same way.
void CliTest::interruptEndsTheExchangesAndReleasesThePorts_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("signal");
    for (const char* command : {"read", "scan"}) {
        QTest::addRow("%s, Ctrl-C", command) << command << SIGINT;
        QTest::addRow("%s, SIGTERM", command) << command << SIGTERM;
    }
}

// Two modules that never answer, and a port that failed at once: the signal ends the two
// exchanges, frees their ports and names them; the failed one is not unfinished. The scan finds
// the three pinned in the settings file.
void CliTest::interruptEndsTheExchangesAndReleasesThePorts() {
    QFETCH(QString, command);
    QFETCH(int, signal);
    const QString first = StartModule("first", {"--silent", "--log"});
    const QString second = StartModule("second", {"--silent", "--log"});
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    const QString missing = WorkFile("missing");
    QStringList locks;
    // The lock names come from the device behind each link. They are collected before the tool
    // starts and looked at twice, while it holds the ports and after it has ended.
    for (const auto& module : modules_) locks += LockFilesOf(module->Device());
    QStringList arguments{command, first, missing, second, "--json"};
    if (command == "scan") {
        arguments = QStringList{command, "--json"};
        QFile ini(WorkFile("IDCode.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(
            QString("[Ports]\r\nCOM1=%1\r\nCOM2=%2\r\nCOM3=%3\r\n").arg(first, missing, second).toUtf8());
        ini.close();
    }

    ChildProgram tool(QV880_CLI, arguments, {work_->path()});
    // Each read request has reached its module: the ports are open and locked.
    for (const auto& module : modules_) QVERIFY(!module->NextLogLine().empty());
    QVERIFY2(AnyExists(LockFilesOf(modules_[0]->Device())), qPrintable(locks.join(' ')));
    QVERIFY(AnyExists(LockFilesOf(modules_[1]->Device())));
    QVERIFY(tool.Signal(signal));

    const ToolRun run = tool.Finish(kToolTimeoutMs);
    // The missing port alone would give 5. The interruption ranks above it and decides the exit
    // code.
    QCOMPARE(run.exitCode, 130);
    const QString& errors = run.err;
    QCOMPARE(errors.count("interrupted"), 1);
    const QString interrupted = "qv880: interrupted; unfinished: ";
    const QStringList lines = errors.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.value(lines.size() - 1).startsWith(interrupted) && errors.endsWith('\n'),
             qPrintable(errors));
    // The last line ends with the unfinished ports, separated by commas. For "read" the list must
    // be exactly the two silent ones, in the order of the command line.
    const QStringList unfinished = lines.last().mid(interrupted.size()).split(", ");
    if (command == "read") {
        QVERIFY2(errors.startsWith(missing + ": "), qPrintable(errors));
        QCOMPARE(unfinished, QStringList({first, second}));
    } else {
        // The machine's ports may be unfinished as well.
        QVERIFY2(unfinished.contains(first) && unfinished.contains(second) && !unfinished.contains(missing),
                 qPrintable(errors));
    }
    // No lock file is left in any of the folders. A leftover could make the next program believe
    // the port is still in use.
    for (const QString& lock : locks) QVERIFY2(!QFile::exists(lock), qPrintable(lock));

    // What finished is printed, the unfinished ones as interrupted.
    std::map<QString, QJsonObject> byPort;
    // The two commands name the port under different keys, "device" for scan and "port" for read.
    // A port without an object shows up below as an empty one with status 0, which none of the
    // checks expects.
    for (const QJsonObject& object : run.JsonLines())
        byPort[object[command == "scan" ? "device" : "port"].toString()] = object;
    QCOMPARE(byPort[missing]["status"].toInt(), 5);
    for (const QString& port : {first, second}) {
        QCOMPARE(byPort[port]["status"].toInt(), 130);
        QCOMPARE(byPort[port]["result"].toString(), QString("interrupted"));
        QCOMPARE(byPort[port]["messages"][0]["code"], QJsonValue("interrupted"));
    }
    // Not checked for scan, which may report ports of the machine besides the three.
    if (command == "read") QCOMPARE(run.JsonLines().size(), 3);
}

void CliTest::outputThatCannotBeWrittenFails_data() {
    QTest::addColumn<QStringList>("arguments");  // "PORT" stands for a module's port
    QTest::addColumn<int>("exitCode");
    QTest::newRow("read") << QStringList{"read", "PORT"} << 74;
    QTest::newRow("write --json") << QStringList{"write", "PORT", "--id", "7", "--json"} << 74;
    // Both things go wrong here, the interruption and the failed output, and 130 outranks 74.
    QTest::newRow("interrupted wins") << QStringList{"read", "PORT", "SILENT"} << 130;
    QTest::newRow("ports") << QStringList{"ports"} << 74;
    QTest::newRow("scan --json") << QStringList{"scan", "--json"} << 74;
    QTest::newRow("version") << QStringList{"--version"} << 74;
}

// Standard output on a full device: the tool says so and does not report success.
void CliTest::outputThatCannotBeWrittenFails() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const QString port = StartModule("module");
    QVERIFY(!port.isEmpty());
    // The anchors limit the replacement to an argument that is exactly PORT, so a longer argument
    // with these letters in it stays as it is.
    arguments.replaceInStrings(QRegularExpression("^PORT$"), port);
    if (arguments.contains("SILENT")) {
        const QString silent = StartModule("silent", {"--silent", "--log"});
        QVERIFY(!silent.isEmpty());
        arguments.replaceInStrings(QRegularExpression("^SILENT$"), silent);
    }
    if (arguments.first() == "scan") {  // something to report
        QFile ini(WorkFile("IDCode.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The file is written out when the QFile goes out of scope at the end of this block,
        // before the tool is started.
        ini.write(QString("[Ports]\r\nCOM1=%1\r\n").arg(port).toUtf8());
    }
    // On Linux /dev/full can be opened like any file, but each write to it fails with "no space
    // left on device". The error may thus come up only when buffered output is written out, which
    // the tool has to notice before it ends.
    ChildProgram tool(QV880_CLI, arguments, {work_->path(), {}, "/dev/full"});
    if (exitCode == 130) {
        // The silent module was started last, so back() is that one. Its log line shows that the
        // tool is now waiting for it and that the signal comes in the middle of an exchange.
        QVERIFY(!modules_.back()->NextLogLine().empty());
        QVERIFY(tool.Signal(SIGTERM));
    }
    const ToolRun run = tool.Finish(kToolTimeoutMs);
    QCOMPARE(run.exitCode, exitCode);
    const QString& errors = run.err;
    const QString said =
        "qv880: cannot write the output: " + QString::fromLocal8Bit(std::strerror(ENOSPC)) + "\n";
    // Said once and as the last line, however many pieces of output failed. In the interrupted
    // case other lines come before it.
    QVERIFY2(errors.endsWith(said) && errors.count("cannot write") == 1, qPrintable(errors));
}

// A write killed while its module was still to answer: the "OK" lands in the port with nobody to
// read it. The next run must not take it for the start of its own reply.
void CliTest::replyLeftByAKilledRunDoesNotSpoilTheNext() {
    // The delay of 300 ms gives the test time to kill the tool between the arrival of the write
    // frame and the answer to it.
    const QString port = StartModule("module", {"--delay", "300", "--log"});
    QVERIFY(!port.isEmpty());
    SimProcess& module = *modules_.back();

    ChildProgram killed(QV880_CLI, {"write", port, "--id", "5"}, {work_->path()});
    std::string line;
    // Skips the log lines of the read that comes before the write, until the frame beginning with
    // f8 arrives. An empty line means that no more are coming and ends the loop, so a broken run
    // fails below instead of looping forever.
    while ((line = module.NextLogLine()).find(" rx f8") == std::string::npos && !line.empty()) {
    }
    QVERIFY2(!line.empty(), "the write frame never came");
    // SIGKILL cannot be caught, so the tool gets no chance to read the answer or to tidy up.
    QVERIFY(killed.Signal(SIGKILL));
    killed.Finish(kToolTimeoutMs);
    // The next run starts only once "OK" has been sent, so the two bytes are certain to be there
    // before its own request goes out. Without this wait they might arrive later and test
    // something else.
    while ((line = module.NextLogLine()).find(" tx 4f 4b") == std::string::npos && !line.empty()) {
    }
    QVERIFY2(!line.empty(), "the module never answered the write frame");

    const ToolRun read = Run({"read", port, "--json"});
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    // The module had taken the write before the tool died, so it now holds ID 5. Reading 5 shows
    // both that the write took effect and that the two stray bytes did not shift the reply.
    QCOMPARE(read.JsonLines().value(0)["read_back"].toObject()["local_id"].toInt(), 5);
}

// Makes a main function without a GUI, so the tests also run on a machine without a display. The
// generated file is included below because the Q_OBJECT class is defined in this source and not in
// a header.
QTEST_GUILESS_MAIN(CliTest)
#include "cli_test.moc"
