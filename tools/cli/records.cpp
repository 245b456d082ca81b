#include "tools/cli/records.h"

#include <QFileInfo>

#include "station/record_export.h"
#include "station/station_database.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/json_output.h"

int PrintRecords(const DatabaseUrl& url, RecordsTable table, RecordsFormat format, std::ostream& out,
                 std::ostream& errors) {
    // Reading must not leave an empty database behind a mistyped path.
    if (url.kind == DatabaseUrl::Kind::kSqlite && !QFileInfo(url.path).isFile()) {
        errors << "qv880: there is no station database at " << url.path.toStdString() << std::endl;
        return kExitDatabase;
    }
    try {
        StationDatabase db(url, QString(), StationDatabase::Access::kReadOnly);
        const auto printLine = [&out](const QJsonObject& object) { PrintJsonLine(object, out); };
        if (table == RecordsTable::kIds) {
            format == RecordsFormat::kCsv ? WriteIdsCsv(db, out) : ForEachIdObject(db, printLine);
        } else {
            format == RecordsFormat::kCsv ? WriteRecordsCsv(db, out) : ForEachRecordObject(db, printLine);
        }
        // Checked before the database closes, which could change errno.
        return FinishOutput(kExitVerified, out, errors);
    } catch (const StationError& error) {
        errors << "qv880: " << error.what() << std::endl;
        return kExitDatabase;
    }
}
