/*
 * Works out where the default database lies and gets that place ready before SQLite opens it. The
 * folder is chosen anew on each call, the machine's first and then the user's, so the answer
 * follows what the disk allows at that moment. PrepareDefaultDatabase() compares a given database
 * with that default and hands only a match to PrepareDatabaseFolder().
 */
#include "production/station_defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "station/database_url.h"

// CMake sets it; a compile outside CMake (a syntax check) knows no machine folder.
#ifndef QV880_MACHINE_DATA_DIR
#define QV880_MACHINE_DATA_DIR ""
#endif

namespace {

constexpr char kFileName[] = "station.db";

}  // namespace

QString MachineDataFolder() { return QStringLiteral(QV880_MACHINE_DATA_DIR); }

QString UserDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/qv880");
}

QString DefaultDatabaseFolder(const QString& machine, const QString& user) {
    const QFileInfo shared(machine);
    // Both results are absolute, which lets PrepareDatabaseFolder() recognise the machine's folder
    // by comparing paths.
    if (!machine.isEmpty() && shared.isDir() && shared.isWritable()) return shared.absoluteFilePath();
    return QFileInfo(user).absoluteFilePath();
}

QString DefaultDatabaseUrl() {
    return QStringLiteral("sqlite:") + DefaultDatabaseFolder(MachineDataFolder(), UserDataFolder()) + u'/' +
           QLatin1String(kFileName);
}

bool PrepareDatabaseFolder(const QString& path, const QString& machine, QString& problem) {
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!QDir().mkpath(folder)) {
        problem = QStringLiteral("cannot make the folder %1 for the station database").arg(folder);
        return false;
    }
    if (file.exists() || machine.isEmpty() || folder != QFileInfo(machine).absoluteFilePath()) return true;
    // An empty file is a new database to SQLite; made here, it is the group's to write in too.
    QFile made(path);
    // NewOnly fails when the file exists, so a database made since the check above is not emptied.
    if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return true;  // another station was first
    made.close();
    // Set explicitly because the process's umask may have taken the group's write permission away
    // at creation.
    made.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                        QFile::ReadOther);
    return true;
}

QStringList DefaultWatchPatterns() { return {QStringLiteral("/dev/ttyUSB*"), QStringLiteral("/dev/ttyACM*")}; }

bool PrepareDefaultDatabase(const DatabaseUrl& database, QString& problem) {
    if (database.kind != DatabaseUrl::Kind::kSqlite) return true;
    // Drops the 7 characters of the scheme: sqlite:/data/station.db becomes /data/station.db.
    const QString defaultPath = DefaultDatabaseUrl().mid(int(qstrlen("sqlite:")));
    // Compared as absolute paths, so a relative name for the default file matches too; links are
    // not resolved.
    if (QFileInfo(database.path).absoluteFilePath() != QFileInfo(defaultPath).absoluteFilePath()) return true;
    return PrepareDatabaseFolder(defaultPath, MachineDataFolder(), problem);
}
