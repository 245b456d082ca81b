// --help and --version of a window program, answered before Qt starts: neither needs a window
// system, so both work on a machine without a display and in a script.
#pragma once

#include <optional>

// Prints `helpText` for --help or -h, or "PROGRAM VERSION" for --version or -v, whichever comes
// first before "--", and gives the exit status 0; nothing when neither is asked.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const char* program, const char* helpText);
