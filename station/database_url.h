// Which database the station keeps its IDs and records in, as the operator names it:
//   sqlite:PATH                              a file, relative to the working directory or absolute
//   postgresql://[USER@][HOST][:PORT]/DBNAME a server; "postgres://" is read the same
// HOST may be a host name, an address ([::1] for IPv6) or a directory holding the server's socket,
// percent-encoded (postgresql://me@%2Fvar%2Frun%2Fpostgresql/stations) or given as a parameter
// (postgresql://me@/stations?host=/var/run/postgresql). The parameters host, port and user are
// accepted, and the client library's usual connection options (sslmode, sslrootcert,
// application_name, connect_timeout and the like, see kClientOptions) are passed on to it;
// percent-encoding is decoded in every part. Left out, host, port and user take libpq's defaults
// (PGHOST, PGPORT, PGUSER, the local socket).
//
// A password is never part of the URL, which shows up in shell histories, process lists and
// messages: the server's client library takes it from PGPASSWORD or ~/.pgpass.
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

struct DatabaseUrl {
    enum class Kind { kSqlite, kPostgresql };
    Kind kind = Kind::kSqlite;
    QString path;  // sqlite: the file
    // postgresql: empty where the URL leaves it to the client library's defaults
    QString user;
    QString host;
    int port = -1;
    QString database;
    // Further libpq connection options, in the order given: ("sslmode", "verify-full").
    std::vector<std::pair<QString, QString>> clientOptions;

    // The URL for messages, in the canonical form; an SQLite file by its absolute path.
    QString Display() const;
};

// The libpq connection options a URL may carry besides host, port and user. Not the password, nor
// any option that holds a secret: those stay out of URLs.
inline constexpr const char* kClientOptions[] = {
    "sslmode",
    "sslrootcert",
    "sslcert",
    "sslkey",
    "sslcrl",
    "sslcrldir",
    "sslsni",
    "sslcompression",
    "ssl_min_protocol_version",
    "ssl_max_protocol_version",
    "requirepeer",
    "gssencmode",
    "krbsrvname",
    "gsslib",
    "channel_binding",
    "application_name",
    "fallback_application_name",
    "connect_timeout",
    "keepalives",
    "keepalives_idle",
    "keepalives_interval",
    "keepalives_count",
    "tcp_user_timeout",
    "target_session_attrs",
    "options",
    "service",
    "passfile",
    "hostaddr",
    "client_encoding",
};

// The client options as Qt's PostgreSQL driver takes them: key='value' pairs separated by ';',
// values quoted and escaped as libpq reads them, so that no value can add an option of its own.
QString ClientOptionsText(const DatabaseUrl& url);

// Reads a URL of the forms above. Nothing, with the reason, when it is not one.
std::optional<DatabaseUrl> ParseDatabaseUrl(const QString& text, QString& problem);
