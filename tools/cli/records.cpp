/*
 * Lists a station database or repairs it, and turns the outcome into an exit status. PrintRecords
 * chooses a printer by table and format; the two printers defined here write each row from inside
 * a database callback, so they collect nothing. SpendUnaccountedIds first makes sure that a run is
 * dead, then has the allocator spend its leased IDs. Both refuse a SQLite path that is not a file
 * before they open anything, and both turn a StationError into a message and kExitDatabase. Data
 * goes to `out` and diagnostics to `errors`, so the output can be piped.
 */
#include "tools/cli/records.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>

#include "job/echo_text.h"
#include "production/station_system.h"
#include "station/id_allocator.h"
#include "station/record_export.h"
#include "station/record_summary.h"
#include "station/station_database.h"
#include "station/station_registry.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/failure_reason.h"
#include "tools/cli/json_output.h"
#include "tools/cli/summary_table.h"

namespace {

// A default QJsonValue is JSON null, so a reader can tell a missing text from a value.
QJsonValue TextOrNull(const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

// finished_at, station, port, local_id, result, reason, message_code.
void PrintFailures(StationDatabase& db, const RecordsRequest& request, std::ostream& out) {
    const bool json = request.format == RecordsFormat::kJsonLines;
    if (!json)
        WriteCsvLine(out, {"finished_at", "station", "port", "local_id", "result", "reason", "message_code"});
    // The English reason is worked out afresh for each row from the stored result, differing
    // fields, message and received text; the table does not read it as a finished sentence.
    ForEachFailedRecord(db, request.filter, [&](const FailedRecord& r) {
        const QString reason = QString::fromStdString(
            FailureReason({r.result, r.differing, r.messageCode, r.messageText, r.received}));
        const QString at = ShownTime(r.finishedAt, request.times);
        // A record without an ID still passes a null cell, so the columns after it keep their
        // places.
        const QVariant id = r.localId ? QVariant(*r.localId) : QVariant();
        if (!json) {
            WriteCsvLine(out, {at, r.station, r.port, id, r.result, reason, r.messageCode});
            return;
        }
        PrintJsonLine({{"finished_at", at},
                       {"station", r.station},
                       {"port", r.port},
                       {"local_id", r.localId ? QJsonValue(*r.localId) : QJsonValue()},
                       {"result", r.result},
                       {"reason", reason},
                       {"message_code", TextOrNull(r.messageCode)}},
                      out);
    });
}

// local_id, reason (the stored word), why (English), station, spent_at, port.
void PrintBurntIds(StationDatabase& db, const RecordsRequest& request, std::ostream& out) {
    const bool json = request.format == RecordsFormat::kJsonLines;
    if (!json) WriteCsvLine(out, {"local_id", "reason", "why", "station", "spent_at", "port"});
    ForEachBurntId(db, request.filter, [&](const BurntId& id) {
        // The last member, which PrintFailures fills with the received text, is left empty: no
        // such text is taken from a BurntId.
        const QString why = QString::fromStdString(
            FailureReason({id.reason, id.differing, id.messageCode, id.messageText, {}}));
        const QString at = ShownTime(id.spentAt, request.times);
        if (!json) {
            WriteCsvLine(out, {id.localId, id.reason, why, id.station, at, id.port});
            return;
        }
        PrintJsonLine({{"local_id", id.localId},
                       {"reason", TextOrNull(id.reason)},
                       {"why", why},
                       {"station", id.station},
                       {"spent_at", TextOrNull(at)},
                       {"port", TextOrNull(id.port)}},
                      out);
    });
}

// A name that matches nothing prints an empty table, which reads like a quiet shift.
void NoteUnknownStation(StationDatabase& db, const QString& station, std::ostream& errors) {
    // Without --station there is no name to check, and the extra query is saved.
    if (station.isEmpty()) return;
    const QStringList names = StationNames(db);
    // The comparison is exact and case-sensitive, so "line1" gets the note when only "Line1" is
    // known.
    if (names.contains(station)) return;
    std::string known;
    for (const QString& name : names)
        known += (known.empty() ? "" : ", ") + Printable(name.toStdString(), kEchoCharacters);
    errors << "qv880: note: no station named " << Quoted(station.toStdString())
           << " has a record or an ID here"
           << (names.isEmpty() ? std::string(" (the database is empty)") : "; stations: " + known)
           << std::endl;
}

}  // namespace

int PrintRecords(const DatabaseUrl& url, const RecordsRequest& request, std::ostream& out,
                 std::ostream& errors) {
    // Reading must not leave an empty database behind a mistyped path.
    if (url.kind == DatabaseUrl::Kind::kSqlite && !QFileInfo(url.path).isFile()) {
        errors << "qv880: there is no station database at " << url.path.toStdString() << std::endl;
        return kExitDatabase;
    }
    try {
        StationDatabase db(url, QString(), StationDatabase::Access::kReadOnly);
        const bool json = request.format == RecordsFormat::kJsonLines;
        const auto printLine = [&out](const QJsonObject& object) { PrintJsonLine(object, out); };
        switch (request.table) {
            case RecordsTable::kIds: {
                // A run of this host is dead the moment its process is, whatever its heartbeat says.
                const QString here = QSysInfo::machineHostName();
                // Answers true for a run of another host, because its process cannot be looked up
                // from here. The lambda holds `here` by reference and so must not outlive this
                // case block.
                const RunLiveness alive = [&here](const QString& host, qint64 pid) {
                    return host != here || ProcessIsAlive(pid);
                };
                json ? ForEachIdObject(db, printLine, request.filter, alive, request.times)
                     : WriteIdsCsv(db, out, request.filter, alive, request.times);
                break;
            }
            case RecordsTable::kModules:
                json ? ForEachRecordObject(db, printLine, request.filter, request.times)
                     : WriteRecordsCsv(db, out, request.filter, request.times);
                break;
            case RecordsTable::kSummary: {
                // SummarizeRecords fills `total` through the pointer, so it has to run before
                // either printer reads it.
                RecordSummary total;
                const std::vector<RecordSummary> summaries = SummarizeRecords(db, request.filter, &total);
                json ? PrintJsonLine(SummaryJson(summaries, total, request.times), out)
                     : PrintSummaryTable(summaries, total, request.times, out);
                break;
            }
            case RecordsTable::kFailures:
                PrintFailures(db, request, out);
                break;
            case RecordsTable::kBurnt:
                PrintBurntIds(db, request, out);
                break;
        }
        // Comes after the table and goes to `errors`, so it neither mixes with the data nor
        // changes the status.
        NoteUnknownStation(db, request.filter.station, errors);
        // Checked before the database closes, which could change errno.
        return FinishOutput(kExitVerified, out, errors);
    } catch (const StationError& error) {
        errors << "qv880: " << error.what() << std::endl;
        return kExitDatabase;
    }
}

// The liveness check has to precede the spending: a run that still lives may yet hand out IDs of
// its lease, and those must not be marked as spent under it.
int SpendUnaccountedIds(const DatabaseUrl& url, const QString& run, std::ostream& out, std::ostream& errors) {
    if (url.kind == DatabaseUrl::Kind::kSqlite && !QFileInfo(url.path).isFile()) {
        errors << "qv880: there is no station database at " << url.path.toStdString() << std::endl;
        return kExitDatabase;
    }
    const std::string shown = Printable(run.toStdString(), kMessageCharacters);
    try {
        // Opened with the default access, not the read-only one PrintRecords asks for, because
        // spending writes to the database.
        StationDatabase db(url, QString());
        // The longest silence, in milliseconds, after which a run still counts as possibly alive:
        // the tolerated number of missed heartbeats times their interval, widened to 64 bits
        // before the multiplication.
        const qint64 silentMs = qint64(StationRegistry::kMissedHeartbeats) * StationRegistry::kHeartbeatMs;
        // A row comes back only for a run that has not recorded a stop and whose last heartbeat is
        // recent enough. The bound is UTC text with milliseconds and must have the form
        // heartbeat_at is stored in, or >= would not order by time.
        QSqlQuery live = db.Run(
            "SELECT host, pid FROM stations WHERE run_id = :run AND stopped_at IS NULL AND heartbeat_at >= "
            ":since",
            {{":run", run},
             {":since", QDateTime::currentDateTimeUtc().addMSecs(-silentMs).toString(Qt::ISODateWithMs)}});
        // A run of this host is dead the moment its process is, whatever its heartbeat says.
        const bool alive = live.next() && (live.value(0).toString() != QSysInfo::machineHostName() ||
                                           ProcessIsAlive(live.value(1).toLongLong()));
        // Releases the finished SELECT before the allocator writes over the same connection; on
        // SQLite an open one can keep a read lock.
        live.finish();
        if (alive) {
            errors << "qv880: run " << shown
                   << " still runs: its station settles its own IDs when it stops; nothing was spent"
                   << std::endl;
            return kExitUsage;
        }
        const qint64 spent = IdAllocator(db, {}).SpendUnaccounted(run);
        // A count of 0 is no error: it prints "spent 0 IDs" and takes the same successful path.
        out << "spent " << spent << (spent == 1 ? " ID" : " IDs") << " leased to run " << shown << std::endl;
        return FinishOutput(kExitVerified, out, errors);
    } catch (const StationError& error) {
        errors << "qv880: " << error.what() << std::endl;
        return kExitDatabase;
    }
}
