#include "station/station_database.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSysInfo>
#include <QUrl>
#include <atomic>

namespace {

// The statements in which the two databases differ; everything else is shared.
struct Dialect {
    const char* driver;
    const char* missingDriverPackage;  // Debian's
    const char* begin;
    const char* lockAllocation;  // nullptr: `begin` has locked already
    const char* lockSchema;
    const char* createRecords;
    const char* listTables;  // the names that tell a station's database from another program's
};

// Why a module failed, added in version 2: the message's code and text, and the bytes of a reply
// that was bad, in hex ("4f 4b 00").
#define QV880_REASON_COLUMNS "message_code TEXT, message_text TEXT, received TEXT"

// Where a record comes from and when it travelled, added in version 3: the run that made it and its
// number in that run (the key that makes forwarding it twice store it once), when its station's
// journal committed it and when it reached this database.
#define QV880_FORWARD_COLUMNS "run_id TEXT, seq BIGINT, recorded_at TEXT, forwarded_at TEXT"

// Columns of the module record. Results and the reasons IDs are spent are words, so the records
// read the same in every export.
#define QV880_RECORD_COLUMNS                                                                           \
    "finished_at TEXT NOT NULL, station TEXT NOT NULL, port TEXT NOT NULL, serial_number TEXT, "       \
    "local_id BIGINT, "                                                                                \
    "result TEXT NOT NULL CHECK (result IN "                                                           \
    "('pass', 'differs', 'no-reply', 'bad-response', 'port-error', 'skipped')), "                      \
    "differing TEXT NOT NULL, written TEXT, read_back TEXT, ms BIGINT NOT NULL, " QV880_REASON_COLUMNS \
    ", " QV880_FORWARD_COLUMNS

// SQLite: BEGIN IMMEDIATE takes the file's write lock at once, so two stations cannot both read the
// lowest free ID before either writes it.
const Dialect kSqlite = {
    "QSQLITE",
    "libqt6sql6-sqlite",
    "BEGIN IMMEDIATE",
    nullptr,
    nullptr,
    "CREATE TABLE IF NOT EXISTS records (record_id INTEGER PRIMARY KEY, " QV880_RECORD_COLUMNS ")",
    "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite!_%' ESCAPE '!'",
};

// PostgreSQL: allocation locks the one row of `allocator`; a second station's allocation waits for
// the first to commit and then sees its ID. Concurrent CREATE TABLE IF NOT EXISTS can still
// collide in the catalogue, hence the advisory lock around schema creation.
const Dialect kPostgresql = {
    "QPSQL",
    "libqt6sql6-psql",
    "BEGIN",
    "SELECT name FROM allocator FOR UPDATE",
    "SELECT pg_advisory_xact_lock(880232)",
    "CREATE TABLE IF NOT EXISTS records (record_id BIGSERIAL PRIMARY KEY, " QV880_RECORD_COLUMNS ")",
    "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v', 'm', 'f') "
    "AND c.relname IN ('schema_version', 'ids', 'allocator', 'records', 'stations')",
};

#undef QV880_RECORD_COLUMNS
#undef QV880_REASON_COLUMNS
#undef QV880_FORWARD_COLUMNS

// Every station while it runs, and when it last said so: stations that watch the same ports can be
// told of each other.
constexpr char kCreateStations[] =
    "CREATE TABLE IF NOT EXISTS stations (run_id TEXT PRIMARY KEY, name TEXT NOT NULL, host TEXT NOT NULL, "
    "pid BIGINT, patterns TEXT, id_range TEXT, started_at TEXT NOT NULL, heartbeat_at TEXT NOT NULL, "
    "stopped_at TEXT)";

// The blocks of IDs the stations' runs lease, added in version 3: a lease row names the run, its
// station and host, so that IDs a run never accounted for can be traced and settled by hand.
constexpr char kCreateLeases[] =
    "CREATE TABLE IF NOT EXISTS leases (lease_id TEXT PRIMARY KEY, run_id TEXT NOT NULL, station TEXT NOT "
    "NULL, "
    "host TEXT NOT NULL, first_id BIGINT NOT NULL, last_id BIGINT NOT NULL, id_count BIGINT NOT NULL, "
    "leased_at TEXT NOT NULL)";
constexpr char kIndexRecordsByRun[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS records_by_run ON records (run_id, seq)";
constexpr char kIndexIdsByRun[] = "CREATE INDEX IF NOT EXISTS ids_by_run ON ids (run_id)";

// The tables every version of the schema has.
constexpr const char* kStationTables[] = {"schema_version", "ids", "allocator", "records"};

const Dialect& DialectOf(const DatabaseUrl& url) {
    return url.kind == DatabaseUrl::Kind::kSqlite ? kSqlite : kPostgresql;
}

// libpq's connection options: give up connecting after 10 s, and find a server or a cable that
// went away while idle (keepalives) or while sending (tcp_user_timeout) within seconds instead of
// the system's two hours. QPSQL turns the semicolons into the blanks of a libpq conninfo.
constexpr char kPostgresqlOptions[] =
    "connect_timeout=10;keepalives=1;keepalives_idle=5;keepalives_interval=2;keepalives_count=3;"
    "tcp_user_timeout=10000;application_name=qv880";
// A client that vanished in the middle of a transaction holds the allocation lock until the server
// ends its session; after this long it does.
constexpr int kIdleInTransactionMs = 30000;

// How a reader opens `path`. A WAL database is read through a shared-memory index beside it
// (PATH-shm), which a reader cannot make in a folder it may only read, as a read-only copy's; with
// no index there no station has the file open, so it is read as a file that does not change.
void OpenSqliteForReading(QSqlDatabase& db, const QString& path, QString& options) {
    options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    const QFileInfo file(path);
    if (QFileInfo(file.absolutePath()).isWritable() || QFileInfo::exists(path + QStringLiteral("-shm")))
        return;
    options += QStringLiteral(";QSQLITE_OPEN_URI");
    db.setDatabaseName(QStringLiteral("file:") +
                       QString::fromLatin1(QUrl::toPercentEncoding(file.absoluteFilePath(), "/")) +
                       QStringLiteral("?immutable=1"));
}

// The client library's messages come in several lines ("FATAL: ...\n DETAIL: ..."); an operator's
// line, a FAIL line or a JSON field takes them as one.
QString OneLine(const QString& text) {
    QStringList parts;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString part = line.trimmed();
        if (!part.isEmpty() && !parts.contains(part)) parts.append(part);
    }
    return parts.join(QStringLiteral("; "));
}

// Whether an error says the statement itself can never pass: PostgreSQL's classes 22 (data
// exception) and 23 (integrity constraint violation); SQLite's CONSTRAINT and MISMATCH, whose
// extended codes keep the primary code in their low byte.
bool RefusedOnItsMerits(const DatabaseUrl& url, const QString& nativeCode) {
    if (url.kind == DatabaseUrl::Kind::kPostgresql)
        return nativeCode.startsWith(QLatin1String("22")) || nativeCode.startsWith(QLatin1String("23"));
    bool ok = false;
    const int code = nativeCode.toInt(&ok) & 0xFF;
    return ok && (code == 19 || code == 20);
}

QString ConnectionName() {
    static std::atomic<int> serial{0};
    return QStringLiteral("qv880-station-%1").arg(serial++);
}

}  // namespace

StationDatabase::StationDatabase(const DatabaseUrl& url, const QString& stationName, Access access,
                                 ConnectionLimits limits)
    : url_(url),
      stationName_(stationName),
      connectionName_(ConnectionName()),
      access_(access),
      limits_(limits) {
    if (stationName_.isEmpty()) stationName_ = QSysInfo::machineHostName();
    if (stationName_.isEmpty()) stationName_ = QStringLiteral("station");
    try {
        Open();
    } catch (...) {
        Close();  // no destructor runs for an object that was never made
        throw;
    }
}

StationDatabase::~StationDatabase() { Close(); }

bool StationDatabase::Answers() {
    if (!db_.isOpen()) return false;
    QSqlQuery query(db_);
    return query.exec(QStringLiteral("SELECT 1")) && query.next();
}

void StationDatabase::Reopen() {
    Close();
    Open();
}

void StationDatabase::Close() {
    inTransaction_ = false;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

void StationDatabase::Open() {
    const Dialect& dialect = DialectOf(url_);
    if (!QSqlDatabase::isDriverAvailable(QLatin1String(dialect.driver))) {
        Fail(QStringLiteral("cannot open %1").arg(url_.Display()),
             QStringLiteral("the Qt SQL driver %1 is not installed (on Debian and Ubuntu: %2)")
                 .arg(QLatin1String(dialect.driver), QLatin1String(dialect.missingDriverPackage)));
    }
    db_ = QSqlDatabase::addDatabase(QLatin1String(dialect.driver), connectionName_);
    if (url_.kind == DatabaseUrl::Kind::kSqlite) {
        db_.setDatabaseName(url_.path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(limits_.busyMs);
        if (access_ == Access::kReadOnly) OpenSqliteForReading(db_, url_.path, options);
        db_.setConnectOptions(options);
    } else {
        // No password: the client library reads PGPASSWORD or ~/.pgpass itself.
        db_.setDatabaseName(url_.database);
        if (!url_.user.isEmpty()) db_.setUserName(url_.user);
        if (!url_.host.isEmpty()) db_.setHostName(url_.host);
        if (url_.port > 0) db_.setPort(url_.port);
        // The URL's own options after the defaults, so that where both set one, the URL's wins.
        QString options = QLatin1String(kPostgresqlOptions);
        if (const QString given = ClientOptionsText(url_); !given.isEmpty()) options += u';' + given;
        db_.setConnectOptions(options);
    }
    if (!db_.open())
        Fail(QStringLiteral("cannot open %1").arg(url_.Display()), OneLine(db_.lastError().text()));
    if (url_.kind == DatabaseUrl::Kind::kPostgresql) LimitPostgresqlSession();

    // Looked at before anything is changed: a file or database that holds another program's
    // tables is refused as it is, never switched to WAL or given tables of ours beside its own.
    const Contents contents = ReadContents();
    if (contents == Contents::kForeign) RefuseForeign();
    if (contents == Contents::kStation) {
        const int version = schemaVersion();
        if (version > kSchemaVersion) {
            Fail(QStringLiteral("cannot use %1").arg(url_.Display()),
                 QStringLiteral(
                     "its records are in a newer form (version %1) than this program knows (version "
                     "%2); use a newer qv880")
                     .arg(version)
                     .arg(kSchemaVersion));
        }
    }

    if (access_ == Access::kReadOnly) {
        if (contents == Contents::kEmpty) RefuseForeign();
        if (url_.kind == DatabaseUrl::Kind::kPostgresql)
            Execute("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
        return;
    }
    if (url_.kind == DatabaseUrl::Kind::kSqlite) {
        // WAL lets stations read while one writes; FULL makes a committed ID survive a power cut,
        // which the promise never to hand an ID out twice rests on.
        const QString mode = SwitchSqliteToWal();
        if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            Fail(QStringLiteral("cannot share %1").arg(url_.Display()),
                 QStringLiteral("the file cannot be put in WAL mode (it is in %1 mode)").arg(mode));
        }
        Execute("PRAGMA synchronous=FULL");
    }
    if (contents == Contents::kEmpty || schemaVersion() < kSchemaVersion) CreateSchema();
}

// Stations that open a new file at once all switch it to WAL. The switch reads the file's header
// and then rewrites it, and SQLite fails a read that turns into a write at once, without waiting
// out the busy timeout, when another connection has begun to write meanwhile. The station then
// waits for that writer as every writer does, by taking the write lock and letting it go, and
// asks again; that writer was nearly always the other station's switch, which leaves nothing to do.
QString StationDatabase::SwitchSqliteToWal() {
    static const QString kSqliteBusy = QStringLiteral("5");
    const QDeadlineTimer deadline(limits_.busyMs);
    for (;;) {
        {
            QSqlQuery query(db_);
            if (query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
                return query.next() ? query.value(0).toString() : QString();
            if (query.lastError().nativeErrorCode() != kSqliteBusy || deadline.hasExpired())
                FailStatement(query);
        }
        Execute("BEGIN IMMEDIATE");
        Execute("ROLLBACK");
    }
}

void StationDatabase::RefuseForeign() const {
    Fail(
        QStringLiteral("cannot %1 %2")
            .arg(access_ == Access::kReadOnly ? QLatin1String("read") : QLatin1String("use"), url_.Display()),
        QStringLiteral("not a station database"));
}

void StationDatabase::LimitPostgresqlSession() {
    // The client library prints the server's notices and warnings on standard error itself, past
    // Qt (two stations creating the schema at once would print notices about tables the other has
    // just made); errors reach us as errors.
    Execute("SET client_min_messages = error");
    // A lock held elsewhere, or a statement that does not end, fails instead of keeping the
    // station waiting.
    Run("SELECT set_config('statement_timeout', CAST(:ms AS TEXT), false)", {{":ms", limits_.statementMs}});
    Run("SELECT set_config('lock_timeout', CAST(:ms AS TEXT), false)", {{":ms", limits_.lockMs}});
    Run("SELECT set_config('idle_in_transaction_session_timeout', CAST(:ms AS TEXT), false)",
        {{":ms", kIdleInTransactionMs}});
}

// SQLite: a file is a station's when it holds our schema, empty when it holds no table at all, and
// anybody else's otherwise; the first read also fails on a file that is no database. PostgreSQL:
// a database is shared with other programs, so only the names of our own tables count.
StationDatabase::Contents StationDatabase::ReadContents() {
    QSqlQuery names = Run(DialectOf(url_).listTables);
    QStringList tables;
    while (names.next()) tables.append(names.value(0).toString());
    if (tables.isEmpty()) return Contents::kEmpty;
    for (const char* table : kStationTables) {
        if (!tables.contains(QLatin1String(table))) return Contents::kForeign;
    }
    // Our tables without a version were not made by a station: it writes them all at once.
    return schemaVersion() > 0 ? Contents::kStation : Contents::kForeign;
}

// Under the schema lock, the database is looked at again: another station may have made or
// migrated the schema since, or another program made its tables.
void StationDatabase::CreateSchema() {
    Transaction transaction(*this, Lock::kSchema);
    const Contents contents = ReadContents();
    if (contents == Contents::kForeign) RefuseForeign();
    if (contents == Contents::kStation) {
        const int version = schemaVersion();
        if (version >= kSchemaVersion) return;
        if (version < 2) MigrateFromVersion1();
        MigrateFromVersion2();
        Run("UPDATE schema_version SET version = CAST(:version AS INTEGER)", {{":version", kSchemaVersion}});
        transaction.Commit();
        return;
    }
    Execute("CREATE TABLE schema_version (version INTEGER NOT NULL)");
    // Every ID that is taken has a row: 'reserved' from allocation until its record is committed,
    // then 'spent' for good. An ID with no row is free.
    Execute(
        "CREATE TABLE ids ("
        "local_id BIGINT PRIMARY KEY, "
        "state TEXT NOT NULL CHECK (state IN ('reserved', 'spent')), "
        "reason TEXT, "
        "station TEXT NOT NULL, "
        "reserved_at TEXT NOT NULL, "
        "spent_at TEXT, "
        "run_id TEXT)");
    Execute("CREATE TABLE allocator (name TEXT PRIMARY KEY)");
    Run("INSERT INTO allocator (name) VALUES ('ids')");
    Execute(DialectOf(url_).createRecords);
    Execute("CREATE INDEX records_by_local_id ON records (local_id)");
    Execute(kCreateStations);
    Execute(kCreateLeases);
    Execute(kIndexRecordsByRun);
    Execute(kIndexIdsByRun);
    Run("INSERT INTO schema_version (version) VALUES (CAST(:version AS INTEGER))",
        {{":version", kSchemaVersion}});
    transaction.Commit();
}

// Version 1 kept no reason with a record and no list of stations. Stations of version 1 still
// insert their records, naming their columns, until they are upgraded; the new columns stay empty.
void StationDatabase::MigrateFromVersion1() {
    Execute("ALTER TABLE records ADD COLUMN message_code TEXT");
    Execute("ALTER TABLE records ADD COLUMN message_text TEXT");
    Execute("ALTER TABLE records ADD COLUMN received TEXT");
    Execute(kCreateStations);
}

// Version 2 kept no runs or leases: an ID was reserved by a station's name. Its rows keep no run
// (NULL); stations of version 2 refuse the migrated database, as they refuse any newer one.
void StationDatabase::MigrateFromVersion2() {
    Execute("ALTER TABLE records ADD COLUMN run_id TEXT");
    Execute("ALTER TABLE records ADD COLUMN seq BIGINT");
    Execute("ALTER TABLE records ADD COLUMN recorded_at TEXT");
    Execute("ALTER TABLE records ADD COLUMN forwarded_at TEXT");
    Execute("ALTER TABLE ids ADD COLUMN run_id TEXT");
    Execute(kCreateLeases);
    Execute(kIndexRecordsByRun);
    Execute(kIndexIdsByRun);
}

int StationDatabase::schemaVersion() { return Scalar("SELECT MAX(version) FROM schema_version").toInt(); }

QSqlQuery StationDatabase::Run(const char* sql, const Bindings& bindings) {
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    if (!query.prepare(QLatin1String(sql))) FailStatement(query);
    for (const auto& [name, value] : bindings) query.bindValue(QLatin1String(name), value);
    if (!query.exec()) FailStatement(query);
    return query;
}

QVariant StationDatabase::Scalar(const char* sql, const Bindings& bindings) {
    QSqlQuery query = Run(sql, bindings);
    return query.next() ? query.value(0) : QVariant();
}

// Statements that cannot be prepared (transaction control, DDL, pragmas) and take no values.
void StationDatabase::Execute(const char* sql) {
    QSqlQuery query(db_);
    if (!query.exec(QLatin1String(sql))) FailStatement(query);
}

void StationDatabase::Fail(const QString& what, const QString& detail) const {
    throw StationError((what + QStringLiteral(": ") + detail).toStdString());
}

QString StationDatabase::Now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// A statement that fails inside a transaction ends the transaction here, before the statement is
// freed: PostgreSQL refuses to free a prepared statement in a transaction that has failed, and Qt
// would print so.
void StationDatabase::FailStatement(const QSqlQuery& query) {
    const QSqlError error = query.lastError();
    const QString detail = OneLine(error.text());
    const bool refused = RefusedOnItsMerits(url_, error.nativeErrorCode());
    if (inTransaction_) {
        inTransaction_ = false;
        QSqlQuery rollback(db_);
        rollback.exec(QStringLiteral("ROLLBACK"));
    }
    throw StationError((url_.Display() + QStringLiteral(": ") + detail).toStdString(), refused);
}

StationDatabase::Transaction::Transaction(StationDatabase& db, Lock lock) : db_(db) {
    const Dialect& dialect = DialectOf(db.url_);
    db_.Execute(dialect.begin);
    db_.inTransaction_ = true;
    const char* lockStatement = lock == Lock::kAllocation ? dialect.lockAllocation
                                : lock == Lock::kSchema   ? dialect.lockSchema
                                                          : nullptr;
    try {
        if (lockStatement) db_.Run(lockStatement);
    } catch (...) {
        Rollback();
        throw;
    }
}

StationDatabase::Transaction::~Transaction() {
    if (open_) Rollback();
}

void StationDatabase::Transaction::Commit() {
    db_.Execute("COMMIT");
    db_.inTransaction_ = false;
    open_ = false;
}

// Never throws: it runs while an error unwinds, and a broken connection ends the transaction anyway.
void StationDatabase::Transaction::Rollback() {
    open_ = false;
    if (!db_.inTransaction_) return;  // ended when its statement failed
    db_.inTransaction_ = false;
    QSqlQuery query(db_.db_);
    query.exec(QStringLiteral("ROLLBACK"));
}
