// The faults of a fault run, each at a time from the run's start and for a while: what a shared
// database, a disk or a machine does to stations. A short, fixed schedule for the test suite; a
// long, seeded random one for the bench.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

enum class FaultKind {
    kPauseBackend,       // the station's server process stopped (SIGSTOP), its connection still up
    kPauseServer,        // every server process stopped
    kStopServer,         // the server shut down and started again after: connections refused meanwhile
    kHoldAllocatorLock,  // another client holds the allocator's lock in an open transaction
    kFillSharedDisk,     // no space left on the disk of the SQLite file
    kFillJournalDisk,    // no space left on the disk of the stations' journals
    kKillStation,        // SIGKILL, and the station started again at once with its name and state
};

// When a kill lands, by what the station was last seen doing.
enum class KillMoment {
    kAnyTime,
    kMidLease,     // as a module is taken in hand that makes the station ask for its next lease
    kMidExchange,  // as a module's write frame goes out
    kMidForward,   // as a module's record has been journaled and is on its way to the database
};

struct Fault {
    FaultKind kind = FaultKind::kKillStation;
    int atMs = 0;   // from the run's start
    int forMs = 0;  // how long it lasts; a kill waits at most this long for its moment
    int station = 0;
    KillMoment moment = KillMoment::kAnyTime;
    int delayMs = 0;  // a kill: after its moment came
};

struct Schedule {
    std::vector<Fault> faults;
    // When the last fault ends; a kill, when it is due.
    int EndMs() const;
    bool Has(FaultKind kind) const;
};

QString Describe(const Fault& fault);
// Whether the fault needs the PostgreSQL server (it is one of the server's own), or disks of the
// run's own (a memory file system it mounts, which needs root).
bool NeedsPostgresql(FaultKind kind);
bool NeedsOwnDisks(FaultKind kind);

struct RandomScheduleSettings {
    uint32_t seed = 1;
    int durationMs = 60000;
    int stations = 3;
    bool postgresql = false;
    bool ownDisks = false;
};

// Faults of the database, one after another with gaps between, and kills of random stations at
// random moments across them; the same seed makes the same schedule.
Schedule RandomSchedule(const RandomScheduleSettings& settings);
