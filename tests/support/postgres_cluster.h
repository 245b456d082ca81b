// A throwaway PostgreSQL server for the tests: a fresh cluster in a temporary folder, reached only
// through a socket in that folder (no TCP), run as an unprivileged user when the tests run as root
// (the server refuses root), stopped and removed when the test program ends. The server is a child
// of the test program that gets SIGQUIT should the program die first.
#pragma once

#include <QProcess>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;

class PostgresCluster {
public:
    // The one cluster of this test program, started on first use. Null, with `problem` set, when
    // it cannot start; `missingBinaries` then tells whether PostgreSQL is simply not installed.
    static PostgresCluster* Shared(QString& problem, bool& missingBinaries);
    // Stops and removes the shared cluster, if one was started.
    static void StopShared();

    // A new, empty database, as a station URL; empty, with the reason, when it cannot be made.
    QString CreateDatabase(QString& problem);
    // Runs `sql` as the superuser; false, with the reason, when it fails.
    bool Administer(const QString& sql, QString& problem);
    // The server processes that serve clients calling themselves `application`.
    std::vector<qint64> Backends(const QString& application, QString& problem);
    // Stops a server process (SIGSTOP) and lets it go on (SIGCONT): a server that hangs, with its
    // connections still up.
    static bool Pause(qint64 pid);
    static bool Resume(qint64 pid);

    // The server's processes: the postmaster and every process it started.
    std::vector<qint64> ServerProcesses() const;
    // Stops every server process (SIGSTOP) and lets them all go on: a server that hangs as a whole,
    // its sockets still open. Resume() sends SIGCONT to the processes PauseServer() stopped.
    bool PauseServer();
    void ResumeServer();
    // Shuts the server down (fast: every session is ended) and starts it again on the same data;
    // while it is down its socket is gone and every connection is refused.
    bool StopServer(QString& problem);
    bool StartServer(QString& problem);
    bool running() const;

    // Runs `sql` as the superuser in `database` and hands each row to `row`; false, with the reason,
    // when it fails.
    bool QueryDatabase(const QString& database, const QString& sql,
                       const std::function<void(const QSqlQuery&)>& row, QString& problem);
    // The command-line client, and the connection string that takes it to `database` as the
    // superuser, for a test that acts as an operator at a terminal.
    QString ClientProgram() const;
    QString ClientConnection(const QString& database) const;

    // The URL of `database` for `user`: the socket folder percent-encoded as the host, the way a
    // station's operator may write it.
    QString Url(const QString& database, const QString& user) const;

    // Everyone but this user gets in without a password.
    static constexpr char kPasswordUser[] = "qv880_password";

    ~PostgresCluster();

private:
    PostgresCluster() = default;
    bool Start(const QString& binaries, QString& problem);
    // Starts the server on the cluster's data and waits until it takes connections.
    bool Launch(QString& problem);
    // Runs `sql` as the superuser and hands each row to `row`.
    bool Query(const QString& sql, const std::function<void(const QSqlQuery&)>& row, QString& problem);
    bool RunTool(const QString& program, const QStringList& arguments, QString& problem);

    QString folder_;
    QString binaries_;
    std::unique_ptr<QProcess> server_;
    std::vector<qint64> paused_;
    int databases_ = 0;
};
