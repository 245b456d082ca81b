/*
 * Runs a private PostgreSQL server and gives tests SQL access to it as well as ways to stall or
 * restart it. On the first call Shared finds the binaries, then Start makes the folder, runs
 * initdb and edits the access rules, and Launch spawns the server and waits for its ready line.
 * Each query opens a short-lived QPSQL connection through the socket in folder_, the same path
 * that the URLs and the psql connection string carry. StopServer and StartServer keep the folder,
 * so data outlives a restart; the destructor removes it.
 */
#include "tests/support/postgres_cluster.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <utility>

namespace {

constexpr char kSuperuser[] = "qv880";
constexpr int kPort = 5432;  // with no TCP, it only names the socket file
constexpr int kStartMs = 90000;
constexpr int kToolMs = 120000;
// The chown in Start spells out the same number, so the two must change together.
constexpr char kUnprivileged[] = "65534";  // nobody

// Both programs are required because initdb and postgres are later run from this one folder.
bool HasServer(const QString& folder) {
    return QFileInfo(folder + QStringLiteral("/initdb")).isExecutable() &&
           QFileInfo(folder + QStringLiteral("/postgres")).isExecutable();
}

// Where initdb and postgres are: on PATH on most systems, per major version under
// /usr/lib/postgresql on Debian and Ubuntu (the newest taken).
QString FindBinaries() {
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (!initdb.isEmpty() && HasServer(QFileInfo(initdb).absolutePath()))
        return QFileInfo(initdb).absolutePath();
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares as numbers, since as text 9.6 would come before 16; a name that is no number counts
    // as 0 and sorts behind the versions.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toDouble() > b.toDouble(); });
    for (const QString& name : names) {
        const QString bin = versions.filePath(name + QStringLiteral("/bin"));
        if (HasServer(bin)) return bin;
    }
    return {};
}

bool Root() { return geteuid() == 0; }

// The server refuses to run as root, so as root it runs as nobody, through setpriv.
QStringList Unprivileged() {
    // The empty list lets callers put this in front of their arguments without asking who they run
    // as.
    if (!Root()) return {};
    return {QStringLiteral("--reuid=") + kUnprivileged, QStringLiteral("--regid=") + kUnprivileged,
            QStringLiteral("--clear-groups")};
}

std::unique_ptr<PostgresCluster>& SharedCluster() {
    static std::unique_ptr<PostgresCluster> cluster;
    return cluster;
}

}  // namespace

PostgresCluster* PostgresCluster::Shared(QString& problem, bool& missingBinaries) {
    static bool tried = false;
    static QString startProblem;
    static bool missing = false;
    // One attempt per test program: a failure is kept with its reason, so later callers get the
    // same answer at once instead of waiting through another start.
    if (!tried) {
        tried = true;
        const QString binaries = FindBinaries();
        if (binaries.isEmpty()) {
            missing = true;
            startProblem = QStringLiteral(
                "PostgreSQL is not installed: no initdb and postgres on PATH or under "
                "/usr/lib/postgresql/*/bin (scripts/install-deps.sh installs the postgresql package)");
        } else {
            std::unique_ptr<PostgresCluster> cluster(new PostgresCluster);
            // When Start fails, the local pointer destroys the half-made cluster, which ends its
            // server and removes its folder.
            if (cluster->Start(binaries, startProblem)) SharedCluster() = std::move(cluster);
        }
    }
    problem = startProblem;
    missingBinaries = missing;
    return SharedCluster().get();
}

void PostgresCluster::StopShared() { SharedCluster().reset(); }

bool PostgresCluster::RunTool(const QString& program, const QStringList& arguments, QString& problem) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    // As nobody, the tool may have no access to the directory the tests run in, but it owns this
    // one.
    tool.setWorkingDirectory(folder_);
    if (Root()) {
        tool.start(QStringLiteral("setpriv"), Unprivileged() + QStringList{program} + arguments);
    } else {
        tool.start(program, arguments);
    }
    const bool finished = tool.waitForFinished(kToolMs);
    if (finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0) return true;
    if (!finished) tool.kill();
    problem = QStringLiteral("%1 failed: %2 %3")
                  .arg(program, tool.errorString(), QString::fromLocal8Bit(tool.readAll()));
    return false;
}

bool PostgresCluster::Start(const QString& binaries, QString& problem) {
    QByteArray pattern = QByteArrayLiteral("/tmp/qv880-pg-XXXXXX");
    // mkdtemp writes the final name into the pattern itself. The socket path has to fit in roughly
    // 100 bytes, and a folder here gives /tmp/qv880-pg-XXXXXX/.s.PGSQL.5432, 34 characters.
    if (!mkdtemp(pattern.data())) {
        problem = QStringLiteral("cannot make a folder under /tmp for the cluster");
        return false;
    }
    folder_ = QString::fromLocal8Bit(pattern);
    // mkdtemp gives access to the owner only, so without this initdb, running as nobody, could not
    // enter the folder. folder_ is set before, so a failure here still gets cleaned up.
    if (Root() && chown(pattern.constData(), 65534, 65534) != 0) {
        problem = QStringLiteral("cannot hand %1 to nobody").arg(folder_);
        return false;
    }
    const QString data = folder_ + QStringLiteral("/data");
    if (!RunTool(binaries + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), QLatin1String(kSuperuser),
                  QStringLiteral("--auth=trust"), QStringLiteral("--no-locale"), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--no-sync")},
                 problem)) {
        return false;
    }

    QFile access(data + QStringLiteral("/pg_hba.conf"));
    const bool hbaRead = access.open(QIODevice::ReadOnly);
    const QByteArray rules = access.readAll();
    access.close();
    // PostgreSQL uses the first access rule that matches, so the password rule must stand above
    // the trust rules initdb wrote; at the end it would have no effect. The old rules are read
    // before the file is truncated, and rewriting it in place keeps its owner.
    if (!hbaRead || !access.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        access.write(QByteArrayLiteral("local all ") + kPasswordUser + " scram-sha-256\n" + rules) < 0) {
        problem = QStringLiteral("cannot write %1").arg(access.fileName());
        return false;
    }
    access.close();

    // Launch takes the path of postgres from here, so this has to be set first.
    binaries_ = binaries;
    return Launch(problem);
}

bool PostgresCluster::Launch(QString& problem) {
    const QString data = folder_ + QStringLiteral("/data");
    // The server is this program's child, killed with SIGQUIT (immediate shutdown) should the
    // program die before it stops the server.
    server_ = std::make_unique<QProcess>();
    // The server logs to standard error; merging the channels brings the ready line into what
    // readAll returns.
    server_->setProcessChannelMode(QProcess::MergedChannels);
    server_->setWorkingDirectory(folder_);
    const QStringList serverArguments = {
        QStringLiteral("-D"), data,
        QStringLiteral("-k"), folder_,
        QStringLiteral("-p"), QString::number(kPort),
        QStringLiteral("-c"), QStringLiteral("listen_addresses="),
        QStringLiteral("-c"), QStringLiteral("fsync=off"),
    };
    // setpriv replaces itself with postgres, so the process ID of server_ is that of the
    // postmaster, on which the signals and ServerProcesses rely. It is used without root too, for
    // the death signal.
    server_->start(QStringLiteral("setpriv"),
                   Unprivileged() +
                       QStringList{QStringLiteral("--pdeathsig"), QStringLiteral("QUIT"),
                                   binaries_ + QStringLiteral("/postgres")} +
                       serverArguments);
    // Ready when the server says so; it writes little more, so the pipe never fills.
    QByteArray log;
    const QDeadlineTimer deadline(kStartMs);
    // Searches the whole log so far, as the phrase may be split between two reads. Each wait gets
    // only the time left, so all of them together stay within kStartMs.
    while (!log.contains("ready to accept connections")) {
        if (!server_->waitForReadyRead(int(deadline.remainingTime()))) {
            problem = QStringLiteral("the PostgreSQL server did not start: %1 %2")
                          .arg(server_->errorString(), QString::fromLocal8Bit(log + server_->readAll()));
            return false;
        }
        log += server_->readAll();
    }
    return true;
}

PostgresCluster::~PostgresCluster() {
    if (server_ && server_->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(server_->processId()), SIGINT);  // fast shutdown
        if (!server_->waitForFinished(60000)) {
            server_->kill();
            server_->waitForFinished(10000);
        }
    }
    // An empty path would mean the current directory to QDir, so a cluster whose folder was never
    // made must not get to the removal.
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
}

// The slashes of the folder would end the host part of the URL, so /tmp/x goes in as %2Ftmp%2Fx.
// The user and database names go in unchanged.
QString PostgresCluster::Url(const QString& database, const QString& user) const {
    return QStringLiteral("postgresql://") + user + u'@' +
           QString::fromLatin1(QUrl::toPercentEncoding(folder_)) + u':' + QString::number(kPort) + u'/' +
           database;
}

bool PostgresCluster::Administer(const QString& sql, QString& problem) {
    return Query(
        sql, [](const QSqlQuery&) {}, problem);
}

// Expects an empty problem on entry: it is not cleared here, and text left from an earlier failure
// would skip the rows and return false.
bool PostgresCluster::Query(const QString& sql, const std::function<void(const QSqlQuery&)>& row,
                            QString& problem) {
    // The inner block destroys the query and the connection object before removeDatabase, which Qt
    // requires to be unused by then.
    const QString connection = QStringLiteral("qv880-test-admin");
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        // A host that begins with a slash is taken by libpq as the folder of the socket, and the
        // port completes the file name.
        admin.setHostName(folder_);
        admin.setPort(kPort);
        admin.setUserName(QLatin1String(kSuperuser));
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open()) {
            problem = admin.lastError().text();
        } else {
            QSqlQuery query(admin);
            if (!query.exec(sql)) problem = query.lastError().text();
            while (problem.isEmpty() && query.next()) row(query);
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return problem.isEmpty();
}

std::vector<qint64> PostgresCluster::Backends(const QString& application, QString& problem) {
    std::vector<qint64> pids;
    QString escaped = application;
    // Doubles each quote so that it stays inside the SQL literal: it's becomes it''s.
    escaped.replace(u'\'', QStringLiteral("''"));
    Query(
        QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = '%1'").arg(escaped),
        [&](const QSqlQuery& row) { pids.push_back(row.value(0).toLongLong()); }, problem);
    return pids;
}

bool PostgresCluster::Pause(qint64 pid) { return ::kill(static_cast<pid_t>(pid), SIGSTOP) == 0; }

bool PostgresCluster::Resume(qint64 pid) { return ::kill(static_cast<pid_t>(pid), SIGCONT) == 0; }

QString PostgresCluster::CreateDatabase(QString& problem) {
    // The counter rises before the attempt, so the first name is station_1 and a failed creation
    // uses up its number.
    const QString name = QStringLiteral("station_%1").arg(++databases_);
    return Administer(QStringLiteral("CREATE DATABASE ") + name, problem)
               ? Url(name, QLatin1String(kSuperuser))
               : QString();
}

bool PostgresCluster::running() const { return server_ && server_->state() != QProcess::NotRunning; }

std::vector<qint64> PostgresCluster::ServerProcesses() const {
    std::vector<qint64> pids;
    if (!running()) return pids;
    const qint64 postmaster = server_->processId();
    pids.push_back(postmaster);
    // Each process's parent is the fourth field of /proc/PID/stat, after the name in parentheses.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // Takes the last parenthesis, because the process name may itself contain spaces or
        // parentheses.
        const int nameEnd = text.lastIndexOf(')');
        if (nameEnd < 0) continue;
        // For 812 (postgres) S 640, the text after the name is S 640, so fields[1] is the parent,
        // 640.
        const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == postmaster) pids.push_back(pid);
    }
    return pids;
}

// Call ResumeServer before StopServer: a stopped process acts on SIGINT only once it has received
// SIGCONT.
bool PostgresCluster::PauseServer() {
    paused_ = ServerProcesses();
    bool all = !paused_.empty();
    // Pause stands before the && so that the remaining processes are still stopped after one
    // failure. With no server running the list is empty and the result is false.
    for (const qint64 pid : paused_) all = Pause(pid) && all;
    return all;
}

void PostgresCluster::ResumeServer() {
    // Empties the list while taking it, so a second call sends nothing to process IDs that may
    // have been reused.
    for (const qint64 pid : std::exchange(paused_, {})) Resume(pid);
}

bool PostgresCluster::StopServer(QString& problem) {
    if (!running()) return true;
    ::kill(static_cast<pid_t>(server_->processId()), SIGINT);  // fast shutdown
    if (!server_->waitForFinished(60000)) {
        problem = QStringLiteral("the PostgreSQL server did not stop within 60 s");
        return false;
    }
    return true;
}

// Launch makes a new process, so IDs taken from ServerProcesses or Backends before a restart no
// longer apply.
bool PostgresCluster::StartServer(QString& problem) {
    if (running()) return true;
    return Launch(problem);
}

bool PostgresCluster::QueryDatabase(const QString& database, const QString& sql,
                                    const std::function<void(const QSqlQuery&)>& row, QString& problem) {
    // The name differs from the one in Query, so a row callback may call Administer without
    // replacing the connection being read.
    const QString connection = QStringLiteral("qv880-test-reader");
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        reader.setHostName(folder_);
        reader.setPort(kPort);
        reader.setUserName(QLatin1String(kSuperuser));
        reader.setDatabaseName(database);
        if (!reader.open()) {
            problem = reader.lastError().text();
        } else {
            QSqlQuery query(reader);
            if (!query.exec(sql)) problem = query.lastError().text();
            while (problem.isEmpty() && query.next()) row(query);
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return problem.isEmpty();
}

// Beside the server, or where the system's client is (Debian's wrapper picks the newest).
QString PostgresCluster::ClientProgram() const {
    const QString beside = binaries_ + QStringLiteral("/psql");
    return QFileInfo(beside).isExecutable() ? beside : QStandardPaths::findExecutable(QStringLiteral("psql"));
}

// In this keyword form the folder needs no percent-encoding, unlike in Url.
QString PostgresCluster::ClientConnection(const QString& database) const {
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
        .arg(folder_)
        .arg(kPort)
        .arg(QLatin1String(kSuperuser), database);
}
