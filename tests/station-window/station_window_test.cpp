// The station window offscreen against simulated modules on pseudo-terminals whose links appear and
// disappear in a watched temporary folder, with a real SQLite file: each tile follows its module to
// its result, a port that goes greys out, the counters agree with the database; the 64-tile layout
// on a 1920×1080 screen; the banner instead of a box when the database cannot be opened.
#include "tools/station-window/station_window.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "station/record_summary.h"
#include "tests/support/sim_process.h"
#include "tools/station-window/counters_bar.h"
#include "tools/station-window/port_tile.h"
#include "tools/station-window/setup_panel.h"
#include "tools/station-window/station_banner.h"
#include "tools/station-window/tile_grid.h"
#include "ui/window_language.h"

namespace {

constexpr int kWaitMs = 20000;

SetupInput Setup(const QTemporaryDir& folder) {
    SetupInput input;
    input.lists[Field::kBand] = 1;  // 433M
    input.frequency = QStringLiteral("433.5");
    // Index 0 is a real choice, unlike a list left out. The power must be asked for here, or the
    // module that keeps its own power would have nothing to differ in.
    input.lists[Field::kPower] = 0;
    // Nine IDs are more than the three modules at most in these tests can use, so the station does
    // not end by running out and the tests decide when it stops.
    input.idRange = QStringLiteral("1-9");
    input.database = folder.filePath(QStringLiteral("station.db"));
    input.name = QStringLiteral("window-1");
    input.watch = QStringList{folder.filePath(QStringLiteral("mod*"))};
    return input;
}

// Gives no verdict both while the path has no tile and while its module is still being worked on.
// Polling with it therefore waits for a finished result, and a verdict the tile may still carry
// from before is not taken for the new one.
std::optional<ModuleVerdict> VerdictOf(StationWindow& window, const QString& path) {
    PortTile* tile = window.tiles().FindTile(path);
    return tile && !tile->inHand() ? tile->verdict() : std::nullopt;
}

}  // namespace

class StationWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tilesFollowTheirModules();
    void aSecondStopEndsTheModulesInHand();
    void keepsSixtyFourTilesReadable();
    void aDatabaseThatCannotOpenShowsInTheBanner();
    void switchesLanguageAndRemembersItApart();

private:
    std::unique_ptr<QTemporaryDir> folder_;
};

// The tests compare button and tile texts in English, so the language is fixed here and not left
// to the machine's locale.
void StationWindowTest::initTestCase() { UseLanguage(*LanguageNamed(QStringLiteral("en"))); }

// A new folder per test keeps links, database, journal and name lock apart, although several tests
// use the same station name and the same link names.
void StationWindowTest::init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    // The window's remembered set-up, the station's journal and name lock: the test's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_->filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(folder_->filePath(QStringLiteral("state"))));
}

void StationWindowTest::cleanup() { folder_.reset(); }

void StationWindowTest::tilesFollowTheirModules() {
    const QString good = folder_->filePath(QStringLiteral("mod1"));
    const QString stubborn = folder_->filePath(QStringLiteral("mod2"));  // keeps its power
    const QString silent = folder_->filePath(QStringLiteral("mod3"));
    SimProcess goodSim, stubbornSim, silentSim;
    QVERIFY2(goodSim.Start(good.toStdString()), goodSim.error().c_str());
    // This module answers but does not take the new power, so it should fail by comparison; the
    // silent one below fails for want of any answer.
    QVERIFY2(stubbornSim.Start(stubborn.toStdString(), {"--ignore", "power=3"}), stubbornSim.error().c_str());
    QVERIFY2(silentSim.Start(silent.toStdString(), {"--silent"}), silentSim.error().c_str());

    StationWindow window;
    window.setup().SetInput(Setup(*folder_));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Made before the start, so that an end which comes sooner than expected is still counted.
    QSignalSpy finished(&window, &StationWindow::stationFinished);
    // Starting by key goes through the same shortcut the operator uses; the other tests call
    // Start() directly.
    QTest::keyClick(&window, Qt::Key_F5);
    QVERIFY(window.running());
    // During a run the ID range must not be editable. Either the whole panel is disabled or at
    // least this field; the test accepts both.
    QVERIFY(!window.setup().isEnabled() ||
            !window.setup().findChild<QWidget*>(QStringLiteral("id-range"))->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, good), ModuleVerdict::kPass, kWaitMs);
    // Both kinds of failure give the same verdict, kFail. The descriptions checked below are what
    // tells them apart.
    QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, stubborn), ModuleVerdict::kFail, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, silent), ModuleVerdict::kFail, kWaitMs);
    PortTile& stubbornTile = *window.tiles().FindTile(stubborn);
    // The tile has to name the setting that differs, not only say that the module failed.
    QVERIFY2(stubbornTile.Description().contains(QStringLiteral("Power")),
             qPrintable(stubbornTile.Description()));
    QVERIFY2(window.tiles().FindTile(silent)->Description().contains(QStringLiteral("No reply")),
             qPrintable(window.tiles().FindTile(silent)->Description()));
    QVERIFY(window.tiles().FindTile(good)->Description().contains(QStringLiteral("mod1")));

    // The port goes: its tile greys out and keeps its last result.
    goodSim.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(window.tiles().FindTile(good)->isGone(), kWaitMs);
    QCOMPARE(window.tiles().FindTile(good)->verdict(), ModuleVerdict::kPass);

    // Esc stops; the station ends once the modules in hand are done.
    QTest::keyClick(&window, Qt::Key_Escape);
    // By now every verdict is in and no module is in hand, so a single stop is enough to end the
    // station.
    QVERIFY(finished.wait(kWaitMs));
    QVERIFY(!window.running());
    QVERIFY(window.setup().findChild<QWidget*>(QStringLiteral("id-range"))->isEnabled());

    // The counters as the shared database has them.
    CountersBar& counters = window.counters();
    // One module passed; the stubborn and the silent one make two failures. The plain numbers are
    // checked first, so that a counter and a database wrong in the same way could not agree
    // unnoticed.
    QCOMPARE(counters.Text(CountersBar::Figure::kPassed), QStringLiteral("1"));
    QCOMPARE(counters.Text(CountersBar::Figure::kFailed), QStringLiteral("2"));
    DatabaseUrl url;
    url.path = folder_->filePath(QStringLiteral("station.db"));
    // Opened read-only under the same station name, once the station has ended and its records are
    // in.
    StationDatabase db(url, QStringLiteral("window-1"), StationDatabase::Access::kReadOnly);
    const std::vector<RecordSummary> summaries = SummarizeRecords(db);
    QCOMPARE(summaries.size(), std::size_t(1));
    const RecordSummary& summary = summaries.front();
    // Finds the result's place in kRecordResults and reads the count at the same index. The -1 for
    // a result not in the list can't equal a count, so the comparison would fail instead of
    // passing by chance.
    const auto count = [&](RecordResult result) {
        for (std::size_t i = 0; i < kRecordResultCount; ++i)
            if (kRecordResults[i] == result) return summary.results[i];
        return qint64(-1);
    };
    QCOMPARE(counters.Text(CountersBar::Figure::kPassed), QString::number(count(RecordResult::kPass)));
    // The single "failed" counter is the sum of two results in the database here: one module that
    // differs and one that gave no reply, 1 + 1 = 2.
    QCOMPARE(counters.Text(CountersBar::Figure::kFailed),
             QString::number(count(RecordResult::kDiffers) + count(RecordResult::kNoReply)));
    QCOMPARE(counters.Text(CountersBar::Figure::kIdsUsed), QString::number(summary.idsUsed));
    // idsLeft may be without a value, so this has to come before it is dereferenced.
    QVERIFY(summary.idsLeft);
    QCOMPARE(counters.Text(CountersBar::Figure::kIdsLeft), QString::number(*summary.idsLeft));
    QCOMPARE(counters.Text(CountersBar::Figure::kBacklog), QStringLiteral("0"));
}

void StationWindowTest::aSecondStopEndsTheModulesInHand() {
    // A module that never answers stays in hand for seconds: long enough to stop around it.
    const QString silent = folder_->filePath(QStringLiteral("mod1"));
    SimProcess silentSim;
    QVERIFY2(silentSim.Start(silent.toStdString(), {"--silent"}), silentSim.error().c_str());
    StationWindow window;
    window.setup().SetInput(Setup(*folder_));
    window.show();
    QSignalSpy finished(&window, &StationWindow::stationFinished);
    QVERIFY(window.Start());
    // The first half guards the second: until the link is noticed there is no tile, and FindTile
    // gives null.
    QTRY_VERIFY_WITH_TIMEOUT(window.tiles().FindTile(silent) && window.tiles().FindTile(silent)->inHand(),
                             kWaitMs);

    // The first stop only keeps new modules from being taken. The station stays running, and the
    // stop button changes into the way to end at once.
    QTest::keyClick(&window, Qt::Key_F6);
    QVERIFY(window.running());  // the module in hand finishes first
    QVERIFY(window.stopButton().isEnabled());
    QCOMPARE(window.stopButton().text(), QStringLiteral("Stop now"));
    QVERIFY(!window.startButton().isEnabled());

    window.stopButton().click();
    QVERIFY(finished.wait(kWaitMs));
    // The end of the run must say that it was cut short, which tells it from a stop that let its
    // modules finish.
    QVERIFY(window.lastEnd() && window.lastEnd()->interrupted);
    QVERIFY(!window.tiles().FindTile(silent)->inHand());
    // The label goes back with the end of the run, or the next run would open with "Stop now".
    QCOMPARE(window.stopButton().text(), QStringLiteral("Stop"));
}

void StationWindowTest::keepsSixtyFourTilesReadable() {
    StationWindow window;
    window.resize(1920, 1080);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The tab is brought to the front before anything is measured, since pages behind it are not
    // laid out for the screen.
    window.findChild<QTabWidget*>()->setCurrentIndex(0);
    // No station runs here: the tiles are given their results by hand. A five-digit ID and two
    // differing fields make the texts long, which is the harder case for the layout.
    ModuleEnd end;
    end.verdict = ModuleVerdict::kFail;
    end.result = JobResult::kDiffers;
    end.differing = {Field::kPower, Field::kBand};
    end.id = 65535;
    end.elapsedMs = 1234;
    for (int i = 0; i < 64; ++i) {
        end.path = QStringLiteral("/dev/ttyUSB%1").arg(i);
        // TileOf makes the tile for a path it has not met, unlike FindTile, which can give null.
        window.tiles().TileOf(end.path).Finished(end);
    }
    // Layouts are worked out when events are handled. Without this the positions read below could
    // be those from before the 64 tiles were added.
    QApplication::processEvents();
    QWidget* viewport = window.tiles().parentWidget();  // the scroll area's
    const QRect visible = viewport->rect();
    QRegion covered;
    for (PortTile* tile : window.tiles().Tiles()) {
        QVERIFY2(tile->VerdictPixelSize() >= TileGrid::kMinimumVerdictPixels,
                 qPrintable(QStringLiteral("%1 px").arg(tile->VerdictPixelSize())));
        // Each tile's place is mapped to the viewport, so that all rectangles share one set of
        // coordinates and can be compared with the visible area.
        const QRect place(tile->mapTo(viewport, QPoint(0, 0)), tile->size());
        QVERIFY2(visible.contains(place), "every tile in sight without scrolling");
        // The region holds the tiles looked at so far, so every pair is compared once and two
        // tiles on the same spot are found.
        QVERIFY(!covered.intersects(place));
        covered += place;
    }
    // The word and its icon fit their tile at that size.
    PortTile& tile = *window.tiles().Tiles().front();
    // A copy of the tile's own font, so the measuring uses the family it draws with; only size and
    // weight are changed.
    QFont big = tile.font();
    big.setPixelSize(tile.VerdictPixelSize());
    big.setBold(true);
    // Twice the capital height is set aside for the icon and its gap beside the word.
    QVERIFY(QFontMetrics(big).horizontalAdvance(QStringLiteral("FAIL")) + QFontMetrics(big).capHeight() * 2 <
            tile.width());
}

void StationWindowTest::aDatabaseThatCannotOpenShowsInTheBanner() {
    StationWindow window;
    SetupInput input = Setup(*folder_);
    input.database = folder_->path();  // a folder, not a file
    window.setup().SetInput(input);
    window.show();
    QSignalSpy finished(&window, &StationWindow::stationFinished);
    // Start() still succeeds, because the path is acceptable as text. The failure shows only when
    // the station tries to open it, and then arrives through stationFinished.
    QVERIFY(window.Start());
    QVERIFY(finished.wait(kWaitMs));
    QVERIFY(window.banner().isVisible());
    QVERIFY(window.banner().Showing(StationBanner::Condition::kDatabaseUnopened));
    QVERIFY2(window.banner().Text().contains(QStringLiteral("cannot be opened")),
             qPrintable(window.banner().Text()));
    // A modal box would hold up an unattended station until somebody closed it.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The operator can correct the path and start again without closing the window.
    QVERIFY(window.startButton().isEnabled());
}

void StationWindowTest::switchesLanguageAndRemembersItApart() {
    StationWindow window;
    ModuleEnd end;
    end.path = QStringLiteral("/dev/ttyUSB0");
    end.verdict = ModuleVerdict::kFail;
    end.result = JobResult::kNoReply;
    // Filled while the window is in English, so that the check after the switch covers text
    // already on show and not only new text.
    window.tiles().TileOf(end.path).Finished(end);
    auto* chinese = window.findChild<QAction*>(QStringLiteral("language-zh"));
    QVERIFY(chinese);
    chinese->trigger();
    // Polled, because widgets learn of a new language through events and change their texts only
    // when these are handled.
    QTRY_COMPARE(window.startButton().text(), QString::fromUtf8("开始"));
    // What was shown before the switch is shown in the new language too.
    QVERIFY2(window.tiles().FindTile(end.path)->Description().contains(QString::fromUtf8("失败")),
             qPrintable(window.tiles().FindTile(end.path)->Description()));
    QCOMPARE(*RememberedLanguage(QStringLiteral("qv880-station")), *LanguageNamed(QStringLiteral("zh")));
    // The choice is stored under the program's name. The configuration folder is new for this
    // test, so a value here could only have come from the switch above.
    QVERIFY(!RememberedLanguage(QStringLiteral("qv880-config")));  // the configuration window's is its own

    // The language holds for the whole process and initTestCase sets it only once, so the test
    // also puts English back for whatever runs after it.
    window.findChild<QAction*>(QStringLiteral("language-en"))->trigger();
    QTRY_COMPARE(window.startButton().text(), QStringLiteral("Start"));
}

QTEST_MAIN(StationWindowTest)
#include "station_window_test.moc"
