// The production station: configures every module that is plugged in, concurrently on one event
// loop, each with the next ID of the range, until told to stop, the limit is reached or the range is
// used up. It prints nothing: it tells what happens through its signals (station_events.h), which
// the command line, a window or a JSON stream render, and ends with a StationEnd.
#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "job/module_fields.h"
#include "job/port_target.h"
#include "production/ledger.h"
#include "production/result_hook.h"
#include "production/station_events.h"
#include "production/station_settings.h"
#include "production/station_watcher.h"

class QEventLoop;
class StationModule;

class StationEngine : public QObject {
    Q_OBJECT
public:
    // Writes `profile` to every module that appears where `settings` says.
    StationEngine(StationSettings settings, SettingsChoice profile, QObject* parent = nullptr);
    ~StationEngine() override;

    // Opens the database and, once it has, watches for modules; finished() follows, never before
    // this returns.
    void Start();
    // Start(), then this thread's event loop until finished(); its end.
    StationEnd Run();
    // The first time: takes no new module; the modules being configured finish, then the station
    // stops. The second time: ends the modules in hand at once.
    void Stop();

signals:
    void started(const StationStart& start);
    // The database could not be opened: the station ends.
    void openFailed(const QString& reason);
    void moduleAppeared(const ModuleAppearance& module);
    void stepChanged(const ModuleStepChange& change);
    void moduleQueued(const ModuleQueued& queued);
    void portGone(const PortGone& gone);
    void moduleFinished(const ModuleEnd& end);
    void countsChanged(const StationCounts& counts);
    void stopping(const StationStopping& stopping);
    void notice(const StationNotice& notice);
    // Once, when the station had opened: before its last database writes, or after them when stopped
    // at once.
    void summary(const ShiftSummary& summary);
    void finished(const StationEnd& end);

private:
    void OnOpened(const LedgerStart& start);
    void StartWatching();
    void StopNow();
    // Ends the station once the events in hand are handled.
    void Finish();
    void Conclude();
    void End();
    void OnAppeared(const QStringList& paths);
    void OnDisappeared(const QStringList& paths);
    // Named in the summary's "not configured": it came and was never configured.
    void NotConfigured(const QString& path);
    void StartModule(const QString& path);
    void OnModuleDone(StationModule* module);
    StationCounts Counts() const;
    // countsChanged(), unless nothing changed since the last.
    void EmitCounts();
    // Whether the range may still hold an ID for one more module: kClaimed when the IDs left may
    // all go to modules in hand that have not asked yet. As of the database's last answer: a
    // module started on a range another station has just used up ends as used up.
    enum class IdRoom { kFree, kClaimed, kUsedUp };
    IdRoom IdRoomForOneMore() const;
    // Whether an ID taken here may still go back to the pool.
    bool IdsMayComeBack() const;
    bool RangeUsedUpForGood() const;
    // Starts `path` once a module in hand is done.
    void Wait(const QString& path, QueueReason reason);
    void StartWaiting();
    void RangeUsedUp();
    // Stops taking modules, and says why.
    void StopTaking(StopReason reason, bool moduleTurnedAway = false);
    void QuitWhenIdle();
    void EmitSummary();
    void Notice(NoticeKind kind, const QString& path, const QString& text);

    StationSettings settings_;
    SettingsChoice profile_;

    std::unique_ptr<Ledger> ledger_;
    QString journalPath_;
    std::unique_ptr<ResultHook> hook_;  // with --on-result
    QString stationName_;               // as the database knows it; empty until it opened
    std::unique_ptr<StationWatcher> watcher_;
    PortTargets targets_;

    // The device each module is being configured on, by the path it appeared at.
    std::map<QString, StationModule*> active_;
    std::map<QString, QString> devices_;  // path -> the device, symlinks resolved, while active
    std::map<QString, bool> again_;       // the path went and came back while its module was busy
    std::vector<QString> waiting_;        // present, to start once a module in hand is done
    std::set<QString> queuedTold_;        // of those, the ones moduleQueued() has been told of
    int started_ = 0;
    int passed_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
    bool startCalled_ = false;
    bool stopping_ = false;
    bool stopAsked_ = false;
    bool finishing_ = false;
    bool concluded_ = false;
    bool summarized_ = false;
    std::optional<StationCounts> lastCounts_;
    StationEnd end_;
    QEventLoop* loop_ = nullptr;  // while Run() runs

    QStringList untouched_;  // came and were not configured, in order of appearance
};
