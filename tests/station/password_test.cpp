// A PostgreSQL password reaches the server from PGPASSWORD or a password file, never from the URL,
// and no message shows it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "station/station_database.h"
#include "tests/support/postgres_cluster.h"

namespace {

const char kSecret[] = "test-only-secret";

// Sets or clears a variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedVariable() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

TEST(PostgresqlPassword, ComesFromTheEnvironmentOrThePasswordFile) {
    QString problem;
    bool missingBinaries = false;
    PostgresCluster* cluster = PostgresCluster::Shared(problem, missingBinaries);
    if (missingBinaries) GTEST_SKIP() << problem.toStdString();
    ASSERT_TRUE(cluster) << problem.toStdString();
    ASSERT_TRUE(
        cluster->Administer(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                                .arg(QLatin1String(PostgresCluster::kPasswordUser), QLatin1String(kSecret)),
                            problem))
        << problem.toStdString();
    ASSERT_TRUE(cluster->Administer(QStringLiteral("CREATE DATABASE with_password OWNER %1")
                                        .arg(QLatin1String(PostgresCluster::kPasswordUser)),
                                    problem))
        << problem.toStdString();
    const std::optional<DatabaseUrl> url = ParseDatabaseUrl(
        cluster->Url(QStringLiteral("with_password"), QLatin1String(PostgresCluster::kPasswordUser)),
        problem);
    ASSERT_TRUE(url) << problem.toStdString();

    QTemporaryDir folder;
    QFile passwords(folder.filePath(QStringLiteral("pgpass")));
    ASSERT_TRUE(passwords.open(QIODevice::WriteOnly));
    passwords.write(QByteArrayLiteral("*:*:*:") + PostgresCluster::kPasswordUser + ':' + kSecret + '\n');
    passwords.close();
    ASSERT_TRUE(
        passwords.setPermissions(QFile::ReadOwner | QFile::WriteOwner));  // libpq ignores it otherwise

    const struct {
        const char* name;
        QByteArray password;  // PGPASSWORD
        QByteArray file;      // PGPASSFILE
        bool opens;
    } cases[] = {
        {"neither", {}, folder.filePath(QStringLiteral("none")).toLocal8Bit(), false},
        {"PGPASSWORD", kSecret, folder.filePath(QStringLiteral("none")).toLocal8Bit(), true},
        {"password file", {}, passwords.fileName().toLocal8Bit(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable password("PGPASSWORD", c.password);
        ScopedVariable file("PGPASSFILE", c.file);
        try {
            StationDatabase db(*url, QString());
            EXPECT_TRUE(c.opens);
            EXPECT_EQ(db.schemaVersion(), kSchemaVersion);
        } catch (const StationError& error) {
            EXPECT_FALSE(c.opens) << error.what();
            EXPECT_NE(std::string(error.what()).find("cannot open " + url->Display().toStdString()),
                      std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
