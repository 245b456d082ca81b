// The port's driver is asked for low latency when a port opens, and the flag is put back when it
// closes. No USB adapter is here to time, so strace shows the requests on the port's descriptor: a
// pseudo-terminal refuses them and the exchange goes on; where the driver answers (strace plays
// one), the set is written back with the flag, and again without it at the end.
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>

#include "tests/support/child_program.h"
#include "tests/support/sim_process.h"

namespace {

constexpr int kWaitMs = 20000;

struct Traced {
    int exitCode = -1;
    QStringList requests;  // "TIOCGSERIAL = -1 ENOTTY", "TIOCSSERIAL = 0", ... in order
};

}  // namespace

class LowLatencyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { module_.reset(); }

    void portRefusingIsAskedAndWorksOn();
    void driverThatAnswersIsToldToSetItAndPutItBack();
    void flagIsAsBeforeOnceThePortCloses();

private:
    // qv880 read on the module under strace; what it asked of the module's device.
    Traced TraceRead(const QStringList& straceOptions);

    QString strace_;
    QTemporaryDir work_;
    std::unique_ptr<SimProcess> module_;
    QString device_;
};

void LowLatencyTest::initTestCase() {
    QVERIFY(work_.isValid());
    strace_ = QStandardPaths::findExecutable("strace");
    if (strace_.isEmpty()) QSKIP("strace is not installed (scripts/install-deps.sh installs it)");
    // Containers often forbid ptrace; a build of strace without stack traces cannot tell the
    // program's requests from Qt's.
    const ProgramResult probe = RunProgram(strace_, {"-k", "-o", "/dev/null", "true"}, {}, kWaitMs);
    QVERIFY(!probe.timedOut);
    if (probe.exitCode != 0) QSKIP(qPrintable("strace cannot trace here: " + probe.err));
}

void LowLatencyTest::init() {
    module_ = std::make_unique<SimProcess>();
    QVERIFY2(module_->Start(work_.filePath("mod").toStdString()), module_->error().c_str());
    device_ = QString::fromStdString(module_->Device());
    QVERIFY(!device_.isEmpty());
}

Traced LowLatencyTest::TraceRead(const QStringList& straceOptions) {
    // -P: only what touches the module's device, so every request below is on the port's
    // descriptor. -k: who made each request, since Qt asks for the same driver set on its own when
    // it sets the baud rate.
    const QString log = work_.filePath("trace.log");
    // A sanitized build's leak check refuses to run under a tracer and fails the program; the
    // leaks are the other tests' to find.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asanOptions = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", (asanOptions.isEmpty() ? "" : asanOptions + ":") + "detect_leaks=0");
    const ProgramResult run = RunProgram(
        strace_,
        QStringList{"-f", "-qq", "-k", "-o", log, "-P", device_, "-e", "trace=ioctl"} + straceOptions +
            QStringList{QV880_CLI, "read", QString::fromStdString(module_->link())},
        {{}, environment}, kWaitMs);
    Traced traced;
    if (run.timedOut) return traced;
    traced.exitCode = run.exitCode;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) return traced;

    // A request, then its stack: " > /usr/lib/.../libc.so.6(ioctl+0x3b) [...]", then its caller.
    // A sanitizer's runtime may stand in between, with its own stand-in for ioctl.
    static const QRegularExpression request(R"(ioctl\(\d+, (TIOC[GS]SERIAL)\b.*\)\s+= (-?\d+(?: \w+)?))");
    const QString program = QFileInfo(QV880_CLI).canonicalFilePath() + "(";
    QString pending;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QRegularExpressionMatch match = request.match(line);
        if (match.hasMatch()) {
            pending = match.captured(1) + " = " + match.captured(2);
        } else if (!pending.isEmpty() && line.startsWith(" > ") && !line.contains("/libc.so") &&
                   !line.contains("/libasan.so") && !line.contains("/libubsan.so")) {
            if (line.mid(3).startsWith(program)) traced.requests << pending;
            pending.clear();
        } else if (!line.startsWith(" > ")) {
            pending.clear();
        }
    }
    return traced;
}

void LowLatencyTest::portRefusingIsAskedAndWorksOn() {
    const Traced traced = TraceRead({});
    QCOMPARE(traced.requests, QStringList{"TIOCGSERIAL = -1 ENOTTY"});
    QCOMPARE(traced.exitCode, 0);
}

void LowLatencyTest::driverThatAnswersIsToldToSetItAndPutItBack() {
    // Every request on the device answered "done" without reaching the driver, as a USB adapter's
    // would: its set is read, then written back with the low-latency flag (which strace does not
    // show); before the port closes, read and written back again, without it.
    const Traced traced = TraceRead({"-e", "inject=ioctl:retval=0"});
    QCOMPARE(traced.requests,
             (QStringList{"TIOCGSERIAL = 0", "TIOCSSERIAL = 0", "TIOCGSERIAL = 0", "TIOCSSERIAL = 0"}));
}

void LowLatencyTest::flagIsAsBeforeOnceThePortCloses() {
    const int descriptor = ::open(device_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(descriptor >= 0);
    serial_struct before{};
    const bool known = ::ioctl(descriptor, TIOCGSERIAL, &before) == 0;
    const int reason = errno;
    ::close(descriptor);
    if (!known) {
        QSKIP(qPrintable("the device has no serial driver settings to look at (TIOCGSERIAL: " +
                         QString::fromLocal8Bit(std::strerror(reason)) + "), as a pseudo-terminal has none"));
    }
    QCOMPARE(TraceRead({}).exitCode, 0);
    const int again = ::open(device_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(again >= 0);
    serial_struct after{};
    QCOMPARE(::ioctl(again, TIOCGSERIAL, &after), 0);
    ::close(again);
    QCOMPARE(after.flags & ASYNC_LOW_LATENCY, before.flags & ASYNC_LOW_LATENCY);
}

QTEST_GUILESS_MAIN(LowLatencyTest)
#include "low_latency_test.moc"
