// `qv880 station`: configures every module that is plugged in, concurrently on one event loop,
// each with the next ID of the range, until told to stop, the limit is reached or the range is
// used up; then prints a summary.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "station/database_url.h"
#include "station/id_allocator.h"
#include "tools/cli/module_fields.h"
#include "tools/cli/port_target.h"
#include "tools/cli/station_settings.h"
#include "tools/cli/station_watcher.h"

class StationDatabase;
class RecordStore;
class StationModule;

class Station : public QObject {
    Q_OBJECT
public:
    // Writes `profile` to every module that appears where `settings` says.
    Station(StationSettings settings, SettingsChoice profile, std::ostream& out, std::ostream& errors,
            QObject* parent = nullptr);
    ~Station() override;

    // Runs until the station stops; the exit status, by the rules of `qv880 write`.
    int Run();
    // Takes no new module; the modules being configured finish, then the station stops.
    void Stop();

private:
    void OnAppeared(const QStringList& paths);
    void StartModule(const QString& path);
    void OnModuleDone(StationModule* module);
    // Whether the range may still hold an ID for one more module: kClaimed when the IDs left may
    // all go to modules in hand that have not asked yet. Nothing when the database failed.
    enum class IdRoom { kFree, kClaimed, kUsedUp };
    std::optional<IdRoom> IdRoomForOneMore();
    // Starts `path` once a module in hand is done.
    void Wait(const QString& path);
    void StartWaiting();
    void ReportRangeUsedUp();
    void FailDatabase(const std::string& what);
    // Stops taking modules; says why, unless the operator asked.
    void StopTaking(const std::string& why = {});
    void QuitWhenIdle();
    void PrintSummary();

    StationSettings settings_;
    SettingsChoice profile_;
    std::ostream& out_;
    std::ostream& errors_;
    bool bell_;

    std::unique_ptr<StationDatabase> db_;
    std::unique_ptr<IdAllocator> ids_;
    std::unique_ptr<RecordStore> records_;
    std::unique_ptr<StationWatcher> watcher_;
    PortTargets targets_;

    // The device each module is being configured on, by the path it appeared at.
    std::map<QString, StationModule*> active_;
    std::map<QString, QString> devices_;  // path -> the device, symlinks resolved, while active
    std::map<QString, bool> again_;       // the path went and came back while its module was busy
    std::vector<QString> waiting_;        // present, to start once a module in hand is done
    int started_ = 0;
    int passed_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
    int worst_ = 0;
    bool stopping_ = false;
    bool finished_ = false;
    QEventLoop loop_;

    std::vector<std::string> untouched_;  // modules that waited and got no ID
};
