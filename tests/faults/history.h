// What happened in a fault run, as the checker judges it: every run of every station with its
// events, every plug of every module and the write frames each module kept, the faults as they
// were done, and after healing the shared database's records, IDs and runs as stored.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "tests/faults/module_rack.h"
#include "tests/faults/schedule.h"
#include "tests/faults/station_child.h"

class PostgresCluster;

struct RunHistory {
    int station = 0;
    QString name;
    qint64 pid = 0;
    qint64 startedMs = 0;
    qint64 endedMs = -1;
    int exitStatus = -1;   // -1: ended by a signal, or never ended
    bool killed = false;   // by the schedule
    bool healing = false;  // started after the faults, to settle what a run before it left
    std::vector<StationEvent> events;
    std::vector<StampedLine> errors;
};

struct PlugHistory {
    int module = 0;
    int station = 0;
    int round = 0;
    QString port;
    qint64 pluggedMs = 0;
    QDateTime pluggedAt;  // UTC, to compare with the database's times
    qint64 unpluggedMs = -1;
};

struct ModuleHistory {
    std::vector<KeptWrite> kept;
    std::optional<qint64> held;  // at the end
};

struct FaultHistory {
    Fault fault;
    qint64 beganMs = -1;  // -1: never done
    qint64 endedMs = -1;
    QString done;     // what was done
    QString problem;  // why it could not be done
};

// The shared database's rows.
struct RecordRow {
    qint64 recordId = 0;
    QString runId;
    qint64 seq = 0;
    std::optional<qint64> localId;
    QString result;
    QString port;
    QString station;
    QDateTime finishedAt;
    QDateTime forwardedAt;
};

struct IdRow {
    qint64 localId = 0;
    QString state;
    QString reason;
    QString station;
    QString runId;
};

struct RunRow {
    QString runId;
    QString name;
    bool stopped = false;
};

// Where the shared database of a run is.
struct SharedDatabase {
    QString sqlitePath;                  // SQLite: the file
    PostgresCluster* cluster = nullptr;  // PostgreSQL: the server and the database's name
    QString database;
};

struct History {
    qint64 firstId = 0;  // the stations' ID range
    qint64 lastId = 0;
    std::vector<RunHistory> runs;
    std::vector<PlugHistory> plugs;
    std::vector<ModuleHistory> modules;
    std::vector<FaultHistory> faults;
    std::vector<QString> steps;  // what the workload did, stamped, for a reader
    std::vector<RecordRow> records;
    std::vector<IdRow> ids;
    std::vector<RunRow> stationRuns;
};

// Reads the records, IDs and runs of the shared database into `history`; false, with the reason.
bool ReadSharedDatabase(const SharedDatabase& database, History& history, QString& problem);
