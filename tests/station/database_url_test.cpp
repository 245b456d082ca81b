// Reading the --db URL and the --id-range, and what a bad one is told.
#include "station/database_url.h"

#include <gtest/gtest.h>

#include "station/id_allocator.h"
#include "station_fixture.h"

namespace {

struct UrlCase {
    const char* text;
    DatabaseUrl::Kind kind;
    const char* path;
    const char* user;
    const char* host;
    int port;
    const char* database;
};

TEST(DatabaseUrl, ReadsEachForm) {
    using Kind = DatabaseUrl::Kind;
    const UrlCase cases[] = {
        {"sqlite:station.db", Kind::kSqlite, "station.db", "", "", -1, ""},
        {"SQLite:/var/lib/qv880/line 2.db", Kind::kSqlite, "/var/lib/qv880/line 2.db", "", "", -1, ""},
        {"postgresql://line@db.example.com:6543/stations", Kind::kPostgresql, "", "line", "db.example.com",
         6543, "stations"},
        {"postgres://db.example.com/stations", Kind::kPostgresql, "", "", "db.example.com", -1, "stations"},
        {"postgresql:///stations", Kind::kPostgresql, "", "", "", -1, "stations"},
        {"postgresql://line@[::1]:5433/stations", Kind::kPostgresql, "", "line", "::1", 5433, "stations"},
        {"postgresql://line@%2Frun%2Fpg:5433/st%C3%A4tions", Kind::kPostgresql, "", "line", "/run/pg", 5433,
         "st\xC3\xA4tions"},
        {"postgresql://line@/stations?host=/tmp/pg%20dir&port=5434", Kind::kPostgresql, "", "line",
         "/tmp/pg dir", 5434, "stations"},
        {"postgresql://old@host/stations?user=new%40site", Kind::kPostgresql, "", "new@site", "host", -1,
         "stations"},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        QString problem;
        const std::optional<DatabaseUrl> url = ParseDatabaseUrl(QString::fromUtf8(c.text), problem);
        ASSERT_TRUE(url) << problem.toStdString();
        EXPECT_EQ(url->kind, c.kind);
        EXPECT_EQ(url->path, QString::fromUtf8(c.path));
        EXPECT_EQ(url->user, QString::fromUtf8(c.user));
        EXPECT_EQ(url->host, QString::fromUtf8(c.host));
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->database, QString::fromUtf8(c.database));

        // What messages show reads back as the same database.
        const std::optional<DatabaseUrl> again = ParseDatabaseUrl(url->Display(), problem);
        ASSERT_TRUE(again) << url->Display().toStdString() << ": " << problem.toStdString();
        EXPECT_EQ(again->Display(), url->Display());
        EXPECT_EQ(again->host, url->host);
        EXPECT_EQ(again->database, url->database);
    }
}

TEST(DatabaseUrl, RefusesWhatItCannotUseAndKeepsPasswordsOut) {
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"station.db", "is not sqlite:PATH or postgresql://"},
        {"mysql://host/db", "is not sqlite:PATH or postgresql://"},
        {"sqlite:", "name the file"},
        {"postgresql:stations", "write postgresql://"},
        {"postgresql://host", "name the database"},
        {"postgresql://host:0/db", "port must be a number"},
        {"postgresql://host:99999/db", "port must be a number"},
        {"postgresql://host:54a/db", "port must be a number"},
        {"postgresql://[::1/db", "unclosed ["},
        {"postgresql://host/db/more", "database's name alone"},
        {"postgresql://host/db?sslpassword=s3cret", "unknown parameter \"sslpassword\""},
        {"postgresql://host/db?sslmode=require;host=evil", "cannot hold a ';'"},
        {"postgresql://line:s3cret@host/db", "PGPASSWORD or ~/.pgpass"},
        {"postgresql://line@host/db?password=s3cret", "PGPASSWORD or ~/.pgpass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString problem;
        EXPECT_FALSE(ParseDatabaseUrl(QString::fromUtf8(c.text), problem));
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << problem.toStdString();
        EXPECT_FALSE(problem.contains(QStringLiteral("s3cret"))) << problem.toStdString();
    }
}

// libpq's own options go through as given, each value quoted, so that none can add another.
TEST(DatabaseUrl, PassesTheClientLibrarysOptionsOn) {
    QString problem;
    const std::optional<DatabaseUrl> url = ParseDatabaseUrl(
        QStringLiteral("postgresql://line@host/db?sslmode=verify-full&sslrootcert=/etc/ca%20dir/root.crt"
                       "&application_name=it's%20a%5Cb%20host=evil"),
        problem);
    ASSERT_TRUE(url) << problem.toStdString();
    EXPECT_EQ(ClientOptionsText(*url),
              QStringLiteral("sslmode='verify-full';sslrootcert='/etc/ca dir/root.crt';"
                             "application_name='it\\'s a\\\\b host=evil'"));
    const std::optional<DatabaseUrl> again = ParseDatabaseUrl(url->Display(), problem);
    ASSERT_TRUE(again) << url->Display().toStdString() << ": " << problem.toStdString();
    EXPECT_EQ(again->clientOptions, url->clientOptions);
}

using Connection = StationTest;

// The server sees the options: a name with a quote in it arrives whole.
TEST_P(Connection, ServerTakesTheUrlsClientOptions) {
    if (GetParam() != Backend::kPostgresql) GTEST_SKIP() << "client options are PostgreSQL's";
    QString problem;
    const std::optional<DatabaseUrl> url =
        ParseDatabaseUrl(urlText_ + QStringLiteral("?sslmode=disable&application_name=line%202's"), problem);
    ASSERT_TRUE(url) << problem.toStdString();
    StationDatabase db(*url, QStringLiteral("bench-1"));
    EXPECT_EQ(db.Scalar("SELECT current_setting('application_name')").toString(), QStringLiteral("line 2's"));
}

QV880_FOR_EACH_BACKEND(Connection);

TEST(IdRange, ReadsFirstToLast) {
    const struct {
        const char* text;
        qint64 first;  // -1: refused
        qint64 last;
    } cases[] = {
        {"1000-1999", 1000, 1999},
        {" 7-7 ", 7, 7},
        {"0-4294967295", 0, 4294967295LL},
        {"1999-1000", -1, 0},
        {"-5-3", -1, 0},
        {"1000", -1, 0},
        {"1000-", -1, 0},
        {"a-b", -1, 0},
        {"1-99999999999999999999", -1, 0},
        {"1-9223372036854775807", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString problem;
        const std::optional<IdRange> range = ParseIdRange(QString::fromUtf8(c.text), problem);
        if (c.first < 0) {
            EXPECT_FALSE(range);
            EXPECT_FALSE(problem.isEmpty());
            continue;
        }
        ASSERT_TRUE(range) << problem.toStdString();
        EXPECT_EQ(range->first, c.first);
        EXPECT_EQ(range->last, c.last);
    }
}

}  // namespace
