// The caption of the boxes the program shows on its own behalf: the executable's file name
// without directory and extension.
#pragma once

#include <QString>

QString ApplicationTitle();

// The name the configuration window's own settings go under (its remembered language): the
// program's installed name, whatever the executable is called.
inline constexpr const char* kConfigProgramName = "qv880-config";
