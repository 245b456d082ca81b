// The stations that run on a database: each registers itself while it runs (its name, host,
// process, watch patterns and ID range), says every few seconds that it still does, and marks
// itself stopped at the end. A station that starts asks for the live ones on its host that watch
// paths its own patterns could also match: two stations opening one module would record a false
// port error for it.
//
// Every function throws StationError when the database fails.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "station/id_allocator.h"
#include "station/station_database.h"

struct RegisteredStation {
    QString name;
    QString host;
    qint64 pid = 0;
    QStringList patterns;  // absolute paths, wildcards in the file name only
    QString heartbeatAt;   // as stored: UTC, ISO 8601
};

// Whether two watch patterns can match one path. Sound, not exact: patterns in different folders
// never match a common path; in one folder they may when they are the same, when one is a name the
// other's wildcards match, or when both have wildcards and their fixed beginnings agree (one starts
// the other, "tty*" and "ttyUSB*") and so do their fixed ends. Two globs that pass this are taken
// to overlap without further comparison, which can warn of stations that would never meet.
bool PatternsOverlap(const QString& a, const QString& b);

class StationRegistry {
public:
    // How often a running station says so; one whose last heartbeat is older than
    // kMissedHeartbeats of them is taken for dead (killed, or its machine went down).
    static constexpr int kHeartbeatMs = 5000;
    static constexpr int kMissedHeartbeats = 3;

    explicit StationRegistry(StationDatabase& db) : db_(db) {}

    // Registers the run `runId` of the station (under the database's station name); a run registered
    // already (by a connection given up for lost) is only said to live. Forgets
    // runs that ended or fell silent a day ago or more.
    void Register(const QString& runId, const QString& host, qint64 pid, const QStringList& patterns,
                  const IdRange& range);
    // This run still runs.
    void Heartbeat(const QString& runId);
    // This run has stopped; its row stays for the range it worked in.
    void Stop(const QString& runId);

    // The runs of other stations on `host` that have not stopped, whose heartbeat is less than
    // `staleMs` old and whose process `processAlive` says still runs, each with those of its
    // patterns that overlap one of `patterns`; runs with none left out. Runs of this station's own
    // name are never among them: only one runs on a host at a time, and that is the caller.
    std::vector<RegisteredStation> Overlapping(const QString& host, qint64 staleMs, const QString& runId,
                                               const QStringList& patterns,
                                               const std::function<bool(qint64)>& processAlive = {});

    // The ID range the station `name` last registered with, or nothing when none is recorded.
    std::optional<IdRange> LastRange(const QString& name);

private:
    StationDatabase& db_;
};
