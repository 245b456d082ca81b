// The production station's window: Start and Stop, the ports' tiles and the shift's counters on the
// main page, the set-up, the shift's chart and the records on pages beside it, a banner for what
// must not be missed. It holds no station logic: everything it shows comes from StationEngine's
// signals, and every check of the set-up is the engine's or the exchange's own.
#pragma once

#include <QMainWindow>
#include <optional>

#include "production/station_events.h"

class CountersBar;
class QAction;
class QPushButton;
class QTabWidget;
class SetupPanel;
class StationBanner;
class StationEngine;
class StationWindowParts;
class TileGrid;

class StationWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit StationWindow(QWidget* parent = nullptr);
    ~StationWindow() override;

    // Checks the set-up and starts a station with it; false, with the refusals beside their fields
    // (and the set-up page shown), when it cannot.
    bool Start();
    // The first time: no new module, those in hand finish. The second: those in hand end at once.
    void Stop();
    bool running() const { return engine_ != nullptr; }
    // Whether Start() keeps the set-up for the next run (not a demonstration's).
    void SetRemembering(bool remembering) { remembering_ = remembering; }
    // Modules a station started here handles before it stops by itself (`--limit`); 0: no limit.
    void SetLimit(int limit) { limit_ = limit; }

    SetupPanel& setup() { return *setup_; }
    TileGrid& tiles() { return *tiles_; }
    CountersBar& counters() { return *counters_; }
    StationBanner& banner() { return *banner_; }
    QPushButton& startButton() { return *startButton_; }
    QPushButton& stopButton() { return *stopButton_; }
    StationWindowParts& parts() { return *parts_; }
    // The last station's end, once it has ended.
    const std::optional<StationEnd>& lastEnd() const { return lastEnd_; }

signals:
    void stationStarted(const StationStart& start);
    void stationFinished(const StationEnd& end);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    QWidget* BuildMainPage();
    void Retranslate();
    void ConnectEngine();
    void OnStarted(const StationStart& start);
    void OnModuleFinished(const ModuleEnd& end);
    void OnStopping(const StationStopping& stopping);
    void OnNotice(const StationNotice& notice);
    void OnFinished(const StationEnd& end);
    void ShowRunning();

    SetupPanel* setup_;
    TileGrid* tiles_;
    CountersBar* counters_;
    StationBanner* banner_;
    QTabWidget* pages_;
    QWidget* mainPage_;
    QWidget* setupPage_;
    QWidget* chartPage_;    // nullptr where the build has no chart
    QWidget* recordsPage_;  // nor records
    QPushButton* startButton_;
    QPushButton* stopButton_;
    QAction* startAction_;
    QAction* stopAction_;
    QAction* muteAction_;
    QAction* quitAction_;
    QAction* english_;
    QAction* chinese_;
    class QMenu* stationMenu_;
    class QMenu* languageMenu_;
    class QLabel* status_;

    StationEngine* engine_ = nullptr;  // a child of the window while a station runs
    bool stopAsked_ = false;
    bool closeWhenFinished_ = false;
    StationWindowParts* parts_;
    bool remembering_ = true;
    int limit_ = 0;
    std::optional<QByteArray> inheritedPassword_;  // PGPASSWORD as the program was started
    IdRange range_;
    DatabaseUrl database_;
    std::optional<StationStart> start_;  // once the database has opened
    QString stationName_;
    std::optional<StationEnd> lastEnd_;
};

// The name the station window's own settings go under: its set-up and its language.
inline constexpr const char* kStationProgramName = "qv880-station";
