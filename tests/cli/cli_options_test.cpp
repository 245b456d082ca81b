// The command line as the option table describes it: every option under each of its names, only
// for its own commands; and the README's synopsis is the one --help prints.
#include "tools/cli/cli_options.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <set>
#include <sstream>

#include "job/echo_text.h"
#include "job/job_message.h"
#include "protocol/exchange_messages.h"
#include "tools/cli/cli_usage.h"

namespace {

// A value each option takes.
QString ValueFor(const CliOption& option, const QString& iniFile) {
    if (!option.values.empty()) return QString::fromStdString(option.values.back());
    if (option.name == "from-ini") return iniFile;
    if (option.field == Field::kFrequency) return "434.5";
    if (option.name == "id-range") return "1-9";
    if (option.name == "db") return "sqlite:station.db";
    if (option.name == "watch") return "/dev/ttyUSB*";
    if (option.name == "since" || option.name == "until") return "2026-12-17";
    return "1";
}

// What a command cannot do without, whatever else is given.
QStringList NeededBy(const CliCommand& command, const CliOption& tested) {
    if (command.command == Command::kStation && tested.name != "id-range") return {"--id-range", "1-9"};
    return {};
}

TEST(CommandLine, EveryOptionIsTakenByItsCommandsOnlyUnderEachName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("set.ini");
    std::ofstream(ini.toStdString()) << "[RFWrite]\nFrq=434.0\nRFID=1\nTragID=2\nRFRate=2\nPower=7\n"
                                        "RFFreqSelect=1\nRFUartRate=3\nRFCOMMode=0\n";

    for (const CliCommand& command : CliCommandTable()) {
        for (const CliOption& option : CliOptionTable()) {
            if (option.commands == 0) continue;
            for (const std::string& name : {option.name, option.alias}) {
                if (name.empty()) continue;
                QStringList arguments{command.name};
                if (*command.takes) arguments << "/dev/null";
                arguments << NeededBy(command, option);
                arguments << QString::fromStdString(Dashed(name));
                if (!option.valueName.empty()) arguments << ValueFor(option, ini);
                std::string problem;
                const auto parsed = ParseCommandLine(arguments, problem);
                const bool belongs = (option.commands & command.set) != 0;
                EXPECT_EQ(parsed.has_value(), belongs)
                    << arguments.join(' ').toStdString() << ": " << problem;
            }
        }
    }
}

TEST(CommandLine, ShortAndLongNamesSetTheSameParameter) {
    std::string problem;
    const auto parsed = ParseCommandLine({"write", "/dev/null", "--freq", "433.5", "--id", "7"}, problem);
    ASSERT_TRUE(parsed) << problem;
    EXPECT_EQ(parsed->choice.settings().frequencyText, "433.5");
    EXPECT_EQ(parsed->choice.settings().localId, 7u);
    EXPECT_FALSE(ParseCommandLine({"write", "/dev/null", "--freq", "433.5", "--frequency", "434"}, problem));
    EXPECT_NE(problem.find("more than once"), std::string::npos) << problem;
}

// A value means what it says: a number is the value with that number, never a place in a list,
// and a frequency is its number however many zeros it is written with.
TEST(CommandLine, ValuesMeanWhatTheySay) {
    struct Case {
        QStringList option;
        Field field;
        std::string written;  // as the settings show it
    };
    const Case cases[] = {
        {{"--power", "5"}, Field::kPower, "5 dBm"},
        {{"--power", "2"}, Field::kPower, "2 dBm"},
        {{"--rf-rate", "10"}, Field::kRfRate, "10 kbps"},
        {{"--rf-rate", "0.5"}, Field::kRfRate, "0.5 kbps"},
        {{"--uart-rate", "9.6"}, Field::kUartRate, "9.6 kbps"},
        {{"--band", "915"}, Field::kBand, "915M"},
        {{"--freq", "434.50"}, Field::kFrequency, "434.5"},
        {{"--freq", "0434.5"}, Field::kFrequency, "434.5"},
        {{"--freq", " 434 "}, Field::kFrequency, "434"},
    };
    for (const Case& c : cases) {
        std::string problem;
        const auto parsed = ParseCommandLine(QStringList{"write", "/dev/null"} + c.option, problem);
        ASSERT_TRUE(parsed) << c.option.join(' ').toStdString() << ": " << problem;
        EXPECT_EQ(SettingsText(parsed->choice.settings(), c.field, ListText::kCompact), c.written)
            << c.option.join(' ').toStdString();
    }
}

TEST(EchoText, EscapesWhatATerminalWouldActOnAndCutsLongValues) {
    const std::pair<std::string, std::string> cases[] = {
        {"434,5", "\"434,5\""},
        {"a\nb\tc\r", "\"a\\nb\\tc\\r\""},
        {"\x1b[2J", "\"\\x1b[2J\""},
        {"434\u200f5", "\"434\\u200f5\""},        // a right-to-left mark
        {"\u202eevil", "\"\\u202eevil\""},        // right-to-left override
        {"\xc2\x9b", "\"\\u009b\""},              // C1 control
        {"\xff\xc3(", "\"\\xff\\xc3(\""},         // no UTF-8
        {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // a surrogate
        {"频率 915M", "\"频率 915M\""},
    };
    for (const auto& [value, echoed] : cases) EXPECT_EQ(Quoted(value), echoed);

    const std::string huge(100000, 'x');
    EXPECT_EQ(Quoted(huge), "\"" + std::string(kEchoCharacters, 'x') + "\"... (100000 bytes)");
    EXPECT_EQ(Printable(std::string(3, '\n'), 2), "\\n\\n...");
}

std::string Readme() {
    std::ifstream readme(QV880_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << readme.rdbuf();
    return text.str();
}

TEST(CommandLine, ReadmeShowsTheSynopsisThatHelpPrints) {
    EXPECT_NE(Readme().find(UsageText()), std::string::npos) << "README.md should show:\n" << UsageText();
}

// A program reading --json knows a message by its code: every box of the exchange has one, and the
// README names every code there is.
TEST(MessageCodes, EveryExchangeBoxHasACodeAndTheReadmeListsThemAll) {
    const std::string readme = Readme();
    std::set<std::string> codes;
    for (const MessageCodeInfo& info : MessageCodes()) {
        codes.insert(info.code);
        EXPECT_NE(readme.find(std::string("`") + info.code + "`"), std::string::npos) << info.code;
    }
    for (const char* text :
         {kFrequencyNotANumber, kFrequencyOutOfRange[0], kFrequencyOutOfRange[1], kFrequencyOutOfRange[2],
          kLocalIdOutOfRange, kTargetOutOfRange, kChecksumError, kHeadError}) {
        const char* code = ExchangeMessageCode(text);
        ASSERT_TRUE(code) << text;
        EXPECT_EQ(codes.count(code), 1u) << code;
    }
}

}  // namespace
