// The records view against a real SQLite file written by the station's record store, the real
// `qv880 records` for its exports, and a PostgreSQL server of the test's own that stops answering.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <optional>

#include "station/database_url.h"
#include "station/record_store.h"
#include "station/station_database.h"
#include "tests/support/child_program.h"
#include "tests/support/postgres_cluster.h"
#include "tools/station-window/parts/station_records_view.h"

namespace {

// The upper bound of a single wait. A wait ends as soon as its signal or condition comes, so a
// passing run does not spend this time; only a failing one does.
constexpr int kWaitMs = 15000;

// For URLs the test itself writes or gets from its cluster. QVERIFY can't be used in a function
// that returns a value, so a URL that does not parse ends the whole test program through qFatal,
// with the parser's reason.
DatabaseUrl UrlOf(const QString& text) {
    QString problem;
    const std::optional<DatabaseUrl> url = ParseDatabaseUrl(text, problem);
    if (!url) qFatal("%s", qPrintable(problem));
    return *url;
}

// The message is set for kNoReply alone; with any other result both message fields keep their
// defaults. The record carries no station name: that comes from the StationDatabase it is
// committed through.
StationRecord Record(const QString& port, qint64 id, RecordResult result) {
    StationRecord record;
    record.port = port;
    record.localId = id;
    record.result = result;
    record.ms = 120;
    if (result == RecordResult::kNoReply) {
        record.messageCode = QStringLiteral("no_reply");
        record.messageText = QStringLiteral("the module did not answer");
    }
    return record;
}

// Two stations' records in one database: bench-1 has three passes, a silent module and a skip.
void WriteRecords(const DatabaseUrl& url) {
    StationDatabase bench1(url, QStringLiteral("bench-1"));
    RecordStore store1(bench1);
    store1.Commit(Record(QStringLiteral("/dev/ttyA1"), 1000, RecordResult::kPass));
    store1.Commit(Record(QStringLiteral("/dev/ttyA2"), 1001, RecordResult::kPass));
    store1.Commit(Record(QStringLiteral("/dev/ttyA3"), 1002, RecordResult::kNoReply));
    store1.Commit(Record(QStringLiteral("/dev/ttyA4"), 1003, RecordResult::kPass));
    // This skip repeats ID 1000 of /dev/ttyA1, so one station has two records with the same local
    // ID. The tests tell records apart by their port.
    store1.Commit(Record(QStringLiteral("/dev/ttyA5"), 1000, RecordResult::kSkipped));
    StationDatabase bench2(url, QStringLiteral("bench-2"));
    RecordStore store2(bench2);
    // These two rows make seven in the database. A view that forgot to filter by station would
    // show 7 where the tests expect 5.
    store2.Commit(Record(QStringLiteral("/dev/ttyB1"), 2000, RecordResult::kPass));
    store2.Commit(Record(QStringLiteral("/dev/ttyB2"), 2001, RecordResult::kPass));
}

}  // namespace

class RecordsViewTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase() { PostgresCluster::StopShared(); }

    void showsThisStationsRecordsFiltered_data();
    void showsThisStationsRecordsFiltered();
    void exportEqualsWhatTheCommandLineWrites_data();
    void exportEqualsWhatTheCommandLineWrites();
    void missingDatabaseIsALineNotABox();
    void databaseThatDoesNotAnswerLeavesTheWindowResponsive();

private:
    // Opens the view on the SQLite file with every time span, and waits for its first rows.
    bool OpenView(StationRecordsView& view);

    std::unique_ptr<QTemporaryDir> work_;
    // Kept as text because it is used in two forms: parsed for the view and the stores, and as it
    // stands for the tool's --db option. The PostgreSQL test puts its own URL here, and init()
    // sets it back for the next test.
    QString urlText_;
};

// Qt Test calls this before every test function and before each data row. Each row so starts from
// a new folder and the same seven records, and the record one row adds at its end is not there for
// the next.
void RecordsViewTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    urlText_ = "sqlite:" + work_->filePath("station.db");
    WriteRecords(UrlOf(urlText_));
}

bool RecordsViewTest::OpenView(StationRecordsView& view) {
    // The spy has to be there before Open(), or a signal sent early would be missed and the wait
    // would run its full length.
    QSignalSpy shown(&view, &StationRecordsView::rowsShown);
    view.SetTimeSpan(StationRecordsView::TimeSpan::kAll);
    // This opens whatever urlText_ holds at the time, so the PostgreSQL test uses the same helper
    // after changing the URL. False means that no rows came within kWaitMs.
    view.Open(UrlOf(urlText_), QStringLiteral("bench-1"));
    return shown.wait(kWaitMs);
}

void RecordsViewTest::showsThisStationsRecordsFiltered_data() {
    // The rows expect the ports in the reverse of the order WriteRecords commits them: /dev/ttyA5
    // went in last and comes first.
    QTest::addColumn<StationRecordsView::Results>("results");
    QTest::addColumn<QStringList>("ports");  // newest first
    QTest::newRow("all") << StationRecordsView::Results::kAll
                         << QStringList{"/dev/ttyA5", "/dev/ttyA4", "/dev/ttyA3", "/dev/ttyA2", "/dev/ttyA1"};
    QTest::newRow("passed") << StationRecordsView::Results::kPassed
                            << QStringList{"/dev/ttyA4", "/dev/ttyA2", "/dev/ttyA1"};
    QTest::newRow("failed") << StationRecordsView::Results::kFailed << QStringList{"/dev/ttyA3"};
    QTest::newRow("skipped") << StationRecordsView::Results::kSkipped << QStringList{"/dev/ttyA5"};
}

void RecordsViewTest::showsThisStationsRecordsFiltered() {
    QFETCH(StationRecordsView::Results, results);
    QFETCH(QStringList, ports);
    StationRecordsView view;
    view.show();
    QVERIFY(OpenView(view));
    QCOMPARE(int(view.rows().size()), 5);  // bench-2's records are not this station's

    // Made only after the first rows are in, so that it can't take their signal for the answer to
    // SetResults.
    QSignalSpy shown(&view, &StationRecordsView::rowsShown);
    view.SetResults(results);
    // kAll asks for the five rows already on show, so no new signal is waited for. The other
    // filters change the rows and must announce them.
    if (results != StationRecordsView::Results::kAll) QVERIFY(shown.wait(kWaitMs));
    QStringList shownPorts;
    for (const StationRecordRow& row : view.rows()) shownPorts << row.port;
    // Comparing whole lists checks the order as well as the choice of rows.
    QCOMPARE(shownPorts, ports);
    if (results == StationRecordsView::Results::kFailed) {
        QCOMPARE(view.rows()[0].result, QString("no-reply"));
        QCOMPARE(view.rows()[0].reason, QString("the module did not answer"));
        QCOMPARE(view.rows()[0].localId, std::optional<qint64>(1002));
    }

    // A record that comes later joins the table at the next refresh.
    StationDatabase db(UrlOf(urlText_), QStringLiteral("bench-1"));
    // Written through a second connection while the view is open, as a running station would do
    // it. The result is kNoReply, so the record belongs to the failed rows and to all rows, but
    // not to the passed or skipped ones.
    RecordStore(db).Commit(Record(QStringLiteral("/dev/ttyA6"), 1004, RecordResult::kNoReply));
    view.Refresh();
    // The bool adds 0 or 1 to the count: all goes from 5 to 6, failed from 1 to 2, while passed
    // stays at 3 and skipped at 1.
    QTRY_COMPARE_WITH_TIMEOUT(int(view.rows().size()),
                              ports.size() + (results == StationRecordsView::Results::kFailed ||
                                              results == StationRecordsView::Results::kAll),
                              kWaitMs);
}

void RecordsViewTest::exportEqualsWhatTheCommandLineWrites_data() {
    QTest::addColumn<StationRecordsView::Format>("format");
    QTest::addColumn<StationRecordsView::Results>("results");
    QTest::addColumn<QStringList>("options");  // of `qv880 records` for the same filter
    // The view's one "failed" choice stands for four result names of the tool, given as a single
    // comma-separated argument. A new kind of failure has to be added on both sides or the exports
    // differ.
    const QStringList fails = {"--result", "differs,no-reply,bad-response,port-error"};
    QTest::newRow("csv, all") << StationRecordsView::Format::kCsv << StationRecordsView::Results::kAll
                              << QStringList{"--csv"};
    QTest::newRow("csv, failed") << StationRecordsView::Format::kCsv << StationRecordsView::Results::kFailed
                                 << QStringList{"--csv"} + fails;
    QTest::newRow("json, all") << StationRecordsView::Format::kJsonLines << StationRecordsView::Results::kAll
                               << QStringList{"--json"};
    QTest::newRow("json, passed") << StationRecordsView::Format::kJsonLines
                                  << StationRecordsView::Results::kPassed
                                  << QStringList{"--json", "--result", "pass"};
}

void RecordsViewTest::exportEqualsWhatTheCommandLineWrites() {
    QFETCH(StationRecordsView::Format, format);
    QFETCH(StationRecordsView::Results, results);
    QFETCH(QStringList, options);
    StationRecordsView view;
    QVERIFY(OpenView(view));
    // The export follows without a wait for rowsShown, so it must use the filter just set and not
    // whatever rows the table shows at that moment.
    view.SetResults(results);

    // The name has no suffix, so the format can come only from the argument to ExportTo.
    const QString path = work_->filePath("export");
    QSignalSpy finished(&view, &StationRecordsView::exportFinished);
    view.ExportTo(path, format);
    QVERIFY(finished.wait(kWaitMs));
    // The signal's first argument says whether the export worked; the second is text, printed here
    // if it did not.
    QVERIFY2(finished[0][0].toBool(), qPrintable(finished[0][1].toString()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString exported = QString::fromUtf8(file.readAll());

    // Same database, station and result filter as the view. No time option is passed, which
    // matches the kAll time span set in OpenView.
    const ProgramResult tool =
        RunProgram(QV880_CLI, QStringList{"records", "--db", urlText_, "--station", "bench-1"} + options);
    QCOMPARE(tool.exitCode, 0);
    // Without this, two empty outputs would compare as equal and the test would pass on nothing.
    QVERIFY(!tool.out.isEmpty());
    QCOMPARE(exported, tool.out);
}

void RecordsViewTest::missingDatabaseIsALineNotABox() {
    StationRecordsView view;
    view.Open(UrlOf("sqlite:" + work_->filePath("none.db")), QStringLiteral("bench-1"));
    QTRY_VERIFY_WITH_TIMEOUT(view.statusText().contains("there is no station database at"), kWaitMs);
    // SQLite creates a missing file when it is opened with its default flags. Looking at a wrong
    // path must not leave an empty database behind.
    QVERIFY(!QFile::exists(work_->filePath("none.db")));

    QSignalSpy finished(&view, &StationRecordsView::exportFinished);
    view.ExportTo(work_->filePath("export.csv"), StationRecordsView::Format::kCsv);
    // An export with no database behind it still has to answer with exportFinished, with false,
    // and must leave no file at the target path.
    QVERIFY(finished.wait(kWaitMs));
    QCOMPARE(finished[0][0].toBool(), false);
    QVERIFY(!QFile::exists(work_->filePath("export.csv")));
}

void RecordsViewTest::databaseThatDoesNotAnswerLeavesTheWindowResponsive() {
    QString problem;
    bool missingBinaries = false;
    PostgresCluster* cluster = PostgresCluster::Shared(problem, missingBinaries);
    // A machine without the PostgreSQL programs skips the test. If the programs are there but the
    // cluster did not come up, the next line fails it.
    if (missingBinaries) QSKIP(qPrintable(problem));
    QVERIFY2(cluster, qPrintable(problem));
    urlText_ = cluster->CreateDatabase(problem);
    QVERIFY2(!urlText_.isEmpty(), qPrintable(problem));
    WriteRecords(UrlOf(urlText_));

    StationRecordsView view;
    view.show();
    QVERIFY(OpenView(view));
    QCOMPARE(int(view.rows().size()), 5);

    QVERIFY(cluster->PauseServer());
    // Each QVERIFY below returns from the function when it fails. The guard then resumes the
    // shared server, which would otherwise stay paused.
    auto resume = qScopeGuard([cluster] { cluster->ResumeServer(); });
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // Ten ticks of 50 ms need about half a second of a running event loop. A thread blocked in a
    // database call would not make them up later, since Qt does not queue a timeout for every
    // interval missed.
    ticker.start(50);
    view.Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(view.statusText().contains("The database does not answer"), kWaitMs);
    // The window's thread went on all the while: its timer fired, and the table kept what it had.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    // A refresh that fails must not empty the table: the five rows read before the pause stay.
    QCOMPARE(int(view.rows().size()), 5);

    // From here the test resumes the server itself, so the guard is dropped to keep it from doing
    // so a second time.
    resume.dismiss();
    cluster->ResumeServer();
    view.Refresh();
    // One refresh after the server is back must be enough to take the message away, without
    // opening the view again.
    QTRY_VERIFY_WITH_TIMEOUT(!view.statusText().contains("The database does not answer"), kWaitMs);
}

QTEST_MAIN(RecordsViewTest)
#include "records_view_test.moc"
