// `qv880-station`: the production station's window. The command line chooses the language, starts
// a demonstration, or fills the set-up and starts at once (for kiosks, benches and tests).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The status of a command line the program cannot follow, as the command-line tool has it.
inline constexpr int kStationUsageStatus = 64;

// --help and --version, answered before any window system is needed; nothing when neither is
// asked (or a usage error, with its status).
std::optional<int> AnswerStationInformationRequest(int argc, char** argv);

// The value of --name, read before Qt starts: Qt on X11 takes --name as its own option (the
// window's class name) and leaves it out of the arguments it hands on.
std::optional<QString> StationNameArgument(int argc, char** argv);

// Runs the window until it closes; its exit status. `arguments` without the program's name and
// without Qt's own options; `name` as StationNameArgument() read it.
int RunStationWindow(const QStringList& arguments, const std::optional<QString>& name = std::nullopt);
