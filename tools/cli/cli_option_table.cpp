/*
 * Builds the option and command tables, each once on first use, and looks options up by name. Most
 * options are written out in MakeOptions; the module parameters are instead joined from
 * kParameterHelp and the protocol's tables, so their names and list values are not repeated here.
 * The order of entries matters beyond the help: ParseCommandLine walks the options in it, so it
 * decides which of several misplaced options is reported.
 */
#include "tools/cli/cli_option_table.h"

#include "protocol/number_text.h"
#include "protocol/parameter_fields.h"
#include "protocol/parameter_tables.h"
#include "station/record_store.h"

namespace {

// Holds just the wording of a parameter's option; its names and list values are looked up through
// `field`.
struct ParameterHelp {
    Field field;
    const char* valueName;
    const char* help;
};

// In the window's order.
constexpr ParameterHelp kParameterHelp[] = {
    {Field::kBand, "BAND", "the frequency band"},
    {Field::kFrequency, "MHz", "carrier frequency in MHz, in steps of 0.1, within the band's range"},
    {Field::kLocalId, "N", "the module's own address, 0 to 65535 (write; a station takes its --id-range)"},
    {Field::kTarget, "N", "the peer's address, 0 to 65535"},
    {Field::kRfRate, "RATE", "RF data rate"},
    {Field::kPower, "POWER", "transmit power"},
    {Field::kUartRate, "RATE", "the module's own UART rate"},
    {Field::kUartFormat, "FORMAT", "the module's own UART format"},
};

// ": 290.0-340.0 (315M), 430.0-510.0 (433M), 860.0-960.0 (915M)".
std::string BandRanges() {
    std::string ranges;
    for (const BandInfo& band : kBands) {
        // The first range is led in by ": " because the text continues the frequency help's
        // sentence; later ones follow a comma.
        ranges += (ranges.empty() ? ": " : ", ") + FormatOneDecimal(band.minMHz) + "-" +
                  FormatOneDecimal(band.maxMHz) + " (" + band.text + ")";
    }
    return ranges;
}

// The entries are filled by position, in the member order of CliOption: after the help text come
// the field, the list values, `repeatable` and `required`. An empty value name makes the option a
// flag, which the parser then lets no value follow.
std::vector<CliOption> MakeOptions() {
    std::vector<CliOption> options;
    // Its values are added after the positional ports: "read A --port B" gives A, then B.
    options.push_back({"port", "", "PORT", kForModules, "a module's port, as a PORT argument", {}, {}, true});
    options.push_back(
        {"watch",
         "",
         "PATTERN",
         kForStation,
         "device paths where modules appear, wildcards in the file name (default /dev/ttyUSB* and "
         "/dev/ttyACM*)",
         {},
         {},
         true});
    // The one entry that sets the last member, `required`; the others leave it false.
    options.push_back({"id-range",
                       "",
                       "FIRST-LAST",
                       kForStation,
                       "the local IDs to hand out, lowest first",
                       {},
                       {},
                       false,
                       true});
    options.push_back(
        {"db",
         "",
         "URL",
         kForStation | kForRecords,
         "the station database: sqlite:PATH or postgresql://USER@HOST:PORT/DBNAME (default: "
         "station.db in /var/lib/qv880 where this user may write, else in the user's data folder)",
         {},
         {},
         false});
    options.push_back({"station",
                       "",
                       "NAME",
                       kForStation | kForRecords,
                       "the name the records carry (default: the host name); records: that station's only",
                       {},
                       {},
                       false});
    options.push_back({"limit", "", "N", kForStation, "stop after N modules", {}, {}, false});
    options.push_back({"on-result",
                       "",
                       "PROGRAM",
                       kForStation,
                       "run PROGRAM (no shell) once each module's record is committed, the record as JSON on "
                       "its standard input",
                       {},
                       {},
                       false});
    for (const ParameterHelp& p : kParameterHelp) {
        // Fails to cover nothing silently: each row of kParameterHelp becomes one option, so a
        // parameter without a row has no option.
        const FieldNames& names = NamesOf(p.field);
        // The mask does more than refuse the option. Through TakesField it also tells the parser
        // that a station needs no local ID from a settings file, and to set that value to 0 before
        // judging the set.
        const ParameterField& f = ParameterFieldOf(p.field);
        // A station takes its local IDs from its range.
        const unsigned commands = p.field == Field::kLocalId ? kForWrite : kForProfile;
        std::string help = p.help;
        if (p.field == Field::kFrequency) help += BandRanges();
        // The field set here is what makes ParseCommandLine pass the value to ApplyParameter; it
        // skips options without one. A null short name becomes "", since a std::string must not be
        // built from null.
        CliOption option{
            names.name, names.shortName ? names.shortName : "", p.valueName, commands, help, p.field, {},
            false};
        // These texts describe the choices; a typed value is matched by MatchListEntry, not
        // against this list.
        for (int i = 0; i < f.size; ++i) option.values.push_back(f.compactTexts[i]);
        options.push_back(option);
    }
    // The parser loads the file before it applies the parameter options, which is why a power
    // given as an option replaces the file's. A key the file lacks is refused unless an option
    // supplies it or the command does not take that field.
    options.push_back({"from-ini",
                       "",
                       "FILE",
                       kForProfile,
                       "take the values of a settings file's RFWrite section; options given win",
                       {},
                       {},
                       false});
    // Bound to write alone, so "read --save" is refused with "read takes no --save".
    options.push_back({"save",
                       "",
                       "",
                       kForWrite,
                       "keep the acknowledged set in IDCode.ini in the working directory, as the window does",
                       {},
                       {},
                       false});
    // Refused together with --quiet, and for records with --csv.
    options.push_back(
        {"json",
         "",
         "",
         kForPorts | kForModules | kForScan | kForRecords | kForStation,
         "print JSON: one object per module, port or record, one for the port list, or, for a station, "
         "one per event as it happens (format in the README)",
         {},
         {},
         false});
    options.push_back(
        {"all",
         "",
         "",
         kForScan,
         "ask every serial port, the machine's own UARTs included (default: USB serial adapters "
         "and the ports pinned in IDCode.ini)",
         {},
         {},
         false});
    // Changes no output, as RunCli picks CSV whenever --json is absent; it still counts as a
    // choice and is refused beside --json or --summary.
    options.push_back({"csv",
                       "",
                       "",
                       kForRecords,
                       "print the records as CSV with a header line (the default)",
                       {},
                       {},
                       false});
    options.push_back({"ids",
                       "",
                       "",
                       kForRecords,
                       "print every taken ID instead, with its state, reason, station and times (IDs spent "
                       "without a record too)",
                       {},
                       {},
                       false});
    // The parser turns `ids` on as well, so --burnt alone and --ids --burnt print the same table.
    options.push_back({"burnt",
                       "",
                       "",
                       kForRecords,
                       "print only the IDs spent without a pass (as --ids does), each with why in English",
                       {},
                       {},
                       false});
    // Lists records, not IDs, so the parser refuses it beside --ids, --burnt or --summary.
    options.push_back({"failures",
                       "",
                       "",
                       kForRecords,
                       "print the failed modules only: time, station, port, ID, result and why in English",
                       {},
                       {},
                       false});
    options.push_back({"since",
                       "",
                       "TIME",
                       kForRecords,
                       "only what was done at or after TIME: today, yesterday, 06:00 (today), -8h or -30m "
                       "(that long ago), 2026-12-17 08:00 (local time), a date, or UTC with Z or an offset",
                       {},
                       {},
                       false});
    options.push_back({"until",
                       "",
                       "TIME",
                       kForRecords,
                       "only what was done before TIME, in the forms --since takes (a date, today or "
                       "yesterday: up to its end)",
                       {},
                       {},
                       false});
    options.push_back({"utc",
                       "",
                       "",
                       kForRecords,
                       "print times in UTC, as stored (default: local time with its offset)",
                       {},
                       {},
                       false});
    // Taken from kRecordResults, so a result added there is listed here without an edit.
    std::vector<std::string> results;
    for (const RecordResult result : kRecordResults) results.push_back(RecordResultWord(result));
    options.push_back({"result",
                       "",
                       "WORD",
                       kForRecords,
                       "only records with this result (several: a comma list)",
                       {},
                       results,
                       true});
    // Turns records from a listing into a change of the database: RunCli calls SpendUnaccountedIds
    // and prints no table. The key is trimmed first, and one of blanks only is refused.
    options.push_back({"spend-unaccounted",
                       "",
                       "RUN",
                       kForRecords,
                       "spend every ID still leased to the run RUN, which ended without settling them (its "
                       "journal is gone): --ids shows them as unaccounted",
                       {},
                       {},
                       false});
    options.push_back({"summary",
                       "",
                       "",
                       kForRecords,
                       "print per station the count of each result, the first and last module, modules an "
                       "hour, the median time and the IDs used and left",
                       {},
                       {},
                       false});
    options.push_back({"quiet",
                       "q",
                       "",
                       kForModules,
                       "print nothing but errors; the exit status tells the rest",
                       {},
                       {},
                       false});
    // Goes to standard error, which keeps the trace out of the results on standard output.
    options.push_back({"verbose",
                       "v",
                       "",
                       kForModules,
                       "show every byte sent and received, with times in ms, on standard error",
                       {},
                       {},
                       false});
    // Help and version carry an empty command mask and must be handled before the parser compares
    // masks; there, 0 matches no command and "write --help" would be refused.
    options.push_back({"help", "h", "", 0, "show this help and exit", {}, {}, false});
    options.push_back({"version", "", "", 0, "show the version and exit", {}, {}, false});
    return options;
}

}  // namespace

// An empty `takes` makes the parser refuse ports for that command. Help and version have no row,
// as they are recognised before the command is looked up. The table is built once and never
// changed, so the `helpCommand` pointer into it stays valid.
const std::vector<CliCommand>& CliCommandTable() {
    static const std::vector<CliCommand> commands = {
        {Command::kPorts, "ports", kForPorts, "", "list the serial ports and the COM names they go by"},
        {Command::kRead, "read", kForRead, "PORT...", "read each module's parameters and print them"},
        {Command::kWrite, "write", kForWrite, "PORT...",
         "write parameters to each module, read them back and compare"},
        {Command::kStation, "station", kForStation, "",
         "configure every module plugged in, each with the next ID of a range, and record it"},
        {Command::kScan, "scan", kForScan, "",
         "ask the USB serial adapters and pinned ports, and print the module answering on each"},
        {Command::kRecords, "records", kForRecords, "", "print every module record of a station database"},
    };
    return commands;
}

// Pointers from FindCliOption lead into this vector; they hold because it is never changed after
// the first call.
const std::vector<CliOption>& CliOptionTable() {
    static const std::vector<CliOption> options = MakeOptions();
    return options;
}

// Takes the name without dashes. The test for an empty alias keeps "" from matching the first
// option that has none, which would be --port.
const CliOption* FindCliOption(const std::string& name) {
    for (const CliOption& option : CliOptionTable()) {
        if (option.name == name || (!option.alias.empty() && option.alias == name)) return &option;
    }
    return nullptr;
}

// Length alone decides: "q" becomes "-q", "freq" becomes "--freq", though both are aliases.
std::string Dashed(const std::string& name) { return (name.size() == 1 ? "-" : "--") + name; }
