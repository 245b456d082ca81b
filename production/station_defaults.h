// What a station uses when it is told nothing else: where it keeps its IDs and records, and where it
// looks for modules. Every front end starts from these, so a station set up in a window and one
// started from a terminal share one database and watch the same ports.
//
// The database: one file for the whole machine where the system has a shared folder for it, so that
// two stations started from two folders never both hand out the same IDs; otherwise one per user.
#pragma once

#include <QString>
#include <QStringList>

// The machine's folder for the station database (CMake's QV880_MACHINE_DATA_DIR, /var/lib/qv880 on
// Linux); the package makes it, writable for the group that may open serial ports.
QString MachineDataFolder();
// The user's own: the application-data location ($XDG_DATA_HOME/qv880, ~/.local/share/qv880).
QString UserDataFolder();

// The folder of the default database: `machine` when it is a folder this user may write in,
// otherwise `user`.
QString DefaultDatabaseFolder(const QString& machine, const QString& user);

// The default database's absolute path, as a URL: sqlite:FOLDER/station.db.
QString DefaultDatabaseUrl();

// Before a station opens the SQLite database at `path`: makes its folder where it is missing, and
// makes a new file in the machine's folder `machine` writable for the folder's group, so that every
// operator of the machine shares it (SQLite gives its journal files the database's permissions).
// False, with the reason in `problem`, when it cannot.
bool PrepareDatabaseFolder(const QString& path, const QString& machine, QString& problem);

// Where a station looks for modules when it is given no pattern: USB serial adapters.
QStringList DefaultWatchPatterns();

// Before a station opens `database`: when it is the default SQLite file, makes its folder as
// PrepareDatabaseFolder() does; any other database is left as given. False, with the reason.
struct DatabaseUrl;
bool PrepareDefaultDatabase(const DatabaseUrl& database, QString& problem);
