// What a station asks of the operating system beyond Qt: one file per system, chosen in CMake.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// Makes `process`, once started, the leader of a process group of its own, so that a signal for
// the station's terminal (Ctrl-C) never reaches it and the whole group can be ended at once.
void StartInOwnProcessGroup(QProcess& process);
// Ends `process` and everything it started in its group, at once.
void KillProcessGroup(QProcess& process);

// Whether the process `pid` of this host still runs. Where that cannot be told, it is taken to run.
bool ProcessIsAlive(qint64 pid);

// Whether the operator is looking: a bell only where a terminal rings it, never in a log file.
bool StandardOutputIsTerminal();
// The width of the terminal on standard output, in columns; 0 when it cannot be told.
int TerminalColumns();

// Tells one file at a path from another made there later: a device node or link removed and made
// again between two looks at its folder (a module unplugged and plugged in quickly) is new. Empty
// when there is nothing at the path.
QString PathIdentity(const QString& path);

// The serial number of the USB adapter behind `device` (symlinks resolved); empty when unknown, as
// for a pseudo-terminal or an adapter without one. Cheap enough to ask for every module. `sysRoot`:
// where the kernel's device tree is mounted, for tests.
QString AdapterSerialNumber(const QString& device, const QString& sysRoot = QStringLiteral("/sys"));

// The entries of `folder` that match one of `globs` but whose names are not UTF-8, as paths in
// the system's bytes. Qt's listing leaves such names out, and cannot open them. Empty where the
// system's names are always text.
std::vector<std::string> UndecodableMatches(const QString& folder, const QStringList& globs);
