// Which records and IDs an export or a summary takes: one station's, those of a time span, those
// with certain results. The statements that apply it are constant text; the filter's values reach
// the database as bound parameters only.
#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "station/record_store.h"
#include "station/station_database.h"

struct RecordFilter {
    QString station;                    // empty: every station
    QDateTime since;                    // invalid: from the first; otherwise from this moment on
    QDateTime until;                    // invalid: to the last; otherwise before this moment
    std::vector<RecordResult> results;  // empty: every result
};

// The WHERE clause of a statement over `records` or `ids`, with the column that holds the row's
// time and the one that holds its result. Times are stored as UTC ISO 8601 text of one width,
// which sorts as the moments do, so they are compared as text. A result filter binds every one of
// its six places, the words not chosen repeated; no filter binds them NULL.
#define QV880_RECORD_FILTER(timeColumn, resultColumn)                             \
    " WHERE (CAST(:station AS TEXT) IS NULL OR station = CAST(:station AS TEXT))" \
    " AND (CAST(:since AS TEXT) IS NULL OR " timeColumn                           \
    " >= CAST(:since AS TEXT))"                                                   \
    " AND (CAST(:until AS TEXT) IS NULL OR " timeColumn                           \
    " < CAST(:until AS TEXT))"                                                    \
    " AND (CAST(:r0 AS TEXT) IS NULL OR " resultColumn                            \
    " IN (CAST(:r0 AS TEXT), CAST(:r1 AS TEXT), "                                 \
    "CAST(:r2 AS TEXT), CAST(:r3 AS TEXT), CAST(:r4 AS TEXT), CAST(:r5 AS TEXT)))"

// The moment a record is chosen by: when it reached this database (a station forwards its records
// from its journal, perhaps long after the module ended), so that exports of consecutive time
// windows never miss a record nor take one twice. A record stored directly, or before version 3,
// reached it as its module finished.
#define QV880_RECORD_TIME "COALESCE(forwarded_at, finished_at)"

// The values for QV880_RECORD_FILTER.
StationDatabase::Bindings FilterBindings(const RecordFilter& filter);

// A moment as the database stores it: UTC, ISO 8601 with milliseconds.
QString StoredTime(const QDateTime& time);
