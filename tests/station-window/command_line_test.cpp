// qv880-station's command line as a kiosk or a bench uses it: the set-up filled and started from
// the options, the station's end as the exit status of `qv880 station`, and refusals as usage errors.
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include "station/record_summary.h"
#include "tests/support/child_program.h"
#include "tests/support/sim_process.h"

namespace {

// Refusals are compared with this exact status, so a crash or a station that started and then
// failed does not pass for a refusal.
constexpr int kUsage = 64;

}  // namespace

// Each test runs the real program as a child process and judges it from outside: by its exit
// status, by what it prints, and by the database it leaves.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void answersWithoutAWindow();
    void refusesWhatItCannotFollow_data();
    void refusesWhatItCannotFollow();
    void startsAndQuitsWhenTheStationEnds();

private:
    ProgramResult Run(const QStringList& arguments);
    std::unique_ptr<QTemporaryDir> folder_;
};

// Runs before each test and each data row, so no row finds a set-up, journal or database left by
// the one before.
void CommandLineTest::init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
}

// The child inherits this environment with three changes. The offscreen platform lets it run
// without a display, and the two XDG folders keep the user's own remembered set-up out of the test
// and untouched by it.
ProgramResult CommandLineTest::Run(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_->filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder_->filePath(QStringLiteral("state")));
    return RunProgram(QStringLiteral(QV880_STATION_PATH), arguments,
                      ProgramSetup(folder_->path(), environment));
}

void CommandLineTest::answersWithoutAWindow() {
    // No platform at all: --help and --version need none.
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    // A Qt GUI application ends the program when it can't load its platform plugin. Exit status 0
    // under this name shows that both options are answered before such an application is made.
    bare.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-such"));
    const ProgramResult version =
        RunProgram(QStringLiteral(QV880_STATION_PATH), {QStringLiteral("--version")}, ProgramSetup({}, bare));
    QCOMPARE(version.exitCode, 0);
    // The macro is joined to the literals at compile time. The comparison is exact, so any extra
    // line or a missing newline fails it.
    QCOMPARE(version.out, QStringLiteral("qv880-station " QV880_VERSION "\n"));
    const ProgramResult help =
        RunProgram(QStringLiteral(QV880_STATION_PATH), {QStringLiteral("--help")}, ProgramSetup({}, bare));
    QCOMPARE(help.exitCode, 0);
    for (const char* option : {"--demo", "--language", "--db", "--id-range", "--name", "--watch",
                               "--from-ini", "--start", "--quit-when-done"})
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
}

void CommandLineTest::refusesWhatItCannotFollow_data() {
    QTest::addColumn<QStringList>("arguments");
    // A piece of text the error output must contain, so that the refusal points at the option or
    // file to be put right.
    QTest::addColumn<QString>("said");
    QTest::newRow("unknown option") << QStringList{"--colour"} << "colour";
    QTest::newRow("unknown language") << QStringList{"--language", "fr"} << "--language";
    // The option makes sense only with a start, so the message has to name the option that is
    // missing and not the one given.
    QTest::newRow("quit without start") << QStringList{"--quit-when-done"} << "--start";
    // Here --start comes with --quit-when-done, so the rule of the row above is met and the
    // refusal must be about the range, whose first ID 9 is above its last ID 1.
    QTest::newRow("backwards range") << QStringList{"--db", "sqlite:s.db", "--id-range",
                                                    "9-1",  "--start",     "--quit-when-done"}
                                     << "id-range";
    QTest::newRow("missing settings file") << QStringList{"--from-ini", "none.ini"} << "none.ini";
    QTest::newRow("no modules to handle") << QStringList{"--limit", "0"} << "--limit";
}

void CommandLineTest::refusesWhatItCannotFollow() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    const ProgramResult result = Run(arguments);
    QCOMPARE(result.exitCode, kUsage);
    // The message is looked for in the error output alone; on failure the whole of it is printed.
    QVERIFY2(result.err.contains(said), qPrintable(result.err));
}

void CommandLineTest::startsAndQuitsWhenTheStationEnds() {
    // One ID for one module: the range is used up after it, and the station ends on its own.
    SimProcess module;
    // The link's name must match the mod* pattern given to --watch below, or the station would
    // never see the module.
    const QString link = folder_->filePath(QStringLiteral("mod1"));
    // The module is up before the station starts, so it is already there when the watching begins.
    QVERIFY2(module.Start(link.toStdString()), module.error().c_str());
    const QString database = folder_->filePath(QStringLiteral("station.db"));
    // Nobody presses Stop here. The range 7-7 holds the single ID 7, the one module takes it, and
    // --quit-when-done turns the station's end into the program's end. Run() returns only then.
    const ProgramResult result =
        Run({"--db", "sqlite:" + database, "--id-range", "7-7", "--name", "kiosk-1", "--watch",
             folder_->filePath(QStringLiteral("mod*")), "--start", "--quit-when-done", "--language", "en"});
    QVERIFY2(result.exitCode == 0, qPrintable(QStringLiteral("%1: %2").arg(result.exitCode).arg(result.err)));
    QVERIFY(QFile::exists(database));
    // Recorded as passed, with the range's one ID.
    DatabaseUrl url;
    // Only the path is set; the other members of the URL keep their defaults, which is enough for
    // a SQLite file.
    url.path = database;
    // Opened after the child has ended, and read-only, so that reading the result can't change it.
    // The name is the one given with --name.
    StationDatabase db(url, QStringLiteral("kiosk-1"), StationDatabase::Access::kReadOnly);
    const std::vector<RecordSummary> summaries = SummarizeRecords(db);
    // One summary, for one station: nothing was recorded under a second name.
    QCOMPARE(summaries.size(), std::size_t(1));
    QCOMPARE(summaries.front().station, QStringLiteral("kiosk-1"));
    // The results array runs parallel to kRecordResults, so an index in one means the same result
    // in the other.
    QCOMPARE(summaries.front().results[0], 1);  // kRecordResults[0] is a pass
    QCOMPARE(summaries.front().idsUsed, 1);
}

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
