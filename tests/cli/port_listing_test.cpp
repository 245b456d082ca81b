// Listing the serial ports (`ports`, and `scan` choosing what to ask) opens none of them: a look
// that opened the board's UARTs could disturb a console or a device on them. strace shows every
// file the tool opens.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/child_program.h"

namespace {

constexpr int kWaitMs = 20000;

}  // namespace

class PortListingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void opensNoPort_data();
    void opensNoPort();

private:
    QString strace_;
    QTemporaryDir work_;
};

void PortListingTest::initTestCase() {
    QVERIFY(work_.isValid());
    strace_ = QStandardPaths::findExecutable("strace");
    if (strace_.isEmpty()) QSKIP("strace is not installed (scripts/install-deps.sh installs it)");
    const ProgramResult probe = RunProgram(strace_, {"-o", "/dev/null", "true"}, {}, kWaitMs);
    QVERIFY(!probe.timedOut);
    if (probe.exitCode != 0) QSKIP(qPrintable("strace cannot trace here: " + probe.err));
    if (QDir(QStringLiteral("/sys/class/tty")).entryList({QStringLiteral("ttyS*")}).isEmpty())
        QSKIP("the machine lists no serial port of its own");
}

void PortListingTest::opensNoPort_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("ports") << QStringList{"ports"};
    QTest::newRow("ports --json") << QStringList{"ports", "--json"};
    QTest::newRow("scan") << QStringList{"scan", "--json"};  // no adapter, no pin: nothing to ask
}

void PortListingTest::opensNoPort() {
    QFETCH(QStringList, arguments);
    const QString log = work_.filePath("trace.log");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asanOptions = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", (asanOptions.isEmpty() ? "" : asanOptions + ":") + "detect_leaks=0");
    const ProgramResult run = RunProgram(
        strace_, QStringList{"-f", "-qq", "-o", log, "-e", "trace=open,openat", QV880_CLI} + arguments,
        {work_.path(), environment}, kWaitMs);
    QVERIFY(!run.timedOut);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString trace = QString::fromUtf8(file.readAll());
    QVERIFY2(trace.contains("open"), "strace saw no file opened at all");
    for (const QString& line : trace.split('\n')) {
        QVERIFY2(!line.contains("\"/dev/tty") && !line.contains("\"/dev/serial"), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(PortListingTest)
#include "port_listing_test.moc"
