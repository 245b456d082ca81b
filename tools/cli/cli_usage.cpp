/*
 * Builds the usage and help texts from the command and option tables, so the entries in those
 * tables decide what is printed. The public functions append their sections in reading order to
 * one string. Synopses and option lines go through AppendWrapped, which breaks them only at
 * blanks; the other lines are appended as they are. Text that must stay whole has its blanks glued
 * first, and the glue becomes blanks again when a line is flushed, so glued text has to pass
 * through AppendWrapped.
 */
#include "tools/cli/cli_usage.h"

#include "tools/cli/cli_option_table.h"
#include "tools/cli/exit_status.h"

namespace {

constexpr std::size_t kWidth = 100;
constexpr std::size_t kOptionColumn = 28;  // where option descriptions start
constexpr char kGlue = '\x1f';             // a blank that no line break may replace

// `text` with its blanks glued, so that it stays on one line.
std::string Glued(std::string text) {
    for (char& c : text) c = c == ' ' ? kGlue : c;
    return text;
}

// Appends `text` after `head`, breaking lines before `kWidth` and indenting continuations.
void AppendWrapped(std::string& out, const std::string& head, std::size_t indent, const std::string& text) {
    std::string line = head;
    auto flush = [&] {
        // The glue is undone only now, when the line's breaks are settled; undone earlier, the
        // word loop below would split at it.
        for (char& c : line) c = c == kGlue ? ' ' : c;
        out += line + "\n";
    };
    bool first = true;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        // Blanks in a row give empty words; dropping them shrinks each run to a single blank.
        if (word.empty()) continue;
        // The first word never breaks, so a long head is not left alone on its line. After that a
        // line may fill the width exactly: 95 characters, a blank and a word of 4 make 100 and
        // stay, a word of 5 makes 101 and moves down. A word longer than the width is not cut.
        if (!first && line.size() + 1 + word.size() > kWidth) {
            flush();
            line = std::string(indent, ' ');
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
        line += word;
        first = false;
    }
    flush();
}

// Keeps at least one blank after text that fills the column: "  -q, --quiet" has 13 characters and
// gets 15 blanks to reach 28, while names of 28 or more get one blank and push the description
// right.
std::string Padded(std::string text, std::size_t width) {
    text += text.size() < width ? std::string(width - text.size(), ' ') : " ";
    return text;
}

// "--frequency, --freq MHz", "-q, --quiet": letters first, as help texts usually show them.
std::string OptionNames(const CliOption& o) {
    std::string names = Dashed(o.name);
    if (o.alias.size() == 1) names = Dashed(o.alias) + ", " + names;
    if (o.alias.size() > 1) names += ", " + Dashed(o.alias);
    if (!o.valueName.empty()) names += " " + o.valueName;
    return names;
}

std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : separator) + item;
    return out;
}

// Which commands an option belongs to, when not to all of them: " (write)".
std::string CommandNote(const CliOption& o) {
    // Stand-alone options belong to no command, and parameters stand under a heading that already
    // names theirs.
    if (o.commands == 0 || o.commands == kForAll || o.field) return "";
    std::vector<std::string> names;
    for (const CliCommand& c : CliCommandTable()) {
        if (o.commands & c.set) names.push_back(c.name);
    }
    return " (" + Joined(names, ", ") + ")";
}

// `withCommands` is false in a single command's help, where the note would only repeat the
// obvious.
void AppendOption(std::string& out, const CliOption& o, bool withCommands = true) {
    std::string text = o.help + (withCommands ? CommandNote(o) : "");
    if (o.repeatable) text += "; may be given more than once";
    if (!o.values.empty()) {
        std::vector<std::string> values;
        // Gluing each value keeps a number and its unit together, while the ", " between values
        // stays a place to break.
        for (const std::string& v : o.values) values.push_back(Glued(v));
        text += ": " + Joined(values, ", ");
    }
    AppendWrapped(out, Padded("  " + OptionNames(o), kOptionColumn), kOptionColumn, text);
}

// "  qv880 write PORT... [--port PORT]... [--band BAND] ...", wrapped.
void AppendSynopsis(std::string& out, const CliCommand& c) {
    std::string head = "  qv880 " + std::string(c.name);
    if (*c.takes) head += " " + std::string(c.takes);
    std::string words;
    for (const CliOption& o : CliOptionTable()) {
        // Stand-alone options have no command bits, so they drop out here; UsageText lists them on
        // a line of their own.
        if (!(o.commands & c.set)) continue;
        std::string word = Dashed(o.name);
        if (!o.valueName.empty()) word += " " + o.valueName;
        if (!o.required) word = "[" + word + (o.repeatable ? "]..." : "]");
        words += (words.empty() ? "" : " ") + Glued(word);
    }
    // Continuations line up under what follows the command's name: for "write" that is 8 + 5 + 1 =
    // 14 columns.
    AppendWrapped(out, head, std::string("  qv880 ").size() + std::string(c.name).size() + 1, words);
}

constexpr char kPortNote[] =
    "\nPORT is a device path (/dev/ttyUSB0) or a COM name (COM1, mapped as the window maps it).\n";
constexpr char kListValuesNote[] =
    "  List values may be written without blanks and in any case (10kbps, 8n1), and a number alone\n"
    "  is the value with that number: --power 5 is 5 dBm, --rf-rate 10 is 10 kbps.\n";

// Every status, or those that can end `command`.
void AppendExitStatuses(std::string& out, const CliCommand* command = nullptr) {
    // Commands that handle no module have no worst of several.
    const bool modules = !command || !(command->set & (kForPorts | kForRecords));
    out += modules ? "\nExit status (with several ports the worst; 6 counts below every module result):\n"
                   : "\nExit status:\n";
    for (const ExitStatusInfo& s : ExitStatuses()) {
        if (!command || (s.commands & command->set))
            out += Padded("  " + std::to_string(s.status), 6) + s.meaning + "\n";
    }
}

}  // namespace

std::string UsageText() {
    std::string out = "Usage:\n";
    for (const CliCommand& c : CliCommandTable()) AppendSynopsis(out, c);
    std::vector<std::string> standAlone;
    for (const CliOption& o : CliOptionTable()) {
        if (o.commands == 0) standAlone.push_back(Dashed(o.name));
    }
    out += "  qv880 " + Joined(standAlone, " | ") + "\n";
    return out;
}

std::string HelpText() {
    std::string out = UsageText();
    out += "\nCommands:\n";
    for (const CliCommand& c : CliCommandTable())
        out += Padded("  " + std::string(c.name), 10) + c.summary + "\n";
    out += kPortNote;
    out += "\nParameters (write, station; those not given keep the module's current values, read first):\n";
    // The table is walked once for the parameters and again for the other options, so each section
    // keeps the table's order.
    for (const CliOption& o : CliOptionTable()) {
        if (o.field) AppendOption(out, o);
    }
    out += kListValuesNote;
    out += "\nOptions:\n";
    for (const CliOption& o : CliOptionTable()) {
        if (!o.field) AppendOption(out, o);
    }
    AppendExitStatuses(out);
    return out;
}

std::string CommandHelpText(const CliCommand& command) {
    std::string out = "Usage:\n";
    AppendSynopsis(out, command);
    out += "\n" + std::string(command.summary) + "\n";
    if (*command.takes) out += kPortNote;
    const auto takes = [&command](const CliOption& o) { return (o.commands & command.set) != 0; };
    bool parameters = false;
    for (const CliOption& o : CliOptionTable()) {
        if (!o.field || !takes(o)) continue;
        // The heading waits for the first matching parameter, so a command without parameters gets
        // neither heading nor list note.
        if (!parameters)
            out += "\nParameters (those not given keep the module's current values, read first):\n";
        parameters = true;
        AppendOption(out, o, false);
    }
    if (parameters) out += kListValuesNote;
    out += "\nOptions:\n";
    for (const CliOption& o : CliOptionTable()) {
        // Help is let in by name, so it is listed even when its command bits do not include this
        // command.
        if (!o.field && (takes(o) || o.name == "help")) AppendOption(out, o, false);
    }
    AppendExitStatuses(out, &command);
    return out;
}
