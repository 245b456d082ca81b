// Station tests run against each database the station supports: a fresh SQLite file, and a fresh
// database in a throwaway PostgreSQL cluster.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "station/database_url.h"
#include "station/id_allocator.h"
#include "station/station_database.h"

// Failures show text, not the bytes of a QString.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

enum class Backend { kSqlite, kPostgresql };

// A plain connection to a test's database, as another program (psql, say) would have: statements
// run as given, and a transaction begun stays open until the program ends.
class AnotherProgram {
public:
    explicit AnotherProgram(const DatabaseUrl& url);
    ~AnotherProgram();
    AnotherProgram(const AnotherProgram&) = delete;
    AnotherProgram& operator=(const AnotherProgram&) = delete;
    // The first column of the statement's rows. Fails the test when the statement fails.
    QStringList Run(const QString& sql);

private:
    QString name_;
};

class StationTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override;

    // A connection to this test's database, as station `name`.
    std::unique_ptr<StationDatabase> Connect(const QString& name = QStringLiteral("bench-1"),
                                             ConnectionLimits limits = {}) const;

    // Registers a new run of the station `db` is connected as, so that it may lease; its key.
    static QString StartRun(StationDatabase& db, const IdRange& range);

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
