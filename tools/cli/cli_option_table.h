// Every command and option of qv880, described once. The parser, --help and the usage text are
// made from these tables, and the manual page and the completion script are checked against them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/field_names.h"

enum class Command { kHelp, kVersion, kPorts, kRead, kWrite, kStation, kScan, kRecords };

// Which commands an option belongs to.
enum CommandSet : unsigned {
    kForPorts = 1u << 0,
    kForRead = 1u << 1,
    kForWrite = 1u << 2,
    kForStation = 1u << 3,
    kForScan = 1u << 4,
    kForRecords = 1u << 5,
    kForModules = kForRead | kForWrite,
    kForProfile = kForWrite | kForStation,  // the parameters to write, bar the station's local ID
    kForAll = kForPorts | kForRead | kForWrite | kForStation | kForScan | kForRecords,
};

struct CliCommand {
    Command command;
    const char* name;
    unsigned set;         // the CommandSet bit of this command
    const char* takes;    // positional arguments in the synopsis: "PORT..." or ""
    const char* summary;  // one line for --help
};

struct CliOption {
    std::string name;            // long name without dashes: "rf-rate"
    std::string alias;           // a second name: a letter ("q") or a shorter long name ("freq"); may be ""
    std::string valueName;       // "" for a flag
    unsigned commands;           // CommandSet; 0 for options that stand alone (--help, --version)
    std::string help;            // one line, without the list values
    std::optional<Field> field;  // the parameter an option sets
    std::vector<std::string> values;  // the accepted values of a list option, compact
    bool repeatable = false;          // may be given more than once
    bool required = false;            // its commands cannot do without it
};

// `qv880 help` is --help.
inline constexpr const char* kHelpCommand = "help";

const std::vector<CliCommand>& CliCommandTable();
const std::vector<CliOption>& CliOptionTable();

// The option a name stands for (either name), or null.
const CliOption* FindCliOption(const std::string& name);

// "--rf-rate", "-q": how a name is written on the command line.
std::string Dashed(const std::string& name);
