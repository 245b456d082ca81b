// qv880's usage text and --help, made from the command and option tables.
#pragma once

#include <string>

// The "Usage:" block: one synopsis per command, then the stand-alone options.
std::string UsageText();

// The whole --help: usage, commands, parameters with their accepted values, options, exit statuses.
std::string HelpText();
