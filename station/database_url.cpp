/*
 * Turns the operator's database URL into a DatabaseUrl, and that back into text for messages and
 * for Qt's driver. ParseDatabaseUrl picks the form by scheme; a server URL is cut at its
 * separators first and each part is percent-decoded afterwards, so an encoded separator stays part
 * of a name. The authority is read before the query, whose parameters therefore win. Each refusal
 * puts its reason in `problem` and returns no URL.
 */
#include "station/database_url.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <iterator>

namespace {

const QString kPasswordAdvice =
    QStringLiteral("leave the password out of the URL: put it in PGPASSWORD or ~/.pgpass");

// Only %XX sequences are decoded; a '+' stays a '+'.
QString Decoded(const QString& part) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part.toUtf8()));
}

QString Encoded(const QString& part, const QByteArray& keep = {}) {
    return QString::fromLatin1(QUrl::toPercentEncoding(part, keep));
}

std::optional<int> PortNumber(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt accepts a sign, so "+5432" is turned away by its first character. Empty text already
    // fails toInt, so front() is not reached on it.
    if (!ok || port < 1 || port > 65535 || !text.front().isDigit()) return std::nullopt;
    return port;
}

bool SplitHostPort(const QString& hostPort, DatabaseUrl& url, QString& problem) {
    QString host = hostPort;
    QString port;
    if (host.startsWith(u'[')) {
        const int close = host.indexOf(u']');
        if (close < 0) {
            problem = QStringLiteral("unclosed [ in the host");
            return false;
        }
        const QString rest = host.mid(close + 1);
        // For "[::1]:5433", `close` is 4, the host is the three characters "::1" and `rest` is
        // ":5433". The brackets keep the address's own colons from being taken for the port's.
        host = host.mid(1, close - 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) {
                problem = QStringLiteral("text after the host's ]");
                return false;
            }
            port = rest.mid(1);
        }
    } else if (const int colon = host.lastIndexOf(u':'); colon >= 0) {
        port = host.mid(colon + 1);
        host = host.left(colon);
    }
    // Decoding waits until the port is split off, so a %3A in the host does not start a port.
    url.host = Decoded(host);
    // "db" leaves the port at -1 for the client library to choose, while "db:" announces a port
    // without giving one and is refused.
    if (!port.isEmpty() || hostPort.endsWith(u':')) {
        const std::optional<int> number = PortNumber(port);
        if (!number) {
            problem = QStringLiteral("the port must be a number from 1 to 65535");
            return false;
        }
        url.port = *number;
    }
    return true;
}

bool ReadParameters(const QString& query, DatabaseUrl& url, QString& problem) {
    for (const QString& pair : query.split(u'&', Qt::SkipEmptyParts)) {
        const int equals = pair.indexOf(u'=');
        // left(-1) is the whole string, so a pair without '=' is a key with an empty value. The
        // first '=' divides the pair, and later ones belong to the value.
        const QString key = Decoded(pair.left(equals));
        const QString value = equals < 0 ? QString() : Decoded(pair.mid(equals + 1));
        if (key == QLatin1String("host")) {
            // Replaces whatever host the authority gave, even with an empty value.
            url.host = value;
        } else if (key == QLatin1String("port")) {
            const std::optional<int> number = PortNumber(value);
            if (!number) {
                problem = QStringLiteral("the port must be a number from 1 to 65535");
                return false;
            }
            url.port = *number;
        } else if (key == QLatin1String("user")) {
            url.user = value;
        } else if (key == QLatin1String("password")) {
            problem = kPasswordAdvice;
            return false;
        } else if (std::any_of(std::begin(kClientOptions), std::end(kClientOptions),
                               [&](const char* option) { return key == QLatin1String(option); })) {
            // Qt's driver splits its options at ';', inside quotes too.
            if (value.contains(u';')) {
                problem = QStringLiteral("the value of \"%1\" cannot hold a ';'").arg(key);
                return false;
            }
            // Nothing is merged here: an option given twice is kept twice, in order.
            url.clientOptions.emplace_back(key, value);
        } else {
            problem = QStringLiteral(
                          "unknown parameter \"%1\" (host, port, user and libpq's connection options such "
                          "as sslmode are accepted)")
                          .arg(key);
            return false;
        }
    }
    return true;
}

std::optional<DatabaseUrl> ParsePostgresql(const QString& rest, QString& problem) {
    DatabaseUrl url;
    url.kind = DatabaseUrl::Kind::kPostgresql;
    QString body = rest;
    QString query;
    // The query goes first, so that the slashes of "?host=/var/run/postgresql" are not mistaken
    // for the start of the path.
    if (const int mark = body.indexOf(u'?'); mark >= 0) {
        query = body.mid(mark + 1);
        body = body.left(mark);
    }
    if (body.contains(u'#')) {
        problem = QStringLiteral("a URL fragment (#) means nothing here");
        return std::nullopt;
    }
    const int slash = body.indexOf(u'/');
    const QString authority = slash < 0 ? body : body.left(slash);
    const QString path = slash < 0 ? QString() : body.mid(slash + 1);

    QString hostPort = authority;
    // The last '@' ends the user, so an unencoded '@' in the user's name is kept: "a@b@db" is user
    // "a@b" on host "db".
    if (const int at = authority.lastIndexOf(u'@'); at >= 0) {
        const QString userInfo = authority.left(at);
        // Checked before decoding: a user name that really holds a colon has to spell it %3A.
        if (userInfo.contains(u':')) {
            problem = kPasswordAdvice;
            return std::nullopt;
        }
        url.user = Decoded(userInfo);
        hostPort = authority.mid(at + 1);
    }
    // This must run before ReadParameters, or the authority's host, even an empty one, would
    // overwrite the one given as a parameter.
    if (!SplitHostPort(hostPort, url, problem)) return std::nullopt;
    if (!ReadParameters(query, url, problem)) return std::nullopt;
    // Also checked before decoding, so a database name may hold a slash written as %2F.
    if (path.contains(u'/')) {
        problem = QStringLiteral("the path is the database's name alone");
        return std::nullopt;
    }
    url.database = Decoded(path);
    // Catches both a URL without any path and one that ends in the slash.
    if (url.database.isEmpty()) {
        problem = QStringLiteral("name the database: postgresql://USER@HOST:PORT/DBNAME");
        return std::nullopt;
    }
    return url;
}

}  // namespace

std::optional<DatabaseUrl> ParseDatabaseUrl(const QString& text, QString& problem) {
    // Without a colon, left(-1) and mid(0) both give the whole text; the colon > 0 tests below
    // send that to the last message.
    const int colon = text.indexOf(u':');
    const QString scheme = text.left(colon).toLower();
    const QString rest = text.mid(colon + 1);
    if (colon > 0 && scheme == QLatin1String("sqlite")) {
        if (rest.isEmpty()) {
            problem = QStringLiteral("name the file: sqlite:PATH");
            return std::nullopt;
        }
        DatabaseUrl url;
        // The path is taken literally, with no percent-decoding: sqlite:a%20b names a file
        // "a%20b". The kind is already kSqlite by default.
        url.path = rest;
        return url;
    }
    if (colon > 0 && (scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres"))) {
        if (!rest.startsWith(QLatin1String("//"))) {
            problem = QStringLiteral("write postgresql://USER@HOST:PORT/DBNAME");
            return std::nullopt;
        }
        return ParsePostgresql(rest.mid(2), problem);
    }
    problem = QStringLiteral("\"%1\" is not sqlite:PATH or postgresql://USER@HOST:PORT/DBNAME").arg(text);
    return std::nullopt;
}

QString DatabaseUrl::Display() const {
    if (kind == Kind::kSqlite) return QStringLiteral("sqlite:") + QFileInfo(path).absoluteFilePath();
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty()) text += Encoded(user) + u'@';
    // A socket directory reads better as a parameter than percent-encoded.
    const bool socketDirectory = host.startsWith(u'/');
    if (!socketDirectory) text += host.contains(u':') ? u'[' + host + u']' : Encoded(host);
    if (port > 0) text += u':' + QString::number(port);
    text += u'/' + Encoded(database);
    // '?' introduces the first parameter and '&' each later one, whether or not the host was
    // written as a parameter.
    QChar separator = u'?';
    if (socketDirectory) {
        text += QStringLiteral("?host=") + Encoded(host, "/");
        separator = u'&';
    }
    for (const auto& [key, value] : clientOptions) {
        // The key needs no encoding, as ReadParameters accepts only the plain names in
        // kClientOptions.
        text += separator + key + u'=' + Encoded(value, "/");
        separator = u'&';
    }
    return text;
}

QString ClientOptionsText(const DatabaseUrl& url) {
    QStringList pairs;
    for (const auto& [key, value] : url.clientOptions) {
        QString quoted = value;
        // Backslashes must be doubled before quotes are escaped, or the backslash added for a
        // quote would be doubled too: a'b becomes a\'b, not a\\'b.
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        pairs.append(key + QStringLiteral("='") + quoted + u'\'');
    }
    // The driver would split at a ';' inside a value as well, so this relies on ReadParameters
    // having refused such values.
    return pairs.join(u';');
}
