// The caption of the boxes the program shows on its own behalf: the executable's file name
// without directory and extension.
#pragma once

#include <QString>

QString ApplicationTitle();
