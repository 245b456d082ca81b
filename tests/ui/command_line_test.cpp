// The window's command line: the real executable, with no display to open a window on.
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "tests/support/child_program.h"

// Table-driven: Qt Test calls answers() once for each row that answers_data() adds, and each call
// runs the program afresh.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
};

void CommandLineTest::answers_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // all of standard output, or the start of it ending in "..."
    QTest::addColumn<QString>("err");  // part of standard error
    const QString version = QStringLiteral("qv880-config " QV880_VERSION "\n");
    // The text before the closing "..." ends in a line break, so the whole usage line has to
    // match, but nothing after it.
    const QString help = QStringLiteral("Usage: qv880-config [OPTION]...\n...");
    QTest::newRow("version") << QStringList{"--version"} << 0 << version << QString();
    QTest::newRow("version, short") << QStringList{"-v"} << 0 << version << QString();
    QTest::newRow("help") << QStringList{"--help"} << 0 << help << QString();
    QTest::newRow("help, short") << QStringList{"-h"} << 0 << help << QString();
    QTest::newRow("after Qt's own options")
        << QStringList{"-platform", "offscreen", "-reverse", "--version"} << 0 << version << QString();
    // Qt takes its options, which brings up the offscreen platform; the one left is refused.
    QTest::newRow("unknown option") << QStringList{"-platform", "offscreen", "--bogus"} << 64 << QString()
                                    << "unknown argument \"--bogus\"";
    QTest::newRow("language, then version")
        << QStringList{"--language=en", "--version"} << 0 << version << QString();
    QTest::newRow("unknown language")
        << QStringList{"--language", "fr"} << 64 << QString() << "--language takes zh or en, not \"fr\"";
    // The missing value is reported as an empty one, in the same message as an unknown language.
    QTest::newRow("language without a value") << QStringList{"--language"} << 64 << QString() << "not \"\"";
    // "--" is itself refused, so the --version after it gets no answer.
    QTest::newRow("past the end of the options")
        << QStringList{"-platform", "offscreen", "--", "--version"} << 64 << QString() << "\"--\"";
}

void CommandLineTest::answers() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed from a copy of the environment, so that only a row's own -platform can give the
    // program a platform to open on.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    const ProgramResult run = RunProgram(QV880_CONFIG_PATH, arguments, {{}, environment, {}});
    const QString& standardOut = run.out;
    const QString& standardErr = run.err;
    // Checked first, because the exit code of a crashed or timed-out run says nothing about the
    // answer.
    QVERIFY2(!run.crashed && !run.timedOut, qPrintable(standardErr));
    QVERIFY2(run.exitCode == status, qPrintable(standardErr));
    if (out.endsWith("...")) {
        QVERIFY2(standardOut.startsWith(out.chopped(3)), qPrintable(standardOut));
    } else {
        // For the refused rows out is QString(), so this demands that they print nothing on
        // standard output.
        QCOMPARE(standardOut, out);
    }
    // Rows that expect no particular message pass QString(), which any text contains.
    QVERIFY2(standardErr.contains(err), qPrintable(standardErr));
}

// The test needs no display itself: the windows belong to the program it starts.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
