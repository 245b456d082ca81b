// The rows a station's window lists: the newest records a RecordFilter takes, read with the same
// constant filter statement as the exports, so the table and an export of it never disagree.
//
// Throws StationError when the database fails.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <optional>
#include <vector>

#include "station/record_filter.h"
#include "station/station_database.h"

struct StationRecordRow {
    QDateTime finishedAt;  // UTC
    QString port;
    std::optional<qint64> localId;
    QString result;  // as stored: "pass", "no-reply", ...
    QString reason;  // the message's text, or the fields that read back differently; empty for a pass

    bool operator==(const StationRecordRow& other) const {
        return finishedAt == other.finishedAt && port == other.port && localId == other.localId &&
               result == other.result && reason == other.reason;
    }
};

struct StationRecordRows {
    std::vector<StationRecordRow> rows;  // newest first, at most the limit asked for
    qint64 total = 0;                    // every record the filter takes
};
Q_DECLARE_METATYPE(StationRecordRows)

// The newest `limit` records `filter` takes, newest first, and how many it takes in all.
StationRecordRows ReadStationRecordRows(StationDatabase& db, const RecordFilter& filter, int limit);
