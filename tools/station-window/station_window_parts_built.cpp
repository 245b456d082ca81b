/*
 * Makes the real parts and passes the window's events on to them. The chart, records and sounds
 * exist from construction on, so their calls need no null check. The demo exists only once
 * StartDemo has run, so code that uses it tests for it first.
 */
#include <QWidget>

#include "tools/station-window/parts/demo_shift.h"
#include "tools/station-window/parts/shift_chart.h"
#include "tools/station-window/parts/sound_cues.h"
#include "tools/station-window/parts/station_records_view.h"
#include "tools/station-window/station_window_parts.h"

// The raw pointers are not deleted here: the pages belong to the widget given to the constructor.
// Only the demo is owned by this struct.
struct StationWindowParts::Built {
    ShiftChart* chart = nullptr;
    StationRecordsView* records = nullptr;
    SoundCues* sounds = nullptr;
    std::unique_ptr<DemoShift> demo;  // with --demo
};

StationWindowParts::StationWindowParts(QWidget* pages) : QObject(pages), built_(std::make_unique<Built>()) {
    built_->chart = new ShiftChart(pages);
    built_->records = new StationRecordsView(pages);
    built_->sounds = new SoundCues(this);
}

StationWindowParts::~StationWindowParts() {
    // The demo's simulators end with the window, their links with them.
    if (built_->demo) built_->demo->Stop();
}

QWidget* StationWindowParts::chart() const { return built_->chart; }
QWidget* StationWindowParts::records() const { return built_->records; }
bool StationWindowParts::hasSound() const { return true; }
bool StationWindowParts::hasDemo() const { return true; }

void StationWindowParts::NewShift() { built_->chart->Clear(); }

void StationWindowParts::Opened(const DatabaseUrl& database, const QString& station) {
    built_->records->Open(database, station);
}

void StationWindowParts::ModuleFinished(const ModuleEnd& end) {
    // A module that ended untouched leaves no mark on the chart and makes no sound.
    if (end.verdict == ModuleVerdict::kUntouched) return;
    // The flag is true for kFail alone; any other verdict that gets here is charted as not failed.
    built_->chart->AddModule(end.finishedAt, end.verdict == ModuleVerdict::kFail);
    built_->sounds->Play(end.verdict);
}

void StationWindowParts::RecordsChanged() { built_->records->Refresh(); }

void StationWindowParts::SetMuted(bool muted) { built_->sounds->setMuted(muted); }

bool StationWindowParts::StartDemo(QString* error) {
    // Assigned before Start, so the demo object stays in place even when Start returns false.
    built_->demo = std::make_unique<DemoShift>();
    return built_->demo->Start(error);
}

QStringList StationWindowParts::DemoWatchPatterns() const {
    return built_->demo ? built_->demo->WatchPatterns() : QStringList();
}
