// What a production station tells whoever shows it: plain values, one per event, complete enough
// that a command line, a window or a JSON stream renders them without station logic of its own.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "job/job_message.h"
#include "job/job_result.h"
#include "production/station_watcher.h"
#include "protocol/parameter_fields.h"
#include "station/id_allocator.h"
#include "station/station_registry.h"

// The database has opened: the station starts.
struct StationStart {
    QString station;  // its name as the database knows it
    IdRange range;
    qint64 idsLeft = 0;
    QString database;  // as shown to people: never a password
    std::vector<WatchPattern> patterns;
    std::vector<qint64> interrupted;  // in flight when this station's last run died: spent
    QString journal;                  // where the station keeps its journal
    // Live stations on this host whose patterns could match a path this one's do: a module both
    // open fails on one of them as a busy port.
    std::vector<RegisteredStation> overlapping;
    // It goes on to watch for modules; not when the range has no ID left, or a stop came first.
    bool watching = false;
};

// Where a module in hand is: its job's steps, then its record committed.
using ModuleStep = JobStep;

// A module taken in hand at `path`.
struct ModuleAppearance {
    QString path;
    QString serialNumber;  // of the USB adapter; empty when unknown
};

struct ModuleStepChange {
    QString path;
    ModuleStep step = ModuleStep::kOpening;
    QDateTime at;  // UTC: when the module reached the step
};

// Why a module that is present is not taken in hand yet.
enum class QueueReason {
    kForId,    // the IDs left may all go to modules in hand: it waits for one to come back
    kForPort,  // its device is still finishing under another name (a link and its node)
};

// A module came and waits; `moduleAppeared` follows once it is taken in hand, or `portGone` if it
// goes first.
struct ModuleQueued {
    QString path;
    QueueReason reason = QueueReason::kForId;
};

// A watched port went away: its module, if one was in hand, finishes as the exchange ends.
struct PortGone {
    QString path;
    bool moduleInHand = false;
};

enum class ModuleVerdict {
    kPass,
    kFail,
    kSkip,       // holds the profile already, under an ID recorded here as passed
    kUntouched,  // no ID was left for it, or a second stop ended it at once: no line for it
};

// Where the database failed a module.
enum class DatabaseStep {
    kNone,
    kAskingForId,  // the journal failed as the ID was handed out: nothing was written
    kCommitting,   // the journal failed: the module holds its ID, but no record says so
};

// A module's end, with what its line and its record say.
struct ModuleEnd {
    QString path;
    QString serialNumber;
    ModuleVerdict verdict = ModuleVerdict::kUntouched;
    JobResult result = JobResult::kVerified;  // the exchange's own end
    std::optional<qint64> id;                 // allocated, or held by a skipped module
    bool recorded = false;                    // its record was committed
    bool rangeUsedUp = false;                 // untouched: no ID was left for it
    bool leaseUsedUp = false;                 // untouched: the lease was used up, no database to lease from
    QString databaseFailure;                  // the database's words; empty while it works
    DatabaseStep databaseFailedAt = DatabaseStep::kNone;
    std::vector<Field> differing;      // written and read back disagree
    std::vector<JobMessage> messages;  // the exchange's errors and notes
    std::vector<uint8_t> received;     // the bytes of a reply that failed
    QDateTime startedAt;               // UTC
    QDateTime finishedAt;              // UTC
    double elapsedMs = 0;              // the exchange: from opening the port to the result
};

// The shift's counts, whenever one of them changes: after a module's end and the database's answers.
struct StationCounts {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    int inHand = 0;
    qint64 usedHere = 0;  // IDs this station took
    qint64 leftInRange = 0;
    qsizetype backlog = 0;       // records not yet in the shared database
    QDateTime unreachableSince;  // UTC; invalid while the shared database answers
};

// Why the station takes no further module.
enum class StopReason {
    kAsked,         // the first stop: the modules in hand finish
    kAskedAgain,    // the second: the modules in hand are ended at once
    kLimitReached,  // as many modules as it was told to handle
    kRangeUsedUp,
    kLeaseUsedUp,  // no ID left in the lease, and the shared database cannot lease more
};

struct StationStopping {
    StopReason reason = StopReason::kAsked;
    int inHand = 0;                 // modules still being configured
    int programsRunning = 0;        // --on-result programs still running or waiting: waited for
    bool moduleTurnedAway = false;  // kRangeUsedUp, kLeaseUsedUp: a module came and found no ID left
};

// Something the operator should know that is not a module's end.
enum class NoticeKind {
    kUnusableName,       // a matching device whose name is not UTF-8: never configured
    kPortProblem,        // a device path no port can be made of
    kResultHookProblem,  // the --on-result program failed or ran too long
    kResultHookSaid,     // the --on-result program wrote a line on its standard error: `text`
    kDatabaseTrouble,    // the shared database (or the journal) failed; the station goes on
    kDatabaseRecovered,  // it answers again: `failures` tries failed over `ms` milliseconds
};

struct StationNotice {
    NoticeKind kind = NoticeKind::kDatabaseTrouble;
    QString path;           // the module's path, when it concerns one
    QByteArray pathBytes;   // kUnusableName: the name as the system has it
    QString text;           // what went wrong
    int failures = 0;       // kDatabaseRecovered
    qint64 ms = 0;          // kDatabaseRecovered
    qsizetype backlog = 0;  // kDatabaseRecovered: records still to forward
};

struct ShiftSummary {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    IdAllocator::Usage usage;
    IdRange range;
    QStringList notConfigured;  // came and were not configured, in order of appearance
};

// How the station ended; the command line makes its exit status of this.
struct StationEnd {
    QString databaseUnopened;           // why the database could not be opened; empty when it opened
    bool nameTaken = false;             // another live station of the same name runs on this host
    bool leaseUsedUp = false;           // the lease ran out while the shared database could not lease
    bool databaseFailedModule = false;  // a module got no ID or no record from the database
    bool rangeUsedUp = false;           // a module went without an ID, or none was left at the start
    bool interrupted = false;           // stopped from outside before every module was done
    std::set<JobResult> results;        // every exchange's end that counts, the modules' records'
    // Records the shared database had not confirmed at the end: they stay in the station's journal,
    // and the next start of the station forwards them.
    qsizetype unforwarded = 0;
    // A call to the shared database was given up on and its thread had not ended yet; it is left to
    // end on its own (its connection was cut), and the program may end meanwhile.
    bool databaseThreadStuck = false;
};
