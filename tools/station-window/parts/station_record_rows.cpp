/*
 * Reads the newest records that pass a filter out of the station's database, together with the
 * count of all that pass. Count and list use the same filter text and the same filter bindings, so
 * the list differs from what was counted by its limit. Each row is copied into plain values that
 * no longer need the query.
 */
#include "tools/station-window/parts/station_record_rows.h"

#include <QCoreApplication>

#include "station/station_error.h"

namespace {

// The records' reasons and forwarding times came with version 3, which a station makes of an older
// database as it opens it; a window shows a database its station has opened.
constexpr int kFirstVersionShown = 3;

// Takes the first non-empty of message text, message code and differing fields; a row with none
// gets an empty reason. The numbers are column positions in the SELECT of ReadStationRecordRows,
// so the two must change together.
QString ReasonOf(const QSqlQuery& row) {
    const QString text = row.value(5).toString();
    if (!text.isEmpty()) return text;
    const QString code = row.value(4).toString();
    if (!code.isEmpty()) return code;
    const QString differing = row.value(6).toString();
    return differing.isEmpty()
               ? QString()
               : QCoreApplication::translate("StationRecordsView", "read back differently: %1")
                     .arg(differing);
}

}  // namespace

StationRecordRows ReadStationRecordRows(StationDatabase& db, const RecordFilter& filter, int limit) {
    if (db.schemaVersion() < kFirstVersionShown) {
        throw StationError(QCoreApplication::translate("StationRecordsView",
                                                       "the database %1 is of an older version; the station "
                                                       "brings it up to date as it opens it")
                               .arg(db.url().Display())
                               .toStdString());
    }
    StationRecordRows result;
    StationDatabase::Bindings bindings = FilterBindings(filter);
    result.total =
        db.Scalar("SELECT COUNT(*) FROM records" QV880_RECORD_FILTER(QV880_RECORD_TIME, "result"), bindings)
            .toLongLong();
    // Added only after the count has run, since that statement has no :limit placeholder.
    bindings.emplace_back(":limit", limit);
    QSqlQuery rows = db.Run(
        "SELECT finished_at, port, local_id, result, message_code, message_text, differing FROM "
        "records" QV880_RECORD_FILTER(QV880_RECORD_TIME,
                                      "result") " ORDER BY record_id DESC LIMIT CAST(:limit AS INTEGER)",
        bindings);
    while (rows.next()) {
        StationRecordRow row;
        row.finishedAt = QDateTime::fromString(rows.value(0).toString(), Qt::ISODateWithMs).toUTC();
        row.port = rows.value(1).toString();
        // A NULL stays an empty optional; toLongLong would turn it into 0, which looks like an ID.
        if (!rows.value(2).isNull()) row.localId = rows.value(2).toLongLong();
        row.result = rows.value(3).toString();
        row.reason = ReasonOf(rows);
        result.rows.push_back(std::move(row));
    }
    return result;
}
