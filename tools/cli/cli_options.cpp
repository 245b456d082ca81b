#include "tools/cli/cli_options.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "protocol/unsigned_field.h"

namespace {

// The write options that name a parameter, by field.
struct ParameterOption {
    Field field;
    const char* valueName;
};
constexpr ParameterOption kParameterOptions[] = {
    {Field::kBand, "band"},     {Field::kFrequency, "MHz"},     {Field::kLocalId, "N"},
    {Field::kTarget, "N"},      {Field::kRfRate, "rate"},       {Field::kPower, "power"},
    {Field::kUartRate, "rate"}, {Field::kUartFormat, "format"},
};

bool ApplyParameter(SettingsChoice& choice, Field field, const std::string& value, std::string& problem) {
    const std::string option = std::string("--") + FieldName(field);
    if (field == Field::kFrequency) {
        choice.SetFrequency(value);  // checked against the band by the exchange, as typed
        return true;
    }
    if (field == Field::kLocalId || field == Field::kTarget) {
        // Read as the window reads its field, with the window's prompt when refused; values past
        // 32 bits read as the largest, so the range check then names the field.
        const auto number = ParseUnsignedField(value);
        if (!number) {
            problem = option + " \"" + value + "\": " + kUnsignedFieldPrompt;
            return false;
        }
        field == Field::kLocalId ? choice.SetLocalId(*number) : choice.SetTarget(*number);
        return true;
    }
    const auto entry = MatchListEntry(field, value);
    if (!entry) {
        problem = option + " \"" + value + "\" is none of " + ListTextsOf(field) + " (or their index from 0)";
        return false;
    }
    choice.SetListEntry(field, *entry);
    return true;
}

}  // namespace

std::string UsageText() {
    return "Usage:\n"
           "  qv880 ports\n"
           "  qv880 read PORT... [--port PORT]... [--json]\n"
           "  qv880 write PORT... [--port PORT]... [--band B] [--freq MHz] [--id N] [--target N]\n"
           "              [--rf-rate R] [--power P] [--uart-rate R] [--uart-format F]\n"
           "              [--from-ini FILE] [--save] [--json]\n"
           "\n"
           "PORT is a device path (/dev/ttyUSB0) or a COM name (COM1, mapped as the window maps it).\n"
           "List values are named by their text, blanks and case not counting (\"10kbps\", \"8N1\"),\n"
           "or by their index from 0. Parameters not given keep the module's current values.\n"
           "--from-ini takes the values of a settings file's RFWrite section; options given win.\n"
           "--save keeps the acknowledged set in IDCode.ini in the working directory.\n"
           "\n"
           "Exit status: 0 written and verified, 2 no reply in time, 3 read back differs,\n"
           "4 bad response, 5 port error, 6 written and verified but --save could not keep the set,\n"
           "64 usage; with several ports the worst, 6 counting below every module result.\n";
}

std::optional<CliOptions> ParseCommandLine(const QStringList& arguments, std::string& problem) {
    QCommandLineParser parser;
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption port("port", "A module's port.", "PORT");
    const QCommandLineOption json("json", "One JSON object per module.");
    const QCommandLineOption save("save", "Keep the acknowledged set in IDCode.ini.");
    const QCommandLineOption fromIni("from-ini", "Values from a settings file.", "FILE");
    parser.addOptions({help, port, json, save, fromIni});
    for (const ParameterOption& p : kParameterOptions) {
        parser.addOption(QCommandLineOption(FieldName(p.field), "", p.valueName));
    }

    QStringList withProgram = arguments;
    withProgram.prepend("qv880");
    if (!parser.parse(withProgram)) {
        problem = parser.errorText().toStdString();
        return std::nullopt;
    }

    CliOptions options;
    QStringList positional = parser.positionalArguments();
    if (parser.isSet(help) || positional.isEmpty()) {
        if (!parser.isSet(help)) {
            problem = "no command given";
            return std::nullopt;
        }
        options.command = Command::kHelp;
        return options;
    }
    const QString command = positional.takeFirst();
    if (command == "ports") {
        options.command = Command::kPorts;
    } else if (command == "read") {
        options.command = Command::kRead;
    } else if (command == "write") {
        options.command = Command::kWrite;
    } else {
        problem = "unknown command \"" + command.toStdString() + "\"";
        return std::nullopt;
    }

    for (const QString& p : positional + parser.values(port)) options.ports.push_back(p.toStdString());
    options.json = parser.isSet(json);
    options.save = parser.isSet(save);

    const bool writes = options.command == Command::kWrite;
    bool parameterGiven = parser.isSet(fromIni) || options.save;
    for (const ParameterOption& p : kParameterOptions) parameterGiven |= parser.isSet(FieldName(p.field));

    if (options.command == Command::kPorts) {
        if (!options.ports.empty() || parameterGiven || options.json) {
            problem = "ports takes no ports or options";
            return std::nullopt;
        }
        return options;
    }
    if (options.ports.empty()) {
        problem = "no port given";
        return std::nullopt;
    }
    if (!writes && parameterGiven) {
        problem = "read takes no parameters, --from-ini or --save";
        return std::nullopt;
    }
    if (!writes) return options;

    if (parser.isSet(fromIni)) {
        const std::string file = parser.value(fromIni).toStdString();
        if (!QFileInfo(QString::fromStdString(file)).isFile()) {
            problem = "--from-ini: cannot read \"" + file + "\"";
            return std::nullopt;
        }
        if (!options.choice.LoadFromFile(file, problem)) return std::nullopt;
    }
    for (const ParameterOption& p : kParameterOptions) {
        const QStringList values = parser.values(FieldName(p.field));
        if (values.isEmpty()) continue;
        if (values.size() > 1) {
            problem = std::string("--") + FieldName(p.field) + " given more than once";
            return std::nullopt;
        }
        if (!ApplyParameter(options.choice, p.field, values.first().toStdString(), problem))
            return std::nullopt;
    }
    return options;
}
