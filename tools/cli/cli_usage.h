// qv880's usage text and --help, made from the command and option tables.
#pragma once

#include <string>

#include "tools/cli/cli_option_table.h"

// The "Usage:" block: one synopsis per command, then the stand-alone options.
std::string UsageText();

// The whole --help: usage, commands, parameters with their accepted values, options, exit statuses.
std::string HelpText();

// `qv880 COMMAND --help`: that command's synopsis and what it does, and only the parameters and
// options it takes.
std::string CommandHelpText(const CliCommand& command);
