/*
 * Keeps one row per run in the stations table and uses those rows to find other stations whose
 * watch patterns could match the same paths. Register writes the row, Heartbeat refreshes its time
 * and Stop marks its end; the last two only update, so a run must be registered first. Overlapping
 * narrows the rows in SQL by host, name and age, then compares patterns in memory with
 * PatternsOverlap. LastRange reads back the ID range that Register stored as text.
 */
#include "station/station_registry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

bool HasWildcard(const QString& name) {
    return name.contains(u'*') || name.contains(u'?') || name.contains(u'[');
}

// The glob's fixed text before its first wildcard, and after its last.
QString FixedStart(const QString& glob) {
    // With no wildcard indexOf gives -1, and left(-1) returns the whole text.
    static const QRegularExpression kWildcard(QStringLiteral("[*?[]"));
    return glob.left(glob.indexOf(kWildcard));
}

QString FixedEnd(const QString& glob) {
    // The closing bracket counts here because a set ends with it: "tty[AB]0" must give "0", not
    // "AB]0".
    static const QRegularExpression kWildcardEnd(QStringLiteral("[*?\\]]"));
    return glob.mid(glob.lastIndexOf(kWildcardEnd) + 1);
}

// Two texts that every match must start (or end) with agree when one is part of the other.
bool Agree(const QString& a, const QString& b, bool atStart) {
    // An empty text agrees with everything, so a glob that starts or ends with a wildcard rules
    // nothing out on that side.
    return atStart ? a.startsWith(b) || b.startsWith(a) : a.endsWith(b) || b.endsWith(a);
}

bool GlobMatches(const QString& glob, const QString& name) {
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(glob)).match(name).hasMatch();
}

// A path's folder and file name, split at the last slash.
std::pair<QString, QString> Split(const QString& path) {
    // "/dev/ttyUSB*" gives "/dev/" and "ttyUSB*". Without a slash the index is -1, so the folder
    // is empty and the name is the whole path.
    const int slash = path.lastIndexOf(u'/');
    return {path.left(slash + 1), path.mid(slash + 1)};
}

// Patterns are stored as a JSON array: a path may hold any character but a NUL.
QString PatternsText(const QStringList& patterns) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(patterns)).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON array gives an empty list, and Overlapping then leaves that station out.
QStringList PatternsOf(const QString& text) {
    QStringList patterns;
    for (const QJsonValue& value : QJsonDocument::fromJson(text.toUtf8()).array())
        patterns.append(value.toString());
    return patterns;
}

}  // namespace

bool PatternsOverlap(const QString& a, const QString& b) {
    const auto [folderA, nameA] = Split(a);
    const auto [folderB, nameB] = Split(b);
    // Folders are compared as plain text; a wildcard in one is not expanded.
    if (folderA != folderB) return false;
    if (nameA == nameB) return true;
    const bool globA = HasWildcard(nameA);
    const bool globB = HasWildcard(nameB);
    if (globA && globB) {
        // "ttyUSB*" and "ttyACM*" fail on their starts. "tty*" and "*0" pass, since "tty" agrees
        // with an empty start and "0" with an empty end.
        return Agree(FixedStart(nameA), FixedStart(nameB), true) &&
               Agree(FixedEnd(nameA), FixedEnd(nameB), false);
    }
    if (globA) return GlobMatches(nameA, nameB);
    if (globB) return GlobMatches(nameB, nameA);
    return false;
}

void StationRegistry::Register(const QString& runId, const QString& host, qint64 pid,
                               const QStringList& patterns, const IdRange& range) {
    const QString now = StationDatabase::Now();
    // The clean-up and the insert take effect together; if either statement throws, the
    // transaction is rolled back as it goes out of scope.
    StationDatabase::Transaction transaction(db_, StationDatabase::Lock::kWrites);
    // Runs that ended a day ago or more, or went silent then, are of no use to anyone; their
    // leases and IDs keep their own rows.
    db_.Run("DELETE FROM stations WHERE COALESCE(stopped_at, heartbeat_at) < :cutoff",
            {{":cutoff", QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs)}});
    // On a repeated run ID only the heartbeat moves; the start time, patterns and range keep their
    // first values.
    db_.Run(
        "INSERT INTO stations (run_id, name, host, pid, patterns, id_range, started_at, heartbeat_at) "
        "VALUES (:run_id, :name, :host, :pid, :patterns, :id_range, :now, :now) "
        "ON CONFLICT (run_id) DO UPDATE SET heartbeat_at = :now",
        {{":run_id", runId},
         {":name", db_.stationName()},
         {":host", host},
         {":pid", pid},
         {":patterns", PatternsText(patterns)},
         {":id_range", range.Text()},
         {":now", now}});
    transaction.Commit();
}

void StationRegistry::Heartbeat(const QString& runId) {
    db_.Run("UPDATE stations SET heartbeat_at = :now WHERE run_id = :run_id",
            {{":now", StationDatabase::Now()}, {":run_id", runId}});
}

// Setting stopped_at takes the run out of Overlapping at once, while LastRange can still read its
// row until a later Register deletes it.
void StationRegistry::Stop(const QString& runId) {
    const QString now = StationDatabase::Now();
    db_.Run("UPDATE stations SET heartbeat_at = :now, stopped_at = :now WHERE run_id = :run_id",
            {{":now", now}, {":run_id", runId}});
}

std::vector<RegisteredStation> StationRegistry::Overlapping(const QString& host, qint64 staleMs,
                                                            const QString& runId, const QStringList& patterns,
                                                            const std::function<bool(qint64)>& processAlive) {
    // Times are compared as text, which works because UTC ISO 8601 strings of one format sort by
    // time. With staleMs 15000 at 12:00:20.000, a heartbeat from 12:00:05.000 still counts.
    const QString cutoff = QDateTime::currentDateTimeUtc().addMSecs(-staleMs).toString(Qt::ISODateWithMs);
    QSqlQuery rows = db_.Run(
        "SELECT name, host, pid, patterns, heartbeat_at FROM stations WHERE host = :host AND run_id <> "
        ":run_id AND name <> :name "
        "AND stopped_at IS NULL AND heartbeat_at >= :cutoff ORDER BY started_at",
        {{":host", host}, {":run_id", runId}, {":name", db_.stationName()}, {":cutoff", cutoff}});
    std::vector<RegisteredStation> found;
    while (rows.next()) {
        RegisteredStation station{rows.value(0).toString(),
                                  rows.value(1).toString(),
                                  rows.value(2).toLongLong(),
                                  {},
                                  rows.value(4).toString()};
        // Its heartbeat is recent, but a process killed a moment ago is gone all the same.
        if (processAlive && !processAlive(station.pid)) continue;
        for (const QString& theirs : PatternsOf(rows.value(3).toString())) {
            for (const QString& ours : patterns) {
                // Several of our patterns can overlap the same one of theirs; the contains check
                // lists it once.
                if (PatternsOverlap(ours, theirs) && !station.patterns.contains(theirs))
                    station.patterns.append(theirs);
            }
        }
        if (!station.patterns.isEmpty()) found.push_back(station);
    }
    return found;
}

std::optional<IdRange> StationRegistry::LastRange(const QString& name) {
    // A database of version 1 has no registry.
    if (db_.schemaVersion() < 2) return std::nullopt;
    // The newest start wins, whether or not that run has stopped. A missing row gives an invalid
    // QVariant, which isNull also reports.
    const QVariant text = db_.Scalar(
        "SELECT id_range FROM stations WHERE name = :name AND id_range IS NOT NULL "
        "ORDER BY started_at DESC LIMIT 1",
        {{":name", name}});
    if (text.isNull()) return std::nullopt;
    QString problem;
    return ParseIdRange(text.toString(), problem);
}
