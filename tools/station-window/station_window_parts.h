// The parts the station window places beside its tiles where the build has them (they need Qt
// Charts and Qt Multimedia): the shift's chart, the station's records, the sounds of a module's end
// and the demonstration shift. A build without them has none of these, and the window leaves their
// places out. One file makes them, the other none, chosen in CMake.
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "production/station_events.h"
#include "station/database_url.h"

class QWidget;

class StationWindowParts : public QObject {
    Q_OBJECT
public:
    explicit StationWindowParts(QWidget* pages);
    ~StationWindowParts() override;

    // The pages, owned by `pages`; nullptr where the build has none.
    QWidget* chart() const;
    QWidget* records() const;
    bool hasSound() const;
    bool hasDemo() const;

    // A station starts: the chart begins anew.
    void NewShift();
    // The database opened: the records shown are the station's, by the name the database knows.
    void Opened(const DatabaseUrl& database, const QString& station);
    void ModuleFinished(const ModuleEnd& end);
    // Something may have reached the shared database.
    void RecordsChanged();
    void SetMuted(bool muted);

    // Plugs in the first wave of simulated modules; false, with the reason, when it cannot.
    bool StartDemo(QString* error);
    QStringList DemoWatchPatterns() const;

private:
    struct Built;
    std::unique_ptr<Built> built_;
};
