// A fault run: up to three stations (each its own name and state folder) on one shared database,
// modules plugged into their watched folders round after round (each module once a round, at the
// next station each time, then unplugged, and a few new modules each round), and the faults of a schedule
// done and undone as the rounds go. Then it heals: every fault undone, every station stopped cleanly with
// SIGTERM, and any station whose run ended otherwise started once more and stopped so that it settles. The
// history it leaves is the checker's to judge.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "tests/faults/history.h"
#include "tests/faults/injector.h"
#include "tests/faults/module_rack.h"
#include "tests/faults/schedule.h"
#include "tests/faults/station_child.h"

class PostgresCluster;

struct WorkloadSettings {
    QString program;                     // qv880
    PostgresCluster* cluster = nullptr;  // PostgreSQL; SQLite without
    int stations = 3;
    int modules = 6;           // plugged every round, each at the next station
    int freshModules = 2;      // and these many new ones each round, plugged once
    int minRounds = 3;         // and more while the schedule lasts
    int roundMs = 1000;        // modules stay plugged at least this long
    int roundLimitMs = 30000;  // and at most this long, handled or not
    Schedule schedule;
    bool ownDisks = false;     // the SQLite file and the journals on memory file systems of their own
    QString slowFlushLibrary;  // with slowFlushMs: every flush of the stations that much slower
    int slowFlushMs = 0;
    QString idRange = QStringLiteral("1000-1999");
};

class Workload {
public:
    enum class Readiness { kReady, kSkip, kFailed };

    // Works in `folder`, which it leaves as it found it but for what it made there.
    Workload(WorkloadSettings settings, QString folder);
    ~Workload();
    Workload(const Workload&) = delete;
    Workload& operator=(const Workload&) = delete;

    // Makes the folders (and mounts the disks), the database and the modules. kSkip, with the
    // reason, when this machine cannot do what the run needs.
    Readiness Prepare(QString& problem);
    // Runs the rounds under the schedule, heals, and reads the shared database into the history;
    // false, with the reason, when the run itself (not a station) went wrong.
    bool Run(QString& problem);

    const History& history() const { return history_; }
    // The station's --db, and its name.
    QString DatabaseArgument(int station) const;
    static QString StationName(int station);

private:
    struct Slot {
        QString dev;    // its watched folder
        QString state;  // its XDG_STATE_HOME
        StationChild* current = nullptr;
        bool everKilled = false;
        // A kill of the schedule waiting for its moment.
        bool armed = false;
        KillMoment moment = KillMoment::kAnyTime;
        int delayMs = 0;
        qint64 armedUntilMs = 0;
        std::size_t armedFault = 0;
    };
    struct PlugState {
        std::size_t plug = 0;                      // in history_.plugs
        std::set<const StationChild*> inHand;      // runs that have the module in hand
        std::set<const StationChild*> finishedBy;  // runs that are done with it
    };

    StationChild* StartStation(int station, bool healing = false);
    void OnEvent(int station, StationChild* child, const StationEvent& event);
    void OnExit(int station, StationChild* child);
    void FireKill(int station, const QString& why);
    void StartRound();
    bool RoundDone() const;
    void EndRound();
    void DoFaults();
    void RestartStations();
    bool DatabaseFaultActive() const;
    void Heal();
    bool Quiet(const StationChild* child) const;
    void Step(const QString& text);
    void KeepHistory() const;
    void Collect();
    qint64 Now() const { return clock_.elapsed(); }

    WorkloadSettings settings_;
    QString folder_;
    QString sqlitePath_;
    QString database_;  // PostgreSQL: the database's name
    QString postgresUrl_;
    QString sharedDisk_;
    QString journalDisk_;
    std::vector<QString> mounted_;
    QElapsedTimer clock_;
    std::unique_ptr<ModuleRack> rack_;
    std::unique_ptr<Injector> injector_;
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<StationChild>> children_;
    std::vector<int> childStation_;
    std::vector<bool> childHealing_;
    std::map<QString, PlugState> plugs_;  // by port, this round's
    qint64 zeroMs_ = 0;                   // the schedule's start
    int round_ = -1;
    qint64 roundStartMs_ = 0;
    std::vector<bool> faultBegun_;
    std::vector<bool> faultEnded_;
    History history_;
};
