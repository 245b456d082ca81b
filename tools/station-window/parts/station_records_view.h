// This station's records, as the shared database has them: a table of the newest, filtered by result
// and time, exported as `qv880 records` exports them. It reads on a thread of its own through a
// connection of its own, so a database that does not answer leaves the window responsive; the view
// then says so in its status line, never in a box.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "station/database_url.h"
#include "station/record_filter.h"
#include "tools/station-window/parts/station_record_rows.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QThread;
class StationRecordsModel;
class StationRecordsReader;

class StationRecordsView : public QWidget {
    Q_OBJECT

public:
    enum class Format { kCsv, kJsonLines };
    enum class Results { kAll, kPassed, kFailed, kSkipped };
    enum class TimeSpan { kLastHour, kToday, kAll };
    Q_ENUM(Format)
    Q_ENUM(Results)
    Q_ENUM(TimeSpan)

    // The table lists at most this many of the newest records; the status line says how many the
    // filter takes in all.
    static constexpr int kRowLimit = 1000;

    explicit StationRecordsView(QWidget* parent = nullptr);
    ~StationRecordsView() override;

    // Shows `station`'s records (empty: the host name's, as the station names itself) in the database
    // at `url`, read through a connection of the view's own.
    void Open(const DatabaseUrl& url, const QString& station);
    // Reads the records again: at once when the last read is a second old, otherwise a second after
    // it; calls in between make one read. The table takes in new rows without being rebuilt.
    void Refresh();
    // Writes what the table's filter takes, as `qv880 records` writes it for the same filter;
    // exportFinished() tells how it went.
    void ExportTo(const QString& path, Format format);

    void SetResults(Results results);
    void SetTimeSpan(TimeSpan span);
    // What the table shows and an export writes, with its time span as of now.
    RecordFilter CurrentFilter() const;

    QString statusText() const;
    const std::vector<StationRecordRow>& rows() const;

signals:
    // The rows of a read are in the table.
    void rowsShown();
    void exportFinished(bool written, const QString& message);

private:
    void ReleaseReader();
    void StartRead();
    void ReadWhenDue();
    void ShowRows(quint64 ticket, const StationRecordRows& rows);
    void ShowReadFailure(quint64 ticket, const QString& problem);
    void ShowExport(quint64 ticket, const QString& path, const QString& problem);
    void CheckPatience();
    void ChooseExportFile();
    void SetStatus(const QString& text);

    QComboBox* resultChoice_ = nullptr;
    QComboBox* timeChoice_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QLabel* status_ = nullptr;
    QTableView* table_ = nullptr;
    StationRecordsModel* model_ = nullptr;

    DatabaseUrl url_;
    QString station_;
    QThread* thread_ = nullptr;
    StationRecordsReader* reader_ = nullptr;

    quint64 readTicket_ = 0;
    quint64 exportTicket_ = 0;
    bool reading_ = false;
    bool readPending_ = false;
    QElapsedTimer lastRead_;  // since the last read was sent
    QTimer throttle_;         // the next read, a second after the last
    QTimer patience_;         // while a read is out: is the database still answering?
};
