// The connection to the station database, the schema, and the few statements in which SQLite and
// PostgreSQL differ. Every value reaches the database as a bound parameter; SQL text is constant.
//
// Several stations share one database at once. On SQLite each station opens the file in WAL mode
// with a busy timeout and writes inside BEGIN IMMEDIATE, so writers queue instead of failing; on
// PostgreSQL a writer that must not race (ID allocation, schema creation) locks first.
//
// Every function throws StationError when the database fails.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include "station/connection_cut.h"
#include <QVariant>
#include <utility>
#include <vector>

#include "station/database_url.h"
#include "station/station_error.h"

// How long the database may keep a station waiting before a statement fails instead. A station
// reports a module it could not record and goes on; it never hangs on a lock or a dead server.
struct ConnectionLimits {
    int busyMs = 5000;       // SQLite: waiting for another connection's write lock
    int statementMs = 5000;  // PostgreSQL: any one statement
    int lockMs = 3000;       // PostgreSQL: waiting for a row or table lock
};

// The schema this code writes. A database made by newer code is refused, not guessed at.
// Version 2 added the reasons of records and the stations' registry; version 3 the runs' leases of
// IDs and the keys and times of forwarded records.
inline constexpr int kSchemaVersion = 3;

class StationDatabase {
public:
    // kReadOnly changes nothing in the database, not even its journal mode, and refuses one that
    // holds no station schema; for exports, which may be given any file, or a copy they may only read.
    enum class Access { kReadWrite, kReadOnly };

    // Connects, and with kReadWrite creates the schema on first use. `stationName` marks what this
    // station does; empty means the host name.
    StationDatabase(const DatabaseUrl& url, const QString& stationName, Access access = Access::kReadWrite,
                    ConnectionLimits limits = {});
    ~StationDatabase();
    StationDatabase(const StationDatabase&) = delete;
    StationDatabase& operator=(const StationDatabase&) = delete;

    const QString& stationName() const { return stationName_; }
    const DatabaseUrl& url() const { return url_; }
    // The version the database carries.
    int schemaVersion();

    // After a statement failed: whether the connection still answers. A server that went away,
    // or that ended this session, leaves a connection that fails every statement from then on.
    bool Answers();
    // Connects again, as the constructor did. Throws when that fails.
    void Reopen();
    // Ends a call this connection waits in, from another thread (connection_cut.h); empty where
    // there is none. Valid until the connection is closed or made again.
    ConnectionCut Cut() const { return CutOf(db_); }

    using Bindings = std::vector<std::pair<const char*, QVariant>>;
    // Prepares `sql`, binds each named value (":name"), runs it; the query is ready to read.
    QSqlQuery Run(const char* sql, const Bindings& bindings = {});
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant Scalar(const char* sql, const Bindings& bindings = {});

    // A transaction that writes; rolled back unless Commit() is called. kAllocation makes every
    // other station's allocation wait until it ends, whatever ID range it works in; kSchema does
    // the same for creating the schema.
    enum class Lock { kWrites, kAllocation, kSchema };
    class Transaction {
    public:
        Transaction(StationDatabase& db, Lock lock);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void Commit();

    private:
        void Rollback();

        StationDatabase& db_;
        bool open_ = true;
    };

    // The current moment, UTC, ISO 8601 with milliseconds: how every time is stored.
    static QString Now();

private:
    // What the database held before this station looked at it.
    enum class Contents { kEmpty, kStation, kForeign };

    void Open();
    void LimitPostgresqlSession();
    // Puts the file in WAL mode; the mode the file is in afterwards.
    QString SwitchSqliteToWal();
    Contents ReadContents();
    [[noreturn]] void RefuseForeign() const;
    void Close();
    void CreateSchema();
    void MigrateFromVersion1();
    void MigrateFromVersion2();
    void Execute(const char* sql);
    [[noreturn]] void Fail(const QString& what, const QString& detail) const;
    [[noreturn]] void FailStatement(const QSqlQuery& query);

    DatabaseUrl url_;
    QString stationName_;
    QString connectionName_;
    Access access_;
    ConnectionLimits limits_;
    QSqlDatabase db_;
    bool inTransaction_ = false;
};
