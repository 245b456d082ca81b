// The demo shift with the real simulator: links come and go in its own folder, and nothing of it
// outlives Stop().
#include "tools/station-window/parts/demo_shift.h"

#include <signal.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Upper bound only: the polling macro goes on as soon as its condition holds.
constexpr int kWaitMs = 15000;

// The names in `folder` that a watch pattern's wildcard takes.
QStringList Matching(const QString& folder, const QStringList& patterns) {
    QStringList names;
    for (const QString& pattern : patterns) {
        const QFileInfo info(pattern);
        // Canonical paths resolve links and dots, so two spellings of one folder compare equal. A
        // pattern for another folder adds nothing.
        if (QDir(info.path()).canonicalPath() != QDir(folder).canonicalPath()) continue;
        // The converted expression is anchored, so the wildcard must take the whole file name, not
        // a part of it.
        const QRegularExpression wildcard(QRegularExpression::wildcardToRegularExpression(info.fileName()));
        // QDir::System is needed because a link to a pseudo-terminal leads to a character device,
        // which QDir::Files alone leaves out.
        for (const QString& name : QDir(folder).entryList(QDir::System | QDir::Files)) {
            if (wildcard.match(name).hasMatch()) names << name;
        }
    }
    return names;
}

// Signal 0 delivers nothing and only checks that the pid can be signalled. An exited child that
// nobody has waited for still counts as living, so the check after Stop() also needs the
// simulators reaped.
bool ProcessLives(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

}  // namespace

// Each slot builds its own DemoShift, so the tests share no state.
class DemoShiftTest : public QObject {
    Q_OBJECT

private slots:
    void linksComeInItsFolderAndStopLeavesNothing();
    void aWaveIsMostlyGoodWithEachKindOfFailure();
    void missingSimulatorIsAClearError();
};

void DemoShiftTest::linksComeInItsFolderAndStopLeavesNothing() {
    DemoShift demo;
    demo.setSimulatorProgram(QV880_SIM);
    QString error;
    QVERIFY2(demo.Start(&error), qPrintable(error));
    const QString folder = demo.Folder();
    QVERIFY(QDir(folder).exists());
    QVERIFY(!demo.WatchPatterns().isEmpty());

    // A wave's modules come one after the other, each a link to a pseudo-terminal the patterns take.
    QTRY_VERIFY_WITH_TIMEOUT(Matching(folder, demo.WatchPatterns()).size() >= 3, kWaitMs);
    for (const QString& name : Matching(folder, demo.WatchPatterns())) {
        const QFileInfo link(QDir(folder).filePath(name));
        QVERIFY(link.isSymLink());
        QVERIFY2(link.symLinkTarget().startsWith("/dev/pts/"), qPrintable(link.symLinkTarget()));
    }
    // Taken before Stop(), because the list must be empty afterwards and these pids are still to
    // be checked.
    const QList<qint64> simulators = demo.SimulatorProcesses();
    QVERIFY(!simulators.isEmpty());
    for (const qint64 pid : simulators) QVERIFY(ProcessLives(pid));

    demo.Stop();
    QVERIFY(!QDir(folder).exists());
    QVERIFY(demo.SimulatorProcesses().isEmpty());
    for (const qint64 pid : simulators) QVERIFY2(!ProcessLives(pid), qPrintable(QString::number(pid)));
}

void DemoShiftTest::aWaveIsMostlyGoodWithEachKindOfFailure() {
    DemoShift demo;
    demo.setSimulatorProgram(QV880_SIM);
    QString error;
    QVERIFY2(demo.Start(&error), qPrintable(error));

    // A real station takes the first wave, as the window's would.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_STATE_HOME", work.filePath("state"));
    // Declared after the temporary folder, so it is destroyed first and a station still running
    // after a failed check is killed before its database folder is removed.
    QProcess station;
    station.setProcessEnvironment(environment);
    // The limit is the good modules plus one for each of the three failures checked below. The
    // wait further down relies on the station exiting by itself at that count.
    QStringList arguments = {"station",
                             "--id-range",
                             "1-100",
                             "--db",
                             "sqlite:" + work.filePath("station.db"),
                             "--station",
                             "demo",
                             "--limit",
                             QString::number(DemoShift::kGoodPerWave + 3),
                             "--band",
                             "433M",
                             "--freq",
                             "433.5"};
    for (const QString& pattern : demo.WatchPatterns()) arguments << "--watch" << pattern;
    station.start(QV880_CLI, arguments);
    QVERIFY(station.waitForStarted());
    // The wave comes on the demo's timers: wait with the event loop running.
    QTRY_VERIFY_WITH_TIMEOUT(station.state() == QProcess::NotRunning, 60000);
    const QString out = QString::fromUtf8(station.readAllStandardOutput());
    // MultilineOption lets ^ match at each line's start, so this counts result lines.
    QVERIFY2(out.count(QRegularExpression("^PASS ", QRegularExpression::MultilineOption)) ==
                 DemoShift::kGoodPerWave,
             qPrintable(out));
    // The dot doesn't cross a line break, so each reason must stand on the FAIL line itself, and
    // exactly once.
    for (const char* failure : {"read back differs: local-id", "no reply", "port error"}) {
        QVERIFY2(out.count(QRegularExpression(QString("^FAIL .*") + failure,
                                              QRegularExpression::MultilineOption)) == 1,
                 qPrintable(out + "\n" + failure));
    }
    demo.Stop();
}

void DemoShiftTest::missingSimulatorIsAClearError() {
    DemoShift demo;
    demo.setSimulatorProgram(QDir::temp().filePath("no-such-qv880-sim"));
    QString error;
    QVERIFY(!demo.Start(&error));
    QVERIFY2(error.contains("no-such-qv880-sim"), qPrintable(error));
    // A failed Start() must leave no folder path behind.
    QVERIFY(demo.Folder().isEmpty());
}

QTEST_MAIN(DemoShiftTest)
#include "demo_shift_test.moc"
