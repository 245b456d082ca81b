#include "tools/cli/records.h"

#include <QFileInfo>

#include "station/record_export.h"
#include "station/record_summary.h"
#include "station/station_database.h"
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
            case RecordsTable::kIds:
                json ? ForEachIdObject(db, printLine, request.filter) : WriteIdsCsv(db, out, request.filter);
                break;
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
