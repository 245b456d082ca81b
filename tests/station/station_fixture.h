// Station tests run against each database the station supports: a fresh SQLite file, and a fresh
// database in a throwaway PostgreSQL cluster.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "station/database_url.h"
#include "station/station_database.h"

// Failures show text, not the bytes of a QString.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

enum class Backend { kSqlite, kPostgresql };

class StationTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override;

    // A connection to this test's database, as station `name`.
    std::unique_ptr<StationDatabase> Connect(const QString& name = QStringLiteral("bench-1"),
                                             ConnectionLimits limits = {}) const;

    // Runs each statement on a plain connection to this test's database, as another program would,
    // and returns the first column of the last one's rows. Fails the test when one fails.
    QStringList AsAnotherProgram(const QStringList& statements) const;

    QString urlText_;  // as the operator would type it
    DatabaseUrl url_;

private:
    QTemporaryDir folder_;
};

std::string BackendName(const testing::TestParamInfo<Backend>& info);

#define QV880_FOR_EACH_BACKEND(suite) \
    INSTANTIATE_TEST_SUITE_P(, suite, testing::Values(Backend::kSqlite, Backend::kPostgresql), BackendName)
