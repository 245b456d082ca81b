#include "station_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "tests/support/postgres_cluster.h"

void StationTest::SetUp() {
    if (GetParam() == Backend::kSqlite) {
        ASSERT_TRUE(folder_.isValid());
        urlText_ = QStringLiteral("sqlite:") + folder_.filePath(QStringLiteral("station.db"));
    } else {
        QString problem;
        bool missingBinaries = false;
        PostgresCluster* cluster = PostgresCluster::Shared(problem, missingBinaries);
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

QStringList StationTest::AsAnotherProgram(const QStringList& statements) const {
    const QString name = QStringLiteral("another-program");
    QStringList column;
    {
        QSqlDatabase db;
        if (url_.kind == DatabaseUrl::Kind::kSqlite) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(url_.path);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setDatabaseName(url_.database);
            db.setUserName(url_.user);
            db.setHostName(url_.host);
            if (url_.port > 0) db.setPort(url_.port);
        }
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        for (const QString& sql : statements) {
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(sql))
                << sql.toStdString() << ": " << query.lastError().text().toStdString();
            column.clear();
            while (query.next()) column.append(query.value(0).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return column;
}
