#include "tools/cli/cli_options.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

#include "job/echo_text.h"
#include "protocol/number_text.h"
#include "protocol/unsigned_field.h"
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
            // so only a plain number is taken. The exchange checks the range against the band.
            if (!IsPlainDecimal(value)) {
                problem = option + " " + Quoted(value) +
                          " is not a plain decimal number (digits with at most one \".\", e.g. 434.5)";
                return false;
            }
            // The blanks are not part of the number; the window's five-character limit is on the number.
            choice.SetFrequency(TrimmedBlanks(value));
            return true;
        case FieldKind::kAddress: {
            // Read as the window reads its field, with the window's prompt when refused; values past
            // 32 bits read as the largest, so the range check then names the field.
            const auto number = ParseUnsignedField(value);
            if (!number) {
                problem = option + " " + Quoted(value) + ": " + kUnsignedFieldPrompt;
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
    if (isSet("help")) {
        options.command = Command::kHelp;
        return options;
    }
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
    if (name == QLatin1String(kHelpCommand)) {
        options.command = Command::kHelp;
        return options;
    }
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
    options.defaultDatabase = !isSet("db");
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
            if (options.summary && (options.csv || options.ids)) {
                problem = std::string("--summary prints a table, or one JSON object with --json; not ") +
                          (options.csv ? "--csv" : "--ids");
                return std::nullopt;
            }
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

    if (isSet("from-ini")) {
        const std::string file = parser.value("from-ini").toStdString();
        if (!QFileInfo(QString::fromStdString(file)).isFile()) {
            problem = "--from-ini: cannot read " + Quoted(file);
            return std::nullopt;
        }
        if (!options.choice.LoadFromFile(file, problem)) return std::nullopt;
    }
    for (const CliOption& o : CliOptionTable()) {
        if (!o.field || !parser.isSet(QString::fromStdString(o.name))) continue;
        const std::string value = parser.value(QString::fromStdString(o.name)).toStdString();
        if (!ApplyParameter(options.choice, *o.field, value, problem)) return std::nullopt;
    }
    return options;
}
