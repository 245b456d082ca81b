/*
 * Prepares the database a test runs against and hands out ways into it. SetUp builds a URL for the
 * backend under test and parses it into url_, which station connections and plain Qt SQL
 * connections then share. SetUp must therefore succeed before either kind is opened. Runs are
 * registered through a station connection, while raw statements bypass the station code.
 */
#include "station_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "station/station_registry.h"
#include "tests/support/postgres_cluster.h"

void StationTest::SetUp() {
    if (GetParam() == Backend::kSqlite) {
        ASSERT_TRUE(folder_.isValid());
        urlText_ = QStringLiteral("sqlite:") + folder_.filePath(QStringLiteral("station.db"));
    } else {
        QString problem;
        bool missingBinaries = false;
        PostgresCluster* cluster = PostgresCluster::Shared(problem, missingBinaries);
        // Checked before the cluster pointer, so a machine without PostgreSQL skips the test
        // instead of failing it.
        if (missingBinaries) GTEST_SKIP() << problem.toStdString();
        ASSERT_TRUE(cluster) << problem.toStdString();
        urlText_ = cluster->CreateDatabase(problem);
        ASSERT_FALSE(urlText_.isEmpty()) << problem.toStdString();
    }
    QString problem;
    const std::optional<DatabaseUrl> url = ParseDatabaseUrl(urlText_, problem);
    ASSERT_TRUE(url) << problem.toStdString();
    url_ = *url;
}

std::unique_ptr<StationDatabase> StationTest::Connect(const QString& name, ConnectionLimits limits) const {
    return std::make_unique<StationDatabase>(url_, name, StationDatabase::Access::kReadWrite, limits);
}

std::string BackendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::kSqlite ? "sqlite" : "postgresql";
}

AnotherProgram::AnotherProgram(const DatabaseUrl& url) {
    // Qt keeps connections in a process-wide table by name, and adding a name twice replaces the
    // earlier connection, so each object takes a new number.
    static int serial = 0;
    name_ = QStringLiteral("another-program-%1").arg(++serial);
    QSqlDatabase db;
    if (url.kind == DatabaseUrl::Kind::kSqlite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(url.path);
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setDatabaseName(url.database);
        db.setUserName(url.user);
        db.setHostName(url.host);
        if (url.port > 0) db.setPort(url.port);
    }
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
}

AnotherProgram::~AnotherProgram() {
    // The temporary handle dies with this statement; removeDatabase needs no handle left in use.
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
}

QStringList AnotherProgram::Run(const QString& sql) {
    QSqlQuery query(QSqlDatabase::database(name_, false));
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    QStringList column;
    while (query.next()) column.append(query.value(0).toString());
    return column;
}

QStringList StationTest::AsAnotherProgram(const QStringList& statements) const {
    // One connection serves the whole list, so a BEGIN still holds for later statements, and
    // closes on return.
    AnotherProgram program(url_);
    QStringList column;
    for (const QString& sql : statements) column = program.Run(sql);
    return column;
}

QString StationTest::StartRun(StationDatabase& db, const IdRange& range) {
    // The count is shared by all stations: bench-1 then bench-2 gives run-bench-1-1,
    // run-bench-2-2.
    static int serial = 0;
    const QString runId = QStringLiteral("run-%1-%2").arg(db.stationName()).arg(++serial);
    StationRegistry(db).Register(runId, QStringLiteral("test-host"), 1, {}, range);
    return runId;
}
