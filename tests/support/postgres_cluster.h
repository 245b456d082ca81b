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

    // The URL of `database` for `user`: the socket folder percent-encoded as the host, the way a
    // station's operator may write it.
    QString Url(const QString& database, const QString& user) const;

    // Everyone but this user gets in without a password.
    static constexpr char kPasswordUser[] = "qv880_password";

    ~PostgresCluster();

private:
    PostgresCluster() = default;
    bool Start(const QString& binaries, QString& problem);
    // Runs `sql` as the superuser and hands each row to `row`.
    bool Query(const QString& sql, const std::function<void(const QSqlQuery&)>& row, QString& problem);
    bool RunTool(const QString& program, const QStringList& arguments, QString& problem);

    QString folder_;
    std::unique_ptr<QProcess> server_;
    int databases_ = 0;
};
