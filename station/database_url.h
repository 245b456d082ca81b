// Which database the station keeps its IDs and records in, as the operator names it:
//   sqlite:PATH                              a file, relative to the working directory or absolute
//   postgresql://[USER@][HOST][:PORT]/DBNAME a server; "postgres://" is read the same
// HOST may be a host name, an address ([::1] for IPv6) or a directory holding the server's socket,
// percent-encoded (postgresql://me@%2Fvar%2Frun%2Fpostgresql/stations) or given as a parameter
// (postgresql://me@/stations?host=/var/run/postgresql). The parameters host, port and user are
// accepted; percent-encoding is decoded in every part. Left out, host, port and user take libpq's
// defaults (PGHOST, PGPORT, PGUSER, the local socket).
//
// A password is never part of the URL, which shows up in shell histories, process lists and
// messages: the server's client library takes it from PGPASSWORD or ~/.pgpass.
#pragma once

#include <QString>
#include <optional>

inline constexpr char kDefaultDatabaseUrl[] = "sqlite:station.db";

struct DatabaseUrl {
    enum class Kind { kSqlite, kPostgresql };
    Kind kind = Kind::kSqlite;
    QString path;  // sqlite: the file
    // postgresql: empty where the URL leaves it to the client library's defaults
    QString user;
    QString host;
    int port = -1;
    QString database;

    // The URL for messages, in the canonical form.
    QString Display() const;
};

// Reads a URL of the forms above. Nothing, with the reason, when it is not one.
std::optional<DatabaseUrl> ParseDatabaseUrl(const QString& text, QString& problem);
