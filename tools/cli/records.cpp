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
#include "tools/cli/json_output.h"
#include "tools/cli/summary_table.h"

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
                const RunLiveness alive = [&here](const QString& host, qint64 pid) {
                    return host != here || ProcessIsAlive(pid);
                };
                json ? ForEachIdObject(db, printLine, request.filter, alive)
                     : WriteIdsCsv(db, out, request.filter, alive);
                break;
            }
            case RecordsTable::kModules:
                json ? ForEachRecordObject(db, printLine, request.filter)
                     : WriteRecordsCsv(db, out, request.filter);
                break;
            case RecordsTable::kSummary: {
                const std::vector<RecordSummary> summaries = SummarizeRecords(db, request.filter);
                json ? PrintJsonLine(SummaryJson(summaries), out) : PrintSummaryTable(summaries, out);
                break;
            }
        }
        // Checked before the database closes, which could change errno.
        return FinishOutput(kExitVerified, out, errors);
    } catch (const StationError& error) {
        errors << "qv880: " << error.what() << std::endl;
        return kExitDatabase;
    }
}

int SpendUnaccountedIds(const DatabaseUrl& url, const QString& run, std::ostream& out, std::ostream& errors) {
    if (url.kind == DatabaseUrl::Kind::kSqlite && !QFileInfo(url.path).isFile()) {
        errors << "qv880: there is no station database at " << url.path.toStdString() << std::endl;
        return kExitDatabase;
    }
    const std::string shown = Printable(run.toStdString(), kMessageCharacters);
    try {
        StationDatabase db(url, QString());
        const qint64 silentMs = qint64(StationRegistry::kMissedHeartbeats) * StationRegistry::kHeartbeatMs;
        QSqlQuery live = db.Run(
            "SELECT host, pid FROM stations WHERE run_id = :run AND stopped_at IS NULL AND heartbeat_at >= "
            ":since",
            {{":run", run},
             {":since", QDateTime::currentDateTimeUtc().addMSecs(-silentMs).toString(Qt::ISODateWithMs)}});
        // A run of this host is dead the moment its process is, whatever its heartbeat says.
        const bool alive = live.next() && (live.value(0).toString() != QSysInfo::machineHostName() ||
                                           ProcessIsAlive(live.value(1).toLongLong()));
        live.finish();
        if (alive) {
            errors << "qv880: run " << shown
                   << " still runs: its station settles its own IDs when it stops; nothing was spent"
                   << std::endl;
            return kExitUsage;
        }
        const qint64 spent = IdAllocator(db, {}).SpendUnaccounted(run);
        out << "spent " << spent << (spent == 1 ? " ID" : " IDs") << " leased to run " << shown << std::endl;
        return FinishOutput(kExitVerified, out, errors);
    } catch (const StationError& error) {
        errors << "qv880: " << error.what() << std::endl;
        return kExitDatabase;
    }
}
