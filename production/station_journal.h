// A station's own journal: a SQLite file on its machine (WAL, full sync), where every ID handed to
// a module, every frame that went out and every record is durable before the step it guards. The
// shared database is told later (the Forwarder); the journal keeps each record until the shared
// database has confirmed it, and tells a run that starts what a dead run before it left.
//
// One journal per station name and host, used by one run at a time (the name's lock, beside it).
// Each entry names its run, so that a run settles what a dead one left without mixing it with its
// own. Used on one thread, which owns the connection. Every function throws StationError when the
// file fails.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "station/record_store.h"

// One step to be made durable. Entries of a batch are applied in order, in one transaction: one
// flush for everything due at that moment.
struct JournalEntry {
    enum class Kind {
        kLeased,     // `id` leased to the run: free to hand out
        kHanded,     // `id` handed to a module at `text` (its port): its frame may go out
        kReturned,   // `id`'s frame never went out: free again
        kSent,       // `id`'s frame went out
        kRecorded,   // `record` (its run and number set) is kept until forwarded
        kForwarded,  // the shared database holds the record numbered `id`: forgotten here
        kRefused,    // the shared database refused the record numbered `id` for `text`: set aside
        kSettled,    // the shared database settled the run: its entries are forgotten
    };
    Kind kind = Kind::kLeased;
    QString runId;
    qint64 id = 0;
    QString text;
    StationRecord record;
};
using JournalBatch = std::vector<JournalEntry>;

// What an earlier run of the station left, for the run that starts now to settle.
struct EarlierRun {
    QString runId;
    // Handed to modules and not recorded: whether their frames went out nobody can say now, so
    // they are spent as interrupted.
    std::vector<qint64> interrupted;
    std::vector<StationRecord> unforwarded;  // in the order they were made
};

class StationJournal {
public:
    // Opens (making it and its folder on first use) the journal at `path`.
    explicit StationJournal(const QString& path);
    ~StationJournal();
    StationJournal(const StationJournal&) = delete;
    StationJournal& operator=(const StationJournal&) = delete;

    // Starts the run `runId` and returns what every earlier run left unsettled.
    std::vector<EarlierRun> Begin(const QString& runId);
    // Applies every entry of `batch` in one transaction.
    void Apply(const JournalBatch& batch);

private:
    void Execute(const char* sql);
    [[noreturn]] void Fail(const QString& what) const;

    QString path_;
    QString connectionName_;
    QSqlDatabase db_;
    std::map<const char*, std::unique_ptr<QSqlQuery>> prepared_;  // by statement
};

// Where the station `name` keeps its journals on this machine: a folder named after the station in
// the user's state folder ($XDG_STATE_HOME, or ~/.local/state, then qv880/journals), one journal in
// it for each shared database the station has used (`database`, as shown to people), so that what
// a run leased from one database is never settled in another. A name is written so that no
// character of it can change what the path does.
QString DefaultJournalPath(const QString& name, const QString& database);
// The lock one run of the station `name` holds on this host: beside its journals' folder.
QString NameLockPath(const QString& name);
