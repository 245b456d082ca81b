/*
 * Builds the station's window and ties it to one StationEngine at a time. Start() checks the
 * set-up, creates the engine, connects its signals and sets it going; the On... handlers then pass
 * what it tells to the tiles, counters, banner and extra pages, until OnFinished() lets the engine
 * go. Whether a station runs is simply whether engine_ is set, and ShowRunning() derives the
 * buttons and the status line from that, stopAsked_ and start_. Closing the window during a run
 * goes the same way: it asks for a stop and closes once the engine has finished.
 */
#include "tools/station-window/station_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "job/job_outcome.h"
#include "production/station_engine.h"
#include "tools/station-window/counters_bar.h"
#include "tools/station-window/port_tile.h"
#include "tools/station-window/setup_panel.h"
#include "tools/station-window/station_banner.h"
#include "tools/station-window/station_texts.h"
#include "tools/station-window/station_window_parts.h"
#include "tools/station-window/tile_grid.h"
#include "ui/window_language.h"

StationWindow::StationWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("station-window"));
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(6, 6, 6, 6);

    // Start and Stop, always in sight, with the station's state beside them.
    auto* controls = new QHBoxLayout;
    startButton_ = new QPushButton(central);
    startButton_->setObjectName(QStringLiteral("start"));
    startButton_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    stopButton_ = new QPushButton(central);
    stopButton_->setObjectName(QStringLiteral("stop"));
    stopButton_->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    for (QPushButton* button : {startButton_, stopButton_}) {
        QFont big = button->font();
        big.setPointSizeF(big.pointSizeF() * 1.3);
        button->setFont(big);
        // Measured after the larger font is set, so the hint already includes it: a hint of 30
        // pixels gives a minimum of 39.
        button->setMinimumHeight(button->sizeHint().height() * 1.3);
    }
    status_ = new QLabel(central);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    controls->addWidget(startButton_);
    controls->addWidget(stopButton_);
    controls->addWidget(status_, 1);
    column->addLayout(controls);
    connect(startButton_, &QPushButton::clicked, this, [this] { Start(); });
    connect(stopButton_, &QPushButton::clicked, this, &StationWindow::Stop);

    banner_ = new StationBanner(central);
    column->addWidget(banner_);

    pages_ = new QTabWidget(central);
    mainPage_ = BuildMainPage();
    // Tabs, like buttons and menus, are made without words; Retranslate() fills them in, at the
    // start and after each change of language.
    pages_->addTab(mainPage_, QString());
    auto* setupScroll = new QScrollArea(pages_);
    setup_ = new SetupPanel(setupScroll);
    setupScroll->setWidget(setup_);
    setupScroll->setWidgetResizable(true);
    setupPage_ = setupScroll;
    pages_->addTab(setupPage_, QString());
    connect(setup_, &SetupPanel::startAsked, this, [this] { Start(); });
    // The shift's chart and the station's records, where the build has them.
    parts_ = new StationWindowParts(pages_);
    // Either page may be nullptr. The loop below then adds no tab, and Retranslate() tests both
    // before naming their tabs.
    chartPage_ = parts_->chart();
    recordsPage_ = parts_->records();
    for (QWidget* page : {chartPage_, recordsPage_}) {
        if (page) pages_->addTab(page, QString());
    }
    column->addWidget(pages_, 1);
    setCentralWidget(central);

    // The order matters: the menus ask parts_ about sound, so it must exist by now, and
    // Retranslate() touches every button, page and action, so it has to come after all of them are
    // made.
    BuildMenus();
    setup_->Recall();
    Retranslate();
    ShowRunning();
    pages_->setCurrentWidget(setupPage_);
    resize(1280, 800);
}

// The engine is a child, so Qt deletes it only after this destructor's body and the window's own
// members are gone. Cutting the connections first keeps a late signal from reaching a handler of a
// window half taken down.
StationWindow::~StationWindow() {
    // A station still running when the window goes ends with it: the modules in hand are ended.
    if (engine_) disconnect(engine_, nullptr, this, nullptr);
}

QWidget* StationWindow::BuildMainPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    counters_ = new CountersBar(page);
    layout->addWidget(counters_);
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tiles_ = new TileGrid(scroll);
    scroll->setWidget(tiles_);
    // The grid is given the viewport, the part of the scroll area that is actually visible, rather
    // than the scroll area with its frame.
    tiles_->FillRoomOf(scroll->viewport());
    layout->addWidget(scroll, 1);
    return page;
}

void StationWindow::BuildMenus() {
    stationMenu_ = menuBar()->addMenu(QString());
    startAction_ = stationMenu_->addAction(QString(), this, [this] { Start(); });
    startAction_->setShortcut(Qt::Key_F5);
    stopAction_ = stationMenu_->addAction(QString(), this, &StationWindow::Stop);
    // Both keys lead to Stop(), so pressing either a second time ends the modules in hand at once.
    stopAction_->setShortcuts({Qt::Key_F6, Qt::Key_Escape});
    // A sound for each module's end, where the build has them; this mutes them.
    muteAction_ = stationMenu_->addAction(QString());
    muteAction_->setCheckable(true);
    muteAction_->setShortcut(Qt::CTRL | Qt::Key_M);
    muteAction_->setVisible(parts_->hasSound());
    connect(muteAction_, &QAction::toggled, parts_, &StationWindowParts::SetMuted);
    stationMenu_->addSeparator();
    quitAction_ = stationMenu_->addAction(QString(), this, &QWidget::close);
    quitAction_->setShortcut(QKeySequence::Quit);

    // Each language by its own name, so an operator who cannot read the other finds the way back.
    languageMenu_ = menuBar()->addMenu(QString());
    auto* languages = new QActionGroup(this);
    english_ = languageMenu_->addAction(QStringLiteral("English"));
    chinese_ = languageMenu_->addAction(QString::fromUtf8("中文"));
    for (const auto& [action, name] : {std::pair{english_, "en"}, std::pair{chinese_, "zh"}}) {
        action->setCheckable(true);
        action->setActionGroup(languages);
        action->setObjectName(QStringLiteral("language-") + QLatin1String(name));
        // The result is dereferenced unchecked, so each name in this list must be one that
        // LanguageNamed() knows.
        const QLocale language = *LanguageNamed(QLatin1String(name));
        // Connected to triggered, which setChecked() does not emit. Retranslate() can therefore
        // move the check mark without choosing and remembering the language again.
        connect(action, &QAction::triggered, this, [language] {
            UseLanguage(language);
            RememberLanguage(QString::fromLatin1(kStationProgramName), language);
        });
    }
}

void StationWindow::Retranslate() {
    setWindowTitle(tr("QV880 production station"));
    startButton_->setText(tr("Start"));
    startButton_->setToolTip(tr("Start the station with the set-up (F5)"));
    // The label tells what the next press does: after the first stop is asked, another one ends
    // the modules in hand.
    stopButton_->setText(stopAsked_ ? tr("Stop now") : tr("Stop"));
    stopButton_->setToolTip(stopAsked_ ? tr("End the modules in hand at once (F6 or Esc)")
                                       : tr("Take no new module; those in hand finish (F6 or Esc)"));
    pages_->setTabText(pages_->indexOf(mainPage_), tr("Station"));
    pages_->setTabText(pages_->indexOf(setupPage_), tr("Set-up"));
    if (chartPage_) pages_->setTabText(pages_->indexOf(chartPage_), tr("Shift chart"));
    if (recordsPage_) pages_->setTabText(pages_->indexOf(recordsPage_), tr("Records"));
    stationMenu_->setTitle(tr("&Station"));
    startAction_->setText(tr("Start"));
    stopAction_->setText(tr("Stop"));
    muteAction_->setText(tr("Mute the sounds"));
    quitAction_->setText(tr("Quit"));
    languageMenu_->setTitle(tr("&Language"));
    // Any language in use other than English puts the mark on Chinese.
    const bool english = LanguageName(LanguageInUse()) == QLatin1String("en");
    english_->setChecked(english);
    chinese_->setChecked(!english);
    ShowRunning();
}

// Safe to call at any time after construction, as it only reads state. The set-up is read-only
// during a run because the engine works with the copy it was given at the start.
void StationWindow::ShowRunning() {
    const bool isRunning = running();
    startButton_->setEnabled(!isRunning);
    startAction_->setEnabled(!isRunning);
    stopButton_->setEnabled(isRunning);
    stopAction_->setEnabled(isRunning);
    setup_->SetReadOnly(isRunning);
    if (isRunning) {
        // A stop asked for comes before start_, since start_ stays set while the station stops.
        // With neither, the engine exists but has not yet reported the database open.
        if (stopAsked_) {
            status_->setText(tr("Stopping: the modules in hand finish"));
        } else if (start_) {
            status_->setText(tr("Running: station %1, IDs %2 in %3")
                                 .arg(start_->station, start_->range.Text(), start_->database));
        } else {
            status_->setText(tr("Opening the database"));
        }
    } else {
        status_->setText(lastEnd_ ? tr("Stopped") : tr("Not started"));
    }
}

bool StationWindow::Start() {
    // One engine at a time: a second would overwrite engine_ and mix its signals with the first
    // one's on the same tiles.
    if (running()) return false;
    const std::optional<CheckedSetup> checked = setup_->Check();
    if (!checked) {
        pages_->setCurrentWidget(setupPage_);
        return false;
    }
    // Only a set-up that passed the check is kept for the next run.
    if (remembering_) setup_->Remember();
    // The way `qv880 station` takes a password: the client library reads it from PGPASSWORD. Set
    // in this process's memory only, never written anywhere; a field emptied since gives back what
    // the program was started with.
    if (!inheritedPassword_) inheritedPassword_ = qgetenv("PGPASSWORD");
    // The inherited value is read once, before the first change to the variable. Read at a later
    // start, it would be the password typed for an earlier one.
    const QByteArray password =
        setup_->password().isEmpty() ? *inheritedPassword_ : setup_->password().toUtf8();
    // An empty password removes the variable instead of setting it to nothing. Either way this has
    // to be done before the engine starts and opens the database.
    if (password.isEmpty()) {
        qunsetenv("PGPASSWORD");
    } else {
        qputenv("PGPASSWORD", password);
    }

    // The tiles stay: each keeps its last result until the next module comes on its port.
    banner_->LowerAll();
    counters_->Restart(QDateTime::currentDateTimeUtc());
    stopAsked_ = false;
    lastEnd_.reset();
    start_.reset();
    // Kept for handlers that run later: OnStopping() names the range, OnFinished() the station,
    // and OnStarted() hands the database on. They are copied from `checked`, as `settings` is
    // moved into the engine below.
    range_ = checked->settings.range;
    stationName_ = StationNameOf(checked->settings);
    database_ = checked->settings.database;
    parts_->NewShift();
    StationSettings settings = checked->settings;
    settings.limit = limit_;
    engine_ = new StationEngine(std::move(settings), checked->profile, this);
    // Connected before the engine's Start(), so that a signal sent during that call is not lost.
    ConnectEngine();
    pages_->setCurrentWidget(mainPage_);
    engine_->Start();
    // Puts back the plain "Stop" label after an earlier run, and through ShowRunning() switches
    // the buttons over.
    Retranslate();
    return true;
}

// Passes every call on to the engine, which tells the first from the second. stopAsked_ only
// records for the labels and the status line that one was made; without an engine the call does
// nothing.
void StationWindow::Stop() {
    if (!engine_) return;
    stopAsked_ = true;
    engine_->Stop();
    Retranslate();
}

void StationWindow::ConnectEngine() {
    StationEngine* engine = engine_;
    connect(engine, &StationEngine::started, this, &StationWindow::OnStarted);
    connect(engine, &StationEngine::openFailed, this, [this](const QString& reason) {
        banner_->Raise(StationBanner::Condition::kDatabaseUnopened, reason);
    });
    connect(engine, &StationEngine::moduleAppeared, this, [this](const ModuleAppearance& module) {
        // A new module on the port is what ends its problem, so that port's line goes while those
        // of other ports stay.
        banner_->Lower(StationBanner::Condition::kPortProblem, module.path);
        tiles_->TileOf(module.path).Appeared(module);
    });
    connect(engine, &StationEngine::stepChanged, this,
            [this](const ModuleStepChange& change) { tiles_->TileOf(change.path).Stepped(change); });
    connect(engine, &StationEngine::moduleQueued, this,
            [this](const ModuleQueued& queued) { tiles_->TileOf(queued.path).Queued(queued.reason); });
    connect(engine, &StationEngine::portGone, this, [this](const PortGone& gone) {
        // A port never seen in hand needs no tile to grey out.
        if (PortTile* tile = tiles_->FindTile(gone.path)) tile->Gone();
    });
    connect(engine, &StationEngine::moduleFinished, this, &StationWindow::OnModuleFinished);
    // New counts also serve as the sign that the records may have changed.
    connect(engine, &StationEngine::countsChanged, this, [this](const StationCounts& counts) {
        counters_->Show(counts);
        parts_->RecordsChanged();
    });
    connect(engine, &StationEngine::stopping, this, &StationWindow::OnStopping);
    connect(engine, &StationEngine::notice, this, &StationWindow::OnNotice);
    connect(engine, &StationEngine::finished, this, &StationWindow::OnFinished);
}

// Comes once the database is open. The range told here replaces the one from the set-up, and with
// start_ set the status line changes from opening to running.
void StationWindow::OnStarted(const StationStart& start) {
    range_ = start.range;
    start_ = start;
    parts_->Opened(database_, start.station);
    ShowRunning();
    // A range may have no ID left from the very beginning; the operator is told now and not at the
    // first module.
    if (start.idsLeft == 0) banner_->Raise(StationBanner::Condition::kRangeUsedUp, start.range.Text());
    emit stationStarted(start);
}

void StationWindow::OnModuleFinished(const ModuleEnd& end) {
    tiles_->TileOf(end.path).Finished(end);
    // A port that could not be used; not a module pulled off mid-exchange, which its tile shows.
    const JobMessage* problem = FirstProblem(end.messages);
    // All three must hold: the module failed, the port was the cause, and the first problem is not
    // a closed port. With no problem message at all the banner is still raised.
    if (end.verdict == ModuleVerdict::kFail && end.result == JobResult::kPortError &&
        !(problem && problem->code == message_code::kPortClosed))
        banner_->Raise(StationBanner::Condition::kPortProblem,
                       FailureDetails(end).replace(u'\n', QStringLiteral("; ")), end.path);
    parts_->ModuleFinished(end);
}

void StationWindow::OnStopping(const StationStopping& stopping) {
    switch (stopping.reason) {
        case StopReason::kRangeUsedUp:
            banner_->Raise(StationBanner::Condition::kRangeUsedUp, range_.Text());
            break;
        case StopReason::kLeaseUsedUp:
            banner_->Raise(StationBanner::Condition::kLeaseUsedUp, QString());
            break;
        // Stops that were asked for or set by the limit are expected and raise no banner.
        case StopReason::kAsked:
        case StopReason::kAskedAgain:
        case StopReason::kLimitReached:
            break;
    }
    ShowRunning();
}

void StationWindow::OnNotice(const StationNotice& notice) {
    switch (notice.kind) {
        case NoticeKind::kDatabaseTrouble:
            banner_->Raise(StationBanner::Condition::kDatabaseTrouble, notice.text);
            break;
        case NoticeKind::kDatabaseRecovered:
            // Lowers only the trouble line; other conditions on the banner stay.
            banner_->Lower(StationBanner::Condition::kDatabaseTrouble);
            break;
        case NoticeKind::kPortProblem:
            banner_->Raise(StationBanner::Condition::kPortProblem, notice.text, notice.path);
            break;
        case NoticeKind::kUnusableName:
            // Such a name comes as raw bytes, not as a path. They are decoded here just to have
            // something to show, and the result is the subject of the banner's line.
            banner_->Raise(StationBanner::Condition::kPortProblem, tr("the name is not valid UTF-8"),
                           QString::fromLocal8Bit(notice.pathBytes));
            break;
        case NoticeKind::kResultHookProblem:
        case NoticeKind::kResultHookSaid:
            break;  // the window runs no program on a result
    }
}

// Puts the window back to rest. The end is stored first, so that the status line says "Stopped"
// and listeners to stationFinished() find it in lastEnd().
void StationWindow::OnFinished(const StationEnd& end) {
    lastEnd_ = end;
    // The last counts came before the station's last writes to the shared database.
    counters_->Ended(end.unforwarded);
    if (end.nameTaken) banner_->Raise(StationBanner::Condition::kNameTaken, stationName_);
    // From here nothing more from this engine reaches the window, where it could be taken for news
    // of the next station.
    engine_->disconnect(this);
    // The engine is still sending the signal handled here, so deleting it on the spot would
    // destroy an object in use; the event loop does it afterwards.
    engine_->deleteLater();
    // Must be cleared before Retranslate() and close(): both go by running(), and closeEvent()
    // would refuse to close again.
    engine_ = nullptr;
    stopAsked_ = false;
    Retranslate();
    emit stationFinished(end);
    // Finishes a close that closeEvent() put off during the run.
    if (closeWhenFinished_) close();
}

void StationWindow::changeEvent(QEvent* event) {
    // Qt sends this event when a translator is installed or removed; the words set by hand have to
    // be set again.
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QMainWindow::changeEvent(event);
}

void StationWindow::closeEvent(QCloseEvent* event) {
    // The modules in hand finish and are recorded first; a second close ends them at once.
    if (running()) {
        // Set before Stop(), so that OnFinished() finds it however soon the engine ends. If Stop
        // was already pressed, this close counts as the second request.
        closeWhenFinished_ = true;
        Stop();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
