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

#include "production/ledger.h"
#include "production/result_hook.h"
#include "station/database_url.h"
#include "tools/cli/module_fields.h"
#include "tools/cli/port_target.h"
#include "tools/cli/station_settings.h"
#include "tools/cli/station_watcher.h"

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
    // The first time: takes no new module; the modules being configured finish, then the station
    // stops. The second time: ends the modules in hand at once.
    void Stop();
    // After Run(): a thread is still stuck in the database, so the program must end without
    // destroying it (see Ledger::Close()).
    bool databaseThreadStuck() const { return databaseThreadStuck_; }

private:
    void OnOpened(const LedgerStart& start);
    void StartWatching();
    void StopNow();
    void Finish();
    void OnAppeared(const QStringList& paths);
    // Named in the summary's "not configured": it came and was never configured.
    void NotConfigured(const QString& path);
    // Standard error, once the tally line is off standard output.
    std::ostream& Err();
    // On a terminal, a line of the shift's counts after each result, rewritten in place.
    void ShowTally();
    void ClearTally();
    void StartModule(const QString& path);
    void OnModuleDone(StationModule* module);
    // Whether the range may still hold an ID for one more module: kClaimed when the IDs left may
    // all go to modules in hand that have not asked yet. As of the database's last answer: a
    // module started on a range another station has just used up ends as used up.
    enum class IdRoom { kFree, kClaimed, kUsedUp };
    IdRoom IdRoomForOneMore() const;
    // Starts `path` once a module in hand is done.
    void Wait(const QString& path);
    void StartWaiting();
    void ReportRangeUsedUp();
    // Stops taking modules; says why, unless the operator asked.
    void StopTaking(const std::string& why = {});
    void QuitWhenIdle();
    void PrintSummary();

    StationSettings settings_;
    SettingsChoice profile_;
    std::ostream& out_;
    std::ostream& errors_;
    bool terminal_;  // standard output: a bell on FAIL and the tally line
    bool tallyShown_ = false;

    std::unique_ptr<Ledger> ledger_;
    std::unique_ptr<ResultHook> hook_;  // with --on-result
    QString stationName_;               // as the database knows it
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
    bool stopAsked_ = false;
    bool finished_ = false;
    bool databaseThreadStuck_ = false;
    QEventLoop loop_;

    std::vector<std::string> untouched_;  // came and were not configured, in order of appearance
};
