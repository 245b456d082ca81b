/*
 * Does the faults of a schedule to the shared database and the disks, and undoes them. Begin
 * starts a fault and records what it changed: paused backends, server flags, an open lock or a
 * filled disk. End works from that record, so ending a fault that never began, or ending it twice,
 * does nothing. The destructor ends whatever is left, so a run that breaks off still gives the
 * server and the disks back. How long a fault lasts is up to the caller.
 */
#include "tests/faults/injector.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "tests/faults/station_child.h"
#include "tests/support/postgres_cluster.h"

namespace {

constexpr char kFiller[] = "filler";
// Bounds both ways of taking the lock: the wait for psql's answer and SQLite's busy timeout.
constexpr int kLockWaitMs = 10000;

}  // namespace

Injector::Injector(InjectorTargets targets) : targets_(std::move(targets)) {}

Injector::~Injector() { EndAll(); }

// False with a reason in `problem` if the fault could not be done; `done` describes what was done,
// for the report. Faults that need PostgreSQL are turned away first, so the cases below can use
// the cluster.
bool Injector::Begin(const Fault& fault, QString& done, QString& problem) {
    PostgresCluster* cluster = targets_.cluster;
    if (NeedsPostgresql(fault.kind) && !cluster) {
        problem = QStringLiteral("no PostgreSQL server in this run");
        return false;
    }
    switch (fault.kind) {
        case FaultKind::kPauseBackend: {
            const QString application = targets_.application(fault.station);
            const std::vector<qint64> pids = cluster->Backends(application, problem);
            if (pids.empty()) {
                if (problem.isEmpty()) problem = QStringLiteral("%1 has no backend now").arg(application);
                return false;
            }
            // Backends may exit between the listing and the pause, so just those that were really
            // paused are kept for End to resume.
            for (const qint64 pid : pids) {
                if (PostgresCluster::Pause(pid)) pausedBackends_.push_back(pid);
            }
            done = QStringLiteral("paused %1 backend(s) of %2").arg(pausedBackends_.size()).arg(application);
            return !pausedBackends_.empty();
        }
        case FaultKind::kPauseServer:
            serverPaused_ = cluster->PauseServer();
            done = QStringLiteral("paused %1 server processes").arg(cluster->ServerProcesses().size());
            if (!serverPaused_) problem = QStringLiteral("cannot pause the server");
            return serverPaused_;
        case FaultKind::kStopServer:
            // The flag holds the outcome, so End does not start a server that was never stopped.
            serverStopped_ = cluster->StopServer(problem);
            done = QStringLiteral("stopped the server");
            return serverStopped_;
        case FaultKind::kHoldAllocatorLock:
            done = QStringLiteral("holding the allocator lock");
            return HoldLock(problem);
        case FaultKind::kFillSharedDisk:
            return Fill(targets_.sharedDisk, done, problem);
        case FaultKind::kFillJournalDisk:
            return Fill(targets_.journalDisk, done, problem);
        case FaultKind::kKillStation:
            break;
    }
    problem = QStringLiteral("a kill is the workload's");
    return false;
}

void Injector::End(const Fault& fault) {
    switch (fault.kind) {
        case FaultKind::kPauseBackend:
            // Emptying the list while taking it means that no process is resumed twice.
            for (const qint64 pid : std::exchange(pausedBackends_, {})) PostgresCluster::Resume(pid);
            return;
        case FaultKind::kPauseServer:
            if (std::exchange(serverPaused_, false)) targets_.cluster->ResumeServer();
            return;
        case FaultKind::kStopServer:
            if (std::exchange(serverStopped_, false)) {
                QString problem;
                // End has no way to report a failure, so it goes to the log.
                if (!targets_.cluster->StartServer(problem)) qWarning("%s", qPrintable(problem));
            }
            return;
        case FaultKind::kHoldAllocatorLock:
            ReleaseLock();
            return;
        case FaultKind::kFillSharedDisk:
            Unfill(targets_.sharedDisk);
            return;
        case FaultKind::kFillJournalDisk:
            Unfill(targets_.journalDisk);
            return;
        case FaultKind::kKillStation:
            return;
    }
}

// Goes through every kind that leaves something to undo; End needs just the kind, so the other
// fields keep their defaults.
void Injector::EndAll() {
    for (const FaultKind kind :
         {FaultKind::kPauseBackend, FaultKind::kPauseServer, FaultKind::kStopServer,
          FaultKind::kHoldAllocatorLock, FaultKind::kFillSharedDisk, FaultKind::kFillJournalDisk}) {
        Fault fault;
        fault.kind = kind;
        End(fault);
    }
}

// PostgreSQL: psql, as an operator who began a transaction and locked the allocator's row, then
// went for coffee. SQLite: a connection that holds the file's write lock.
bool Injector::HoldLock(QString& problem) {
    if (targets_.cluster) {
        if (psql_) return true;
        psql_ = std::make_unique<QProcess>();
        // The options leave out the user's startup file and all decoration, so the row arrives as
        // the bare line looked for below. With ON_ERROR_STOP a failed statement makes psql exit,
        // which ends the wait early.
        psql_->start(targets_.cluster->ClientProgram(),
                     {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                      QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                      targets_.cluster->ClientConnection(targets_.database)});
        // Standard input stays open afterwards, so psql sits inside the transaction and the row
        // stays locked until ReleaseLock.
        psql_->write("BEGIN;\nSELECT name FROM allocator FOR UPDATE;\n");
        QByteArray said;
        // Output can come in pieces, so it is collected before it is searched. The row is printed
        // once the lock is held.
        const bool locked = RunEventLoopUntil(
            [&] {
                said += psql_->readAllStandardOutput();
                return said.contains("ids\n") || psql_->state() == QProcess::NotRunning;
            },
            kLockWaitMs);
        if (locked && said.contains("ids\n")) return true;
        problem =
            QStringLiteral("psql did not take the lock (%1, exit status %2): %3 %4")
                .arg(psql_->errorString())
                .arg(psql_->exitCode())
                .arg(QString::fromLocal8Bit(said), QString::fromLocal8Bit(psql_->readAllStandardError()));
        ReleaseLock();
        return false;
    }
    if (!sqliteLocker_.isEmpty()) return true;
    sqliteLocker_ = QStringLiteral("qv880-fault-locker");
    QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), sqliteLocker_);
    locker.setDatabaseName(targets_.sqlitePath);
    locker.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kLockWaitMs));
    QSqlQuery begin(locker);
    // IMMEDIATE takes the write lock at once instead of at the first write. The connection stays
    // open under its name after this handle is gone.
    if (locker.open() && begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
    problem = QStringLiteral("BEGIN IMMEDIATE failed: %1 %2")
                  .arg(locker.lastError().text(), begin.lastError().text());
    ReleaseLock();
    return false;
}

// Undoes either kind of lock and does nothing if none is held; HoldLock also uses it to clear up
// after a failure.
void Injector::ReleaseLock() {
    if (psql_) {
        psql_->write("ROLLBACK;\n\\q\n");
        psql_->closeWriteChannel();
        // A psql that does not leave within 5 s is killed; losing the connection makes the server
        // roll the transaction back.
        if (!psql_->waitForFinished(5000)) psql_->kill();
        psql_->waitForFinished();
        psql_.reset();
    }
    if (!sqliteLocker_.isEmpty()) {
        {
            // `false` keeps Qt from opening a closed connection just to look at it.
            QSqlDatabase locker = QSqlDatabase::database(sqliteLocker_, false);
            if (locker.isOpen()) QSqlQuery(locker).exec(QStringLiteral("ROLLBACK"));
            locker.close();
        }
        QSqlDatabase::removeDatabase(std::exchange(sqliteLocker_, QString()));
    }
}

// Writes a file of zeros until the disk says it is full, in ever smaller pieces, so that not even
// a page is left.
bool Injector::Fill(const QString& disk, QString& done, QString& problem) {
    if (disk.isEmpty()) {
        problem = QStringLiteral("this run has no disk of its own to fill");
        return false;
    }
    const QByteArray path = QFile::encodeName(QDir(disk).filePath(QLatin1String(kFiller)));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = QStringLiteral("cannot make %1").arg(QString::fromLocal8Bit(path));
        return false;
    }
    // Noted as soon as the file exists, so Unfill removes it however far the writing gets.
    filled_.push_back(disk);
    const std::vector<char> zeros(1 << 20, 0);
    qint64 written = 0;
    // The pieces shrink from 1 MiB to 64 KiB, 4 KiB, 256, 16 and 1 byte, then 1 / 16 = 0 ends the
    // loop. Each size is written until a write fails, leaving a gap smaller than that size for the
    // next.
    for (std::size_t piece = zeros.size(); piece > 0; piece /= 16) {
        for (;;) {
            const ssize_t n = ::write(fd, zeros.data(), piece);
            if (n > 0) {
                written += n;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
    }
    ::close(fd);
    done = QStringLiteral("filled %1 with %2 kB").arg(disk).arg(written / 1024);
    return true;
}

// Removes the filler just from a disk on which Fill created one; any other path, even an empty
// one, is left alone.
void Injector::Unfill(const QString& disk) {
    const auto found = std::find(filled_.begin(), filled_.end(), disk);
    if (found == filled_.end()) return;
    filled_.erase(found);
    QFile::remove(QDir(disk).filePath(QLatin1String(kFiller)));
}
