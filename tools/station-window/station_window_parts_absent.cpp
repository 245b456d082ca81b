/*
 * Implements the parts for a build without Qt Charts and Qt Multimedia: the page getters give
 * null, the capability queries false, and the notifications do nothing.
 */
#include <QWidget>

#include "tools/station-window/station_window_parts.h"

// The unique_ptr in the class needs a complete type where the destructor is defined, so even an
// empty Built must come before it.
struct StationWindowParts::Built {};

StationWindowParts::StationWindowParts(QWidget* pages) : QObject(pages) {}
StationWindowParts::~StationWindowParts() = default;

QWidget* StationWindowParts::chart() const { return nullptr; }
QWidget* StationWindowParts::records() const { return nullptr; }
bool StationWindowParts::hasSound() const { return false; }
bool StationWindowParts::hasDemo() const { return false; }
void StationWindowParts::NewShift() {}
void StationWindowParts::Opened(const DatabaseUrl&, const QString&) {}
void StationWindowParts::ModuleFinished(const ModuleEnd&) {}
void StationWindowParts::RecordsChanged() {}
void StationWindowParts::SetMuted(bool) {}

bool StationWindowParts::StartDemo(QString* error) {
    *error = QStringLiteral("this build has no demonstration: it needs Qt Charts and Qt Multimedia");
    return false;
}

QStringList StationWindowParts::DemoWatchPatterns() const { return {}; }
