// The records view's own connection to the station database, on a thread of its own: a database that
// hangs (a server stopped with its socket open) holds this thread, never the window's.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "station/database_url.h"
#include "station/record_filter.h"
#include "tools/cli/records.h"
#include "tools/station-window/parts/station_record_rows.h"

class StationDatabase;

class StationRecordsReader : public QObject {
    Q_OBJECT

public:
    explicit StationRecordsReader(const DatabaseUrl& url);
    ~StationRecordsReader() override;

    // Each answers once by a signal with the same ticket; called on the reader's thread.
    void Read(quint64 ticket, const RecordFilter& filter, int limit);
    // Writes what `qv880 records` prints for the filter, by the same code, to `path`: all of it or,
    // when anything fails, the file as it was.
    void Export(quint64 ticket, const QString& path, RecordsFormat format, const RecordFilter& filter);

signals:
    void rowsRead(quint64 ticket, const StationRecordRows& rows);
    void readFailed(quint64 ticket, const QString& problem);
    // `problem` is empty when the file was written.
    void exported(quint64 ticket, const QString& path, const QString& problem);

private:
    DatabaseUrl url_;
    // Opened on the first read, dropped after a failure so that the next read connects afresh.
    std::unique_ptr<StationDatabase> db_;
};
