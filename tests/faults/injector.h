// Does a fault of the schedule to a run's database or disks, and undoes it: at most one of each
// kind at a time. Kills are the workload's own, since it starts the station again.
#pragma once

#include <QProcess>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "tests/faults/schedule.h"

class PostgresCluster;

struct InjectorTargets {
    PostgresCluster* cluster = nullptr;  // PostgreSQL: its server
    QString database;                    // PostgreSQL: the database's name
    QString sqlitePath;                  // SQLite: the shared file
    QString sharedDisk;                  // the mount points of the run's own disks; empty without
    QString journalDisk;
    std::function<QString(int station)> application;  // the station's application_name
};

class Injector {
public:
    explicit Injector(InjectorTargets targets);
    // Undoes whatever is still done.
    ~Injector();
    Injector(const Injector&) = delete;
    Injector& operator=(const Injector&) = delete;

    // False, with the reason, when the fault could not be done (nothing is then to undo). `done`
    // says what was done, as a history line.
    bool Begin(const Fault& fault, QString& done, QString& problem);
    void End(const Fault& fault);
    void EndAll();

private:
    bool HoldLock(QString& problem);
    void ReleaseLock();
    bool Fill(const QString& disk, QString& done, QString& problem);
    void Unfill(const QString& disk);

    InjectorTargets targets_;
    std::vector<qint64> pausedBackends_;
    bool serverPaused_ = false;
    bool serverStopped_ = false;
    std::unique_ptr<QProcess> psql_;  // PostgreSQL: a client at a terminal, in its transaction
    QString sqliteLocker_;            // SQLite: the connection in its transaction
    std::vector<QString> filled_;     // disks with a filler file
};
