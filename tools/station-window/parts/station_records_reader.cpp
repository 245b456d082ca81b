#include "tools/station-window/parts/station_records_reader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <sstream>

#include "station/station_database.h"
#include "station/station_error.h"
#include "tools/cli/exit_status.h"

namespace {

// A window's reads give up sooner than a station's writes: the table can wait for the next refresh.
constexpr ConnectionLimits kReadLimits{1000, 3000, 1000};

QString NoDatabaseYet(const DatabaseUrl& url) {
    return QCoreApplication::translate("StationRecordsView", "there is no station database at %1 yet")
        .arg(url.Display());
}

}  // namespace

StationRecordsReader::StationRecordsReader(const DatabaseUrl& url) : url_(url) {}

StationRecordsReader::~StationRecordsReader() = default;

void StationRecordsReader::Read(quint64 ticket, const RecordFilter& filter, int limit) {
    // Reading must not leave an empty database behind: the station makes the file as it starts.
    if (url_.kind == DatabaseUrl::Kind::kSqlite && !QFileInfo(url_.path).isFile()) {
        emit readFailed(ticket, NoDatabaseYet(url_));
        return;
    }
    try {
        if (!db_)
            db_ = std::make_unique<StationDatabase>(url_, QString(), StationDatabase::Access::kReadOnly,
                                                    kReadLimits);
        emit rowsRead(ticket, ReadStationRecordRows(*db_, filter, limit));
    } catch (const StationError& error) {
        db_.reset();
        emit readFailed(ticket, QString::fromStdString(error.what()));
    }
}

void StationRecordsReader::Export(quint64 ticket, const QString& path, RecordsFormat format,
                                  const RecordFilter& filter) {
    std::ostringstream text;
    std::ostringstream errors;
    if (PrintRecords(url_, RecordsRequest{RecordsTable::kModules, format, filter}, text, errors) !=
        kExitVerified) {
        // The command line's words, without the program's name it puts before them.
        QString problem = QString::fromStdString(errors.str()).trimmed();
        problem.remove(QRegularExpression(QStringLiteral("^qv880: ")));
        emit exported(ticket, path, problem);
        return;
    }
    QSaveFile file(path);
    const std::string bytes = text.str();
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit()) {
        emit exported(ticket, path, file.errorString());
        return;
    }
    emit exported(ticket, path, QString());
}
