#include "station_fixture.h"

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
