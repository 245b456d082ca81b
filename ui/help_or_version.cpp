/*
 * Scans the arguments left to right and skips those it does not know, so "-x -v" still prints the
 * version.
 */
#include "ui/help_or_version.h"

#include <cstdio>
#include <cstring>

#include "qv880_version.h"

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const char* program, const char* helpText) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Whatever follows "--" is not read as an option, so "-- -h" gives nullopt.
        if (std::strcmp(argument, "--") == 0) break;
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            std::fputs(helpText, stdout);
            return 0;
        }
        if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-v") == 0) {
            std::printf("%s %s\n", program, kQv880Version);
            return 0;
        }
    }
    return std::nullopt;
}
