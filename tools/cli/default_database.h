// Where stations keep their IDs and records when no --db is given: one file for the whole machine
// where the system has a shared folder for it, so that two stations started from two folders
// never both hand out the same IDs; otherwise one file per user.
#pragma once

#include <QString>
#include <ostream>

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

// Before a station opens the default database at `path`: makes its folder where it is missing,
// and makes a new file in the machine's folder `machine` writable for the folder's group, so that
// every operator of the machine shares it (SQLite gives its journal files the database's
// permissions). False, with a message on `errors`, when it cannot.
bool PrepareDefaultDatabase(const QString& path, const QString& machine, std::ostream& errors);
