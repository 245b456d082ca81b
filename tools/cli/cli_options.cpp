#include "tools/cli/cli_options.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "job/echo_text.h"
#include "job/job_message.h"
#include "protocol/exchange_messages.h"
#include "protocol/module_exchange.h"
#include "protocol/number_text.h"
#include "protocol/unsigned_field.h"
#include "settings/settings_file.h"
#include "tools/cli/argument_bytes.h"
#include "tools/cli/records_options.h"
#include "tools/cli/suggestion.h"

namespace {

QStringList NamesOf(const CliOption& o) {
    QStringList names{QString::fromStdString(o.name)};
    if (!o.alias.empty()) names.append(QString::fromStdString(o.alias));
    return names;
}

bool ApplyParameter(SettingsChoice& choice, Field field, const std::string& value, std::string& problem) {
    const std::string option = Dashed(FieldName(field));
    switch (ParameterFieldOf(field).kind) {
        case FieldKind::kFrequency:
            // Anything after the digits would be dropped from the frame ("434,5" goes out as 434.0),
            // so only a plain number is taken. Its range and step are checked with the whole set,
            // or against the module's band when no band is given.
            if (!IsPlainDecimal(value)) {
                problem = option + " " + Quoted(value) +
                          " is not a plain decimal number (digits with at most one \".\", e.g. 434.5)";
                return false;
            }
            // A number is the number however it is written: "0434.50" is 434.5, and goes out as the
            // window's five characters "434.5". Finer ones are refused with the whole set.
            choice.SetFrequency(WithoutNeedlessZeros(value));
            return true;
        case FieldKind::kAddress: {
            // Read as the window reads its field, refusing what it refuses; values past 32 bits read
            // as the largest, so the range check then names the field.
            const auto number = ParseUnsignedField(value);
            if (!number) {
                problem = option + " " + Quoted(value) +
                          " is not a whole number: digits 0-9 only, 0 to 65535 (e.g. 1234)";
                return false;
            }
            choice.SetAddress(field, *number);
            return true;
        }
        case FieldKind::kList:
            break;
    }
    const auto entry = MatchListEntry(field, value);
    if (!entry) {
        problem = option + " " + Quoted(value) + " is none of " + ListTextsOf(field, ListText::kCompact);
        return false;
    }
    choice.SetListEntry(field, *entry);
    return true;
}

// The settings file's values, when it can be read at all: the system's reason otherwise (a missing
// file would read as one holding the defaults). The keys it lacks go to `missing`.
bool LoadSettingsFile(const QString& file, SettingsChoice& choice, std::vector<Field>& missing,
                      std::string& problem) {
    // A FIFO would hold the tool until someone writes to it.
    const QFileInfo info(file);
    if (info.exists() && !info.isFile()) {
        problem = "--from-ini " + Quoted(ArgumentBytes(file)) + ": not a regular file";
        return false;
    }
    QFile readable(file);
    if (!readable.open(QIODevice::ReadOnly)) {
        problem = "--from-ini " + Quoted(ArgumentBytes(file)) + ": " + readable.errorString().toStdString();
        return false;
    }
    readable.close();
    return choice.LoadFromFile(QFile::encodeName(file).toStdString(), missing, problem);
}

// Whether the command takes a value for the field: a station hands out local IDs itself.
bool TakesField(const CliCommand& command, Field field) {
    const CliOption* option = FindCliOption(FieldName(field));
    return option && (option->commands & command.set);
}

// Keys the file lacks that no option gives: a value nobody chose would be sent.
bool CheckFileKeysGiven(const CliCommand& command, const SettingsChoice& choice, const QString& file,
                        const std::vector<Field>& missing, std::string& problem) {
    std::string keys;
    std::string options;
    for (const Field field : missing) {
        if (choice.IsGiven(field) || !TakesField(command, field)) continue;
        keys += (keys.empty() ? "" : ", ") + std::string(ParameterFieldOf(field).iniKey);
        options += (options.empty() ? "" : ", ") + Dashed(FieldName(field));
    }
    if (keys.empty()) return true;
    problem = "--from-ini " + Quoted(ArgumentBytes(file)) + ": its [" + kSettingsSection +
              "] section has no " + keys + " (give them there, or as " + options + ")";
    return false;
}

// The values given, judged before any port opens as the exchange judges them when it writes, in
// its words: a set that no module can take is refused once, not by every module in turn. What a
// frame cannot carry exactly is refused too, with what it would carry.
bool CheckGivenValues(const CliCommand& command, const SettingsChoice& choice, std::string& problem) {
    RFSettings given = choice.CheckableSettings();
    if (!TakesField(command, Field::kLocalId)) given.localId = 0;  // a settings file's, written by no one
    if (const char* box = CModuleExchange::RefusalOf(given)) {
        const char* code = ExchangeMessageCode(box);
        problem = ExchangeMessageInEnglish(code ? code : "", given);
        if (problem.empty()) problem = box;
        return false;
    }
    if (const auto finer = FrequencyFinerThanStep(given)) {
        problem = *finer;
        return false;
    }
    return true;
}

// Qt's complaints, in the words and quoting of the tool's own, with a suggestion for a name
// mistyped.
std::string ParserProblem(const QCommandLineParser& parser) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString name = unknown.front();
        std::vector<std::string> known;
        for (const CliOption& o : CliOptionTable()) {
            known.push_back(Dashed(o.name));
            if (!o.alias.empty()) known.push_back(Dashed(o.alias));
        }
        const std::string typed = Dashed(name.toStdString());
        return "unknown option " + Quoted(Dashed(ArgumentBytes(name))) + DidYouMean(typed, known);
    }
    // "Missing value after '--freq'.", "Unexpected value after '--json'."
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    const QString text = parser.errorText();
    if (const QRegularExpressionMatch match = missing.match(text); match.hasMatch()) {
        return Printable(ArgumentBytes(match.captured(1))) + " needs a value";
    }
    if (const QRegularExpressionMatch match = unexpected.match(text); match.hasMatch()) {
        return Printable(ArgumentBytes(match.captured(1))) + " takes no value";
    }
    return Printable(text.toStdString(), 2 * kEchoCharacters);
}

}  // namespace

std::optional<CliOptions> ParseCommandLine(const QStringList& arguments, std::string& problem) {
    QCommandLineParser parser;
    for (const CliOption& o : CliOptionTable()) {
        parser.addOption(QCommandLineOption(NamesOf(o), QString::fromStdString(o.help),
                                            QString::fromStdString(o.valueName)));
    }
    auto isSet = [&](const char* name) { return parser.isSet(QString::fromLatin1(name)); };

    QStringList withProgram = arguments;
    withProgram.prepend("qv880");
    if (!parser.parse(withProgram)) {
        problem = ParserProblem(parser);
        return std::nullopt;
    }

    CliOptions options;
    QStringList positional = parser.positionalArguments();
    // "qv880 write --help" and "qv880 help write": that command's help alone.
    const auto helpFor = [&options](const QStringList& words) {
        options.command = Command::kHelp;
        for (const CliCommand& c : CliCommandTable()) {
            if (!words.isEmpty() && words.front() == QLatin1String(c.name)) options.helpCommand = &c;
        }
        return options;
    };
    if (isSet("help")) return helpFor(positional);
    if (isSet("version")) {
        options.command = Command::kVersion;
        return options;
    }
    if (positional.isEmpty()) {
        problem = "no command given";
        return std::nullopt;
    }
    const QString name = positional.takeFirst();
    // "qv880 help", as many tools take it.
    if (name == QLatin1String(kHelpCommand)) return helpFor(positional);
    const CliCommand* command = nullptr;
    std::vector<std::string> commandNames{kHelpCommand};
    for (const CliCommand& c : CliCommandTable()) {
        if (name == QLatin1String(c.name)) command = &c;
        commandNames.push_back(c.name);
    }
    if (!command) {
        problem =
            "unknown command " + Quoted(ArgumentBytes(name)) + DidYouMean(name.toStdString(), commandNames);
        return std::nullopt;
    }
    options.command = command->command;

    for (const CliOption& o : CliOptionTable()) {
        const QString optionName = QString::fromStdString(o.name);
        if (!parser.isSet(optionName)) continue;
        if (!(o.commands & command->set)) {
            problem = std::string(command->name) + " takes no " + Dashed(o.name);
            return std::nullopt;
        }
        if (!o.repeatable && !o.valueName.empty() && parser.values(optionName).size() > 1) {
            problem = Dashed(o.name) + " given more than once";
            return std::nullopt;
        }
    }
    if (!*command->takes && !positional.isEmpty()) {
        problem = std::string(command->name) + " takes no ports";
        return std::nullopt;
    }
    for (const QString& p : positional + parser.values("port")) options.ports.push_back(ArgumentBytes(p));
    options.json = isSet("json");
    options.save = isSet("save");
    options.quiet = isSet("quiet");
    options.verbose = isSet("verbose");
    if (options.quiet && (options.json || options.verbose)) {
        problem =
            std::string("--quiet and ") + (options.json ? "--json" : "--verbose") + " exclude each other";
        return std::nullopt;
    }
    options.csv = isSet("csv");
    options.ids = isSet("ids");
    options.allPorts = isSet("all");
    switch (options.command) {
        case Command::kPorts:
        case Command::kScan:
            return options;
        case Command::kRecords: {
            if (options.csv && options.json) {
                problem = "records takes --csv or --json, not both";
                return std::nullopt;
            }
            options.summary = isSet("summary");
            options.failures = isSet("failures");
            options.burnt = isSet("burnt");
            options.utc = isSet("utc");
            if (isSet("spend-unaccounted")) {
                options.spendRun = parser.value("spend-unaccounted").trimmed();
                if (options.spendRun.isEmpty() || options.summary || options.ids || options.csv ||
                    options.json || options.failures || options.burnt || options.utc) {
                    problem =
                        "--spend-unaccounted takes a run's key, as --ids shows it, and no other records "
                        "option "
                        "but --db";
                    return std::nullopt;
                }
            }
            if (options.summary && (options.csv || options.ids || options.failures || options.burnt)) {
                problem = std::string("--summary prints a table, or one JSON object with --json; not ") +
                          (options.csv        ? "--csv"
                           : options.ids      ? "--ids"
                           : options.failures ? "--failures"
                                              : "--burnt");
                return std::nullopt;
            }
            // The failed modules are records; the IDs spent without a pass are IDs.
            if (options.failures && (options.ids || options.burnt)) {
                problem = std::string(
                              "--failures lists failed modules' records; for IDs spent without a pass, "
                              "--ids --burnt (not --failures with ") +
                          (options.ids ? "--ids)" : "--burnt)");
                return std::nullopt;
            }
            if (options.burnt) options.ids = true;
            const auto filter = ReadRecordsFilter(parser, problem);
            if (!filter) return std::nullopt;
            options.filter = *filter;
            const auto database = ReadDatabaseOption(parser, problem);
            if (!database) return std::nullopt;
            options.station.database = *database;
            return options;
        }
        case Command::kStation: {
            const auto station = ReadStationOptions(parser, problem);
            if (!station) return std::nullopt;
            options.station = *station;
            break;
        }
        default:
            if (options.ports.empty()) {
                problem = "no port given";
                return std::nullopt;
            }
            if (options.command != Command::kWrite) return options;
    }

    std::vector<Field> missing;
    if (isSet("from-ini") && !LoadSettingsFile(parser.value("from-ini"), options.choice, missing, problem))
        return std::nullopt;
    for (const CliOption& o : CliOptionTable()) {
        if (!o.field || !parser.isSet(QString::fromStdString(o.name))) continue;
        const std::string value = parser.value(QString::fromStdString(o.name)).toStdString();
        if (!ApplyParameter(options.choice, *o.field, value, problem)) return std::nullopt;
    }
    if (!CheckFileKeysGiven(*command, options.choice, parser.value("from-ini"), missing, problem))
        return std::nullopt;
    if (!CheckGivenValues(*command, options.choice, problem)) return std::nullopt;
    return options;
}
