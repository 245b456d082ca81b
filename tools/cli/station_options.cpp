/*
 * Turns the parsed command line into the station's settings and gives up at the first option that
 * is wrong. Failure shows in the return value, with the text for the user in `problem`.
 * ReadStationOptions goes through the watch patterns, the ID range and the database, then the
 * optional name, program and limit, and hands back settings only when all passed. It refuses no
 * more than an empty program name: whether the program can be run is for CheckOnResultProgram,
 * which the caller has to call separately.
 */
#include "tools/cli/station_options.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "job/echo_text.h"
#include "production/station_defaults.h"
#include "protocol/frames.h"
#include "tools/cli/argument_bytes.h"

namespace {

// Bytes of an argument that are not UTF-8 come as lone surrogates (argument_bytes.h).
bool HoldsBytesThatAreNotUtf8(const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        // A high surrogate with its low one is a single character above U+FFFF, so both are
        // stepped over: D83D DE00 passes, DC80 alone does not.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<DatabaseUrl> ReadDatabaseOption(const QCommandLineParser& parser, std::string& problem) {
    const QString text = parser.isSet("db") ? parser.value("db") : DefaultDatabaseUrl();
    QString why;
    std::optional<DatabaseUrl> url = ParseDatabaseUrl(text, why);
    // `problem` is left as it was on success, so callers go by the returned optional, not by the
    // text.
    if (!url) problem = "--db: " + why.toStdString();
    return url;
}

std::optional<StationSettings> ReadStationOptions(const QCommandLineParser& parser, std::string& problem) {
    StationSettings options;
    QStringList patterns = parser.values("watch");
    // Patterns that are given replace the defaults; they do not add to them.
    if (patterns.isEmpty()) patterns = DefaultWatchPatterns();
    for (const QString& text : patterns) {
        QString why;
        const std::optional<WatchPattern> pattern = ParseWatchPattern(text, why);
        if (!pattern) {
            problem = why.toStdString();
            return std::nullopt;
        }
        options.patterns.push_back(*pattern);
    }

    if (!parser.isSet("id-range")) {
        problem = "station needs --id-range FIRST-LAST: the local IDs it may hand out";
        return std::nullopt;
    }
    QString why;
    const std::optional<IdRange> range = ParseIdRange(parser.value("id-range"), why);
    if (!range) {
        problem = "--id-range: " + why.toStdString();
        return std::nullopt;
    }
    // A range that ends above the limit is refused whole, even if its first IDs would fit.
    if (range->last > static_cast<qint64>(kMaxModuleAddress)) {
        problem = "--id-range: the module takes local IDs up to " + std::to_string(kMaxModuleAddress);
        return std::nullopt;
    }
    options.range = *range;

    const std::optional<DatabaseUrl> database = ReadDatabaseOption(parser, problem);
    // The reason is in `problem` already, with its "--db: " in front.
    if (!database) return std::nullopt;
    options.database = *database;

    if (parser.isSet("station")) {
        // Trimmed before the check, so a name of nothing but blanks counts as empty.
        options.name = parser.value("station").trimmed();
        if (options.name.isEmpty()) {
            problem = "--station: an empty name";
            return std::nullopt;
        }
        // Stored as text, where two names that differ only in such bytes would be one station.
        if (HoldsBytesThatAreNotUtf8(options.name)) {
            problem = "--station " + Quoted(ArgumentBytes(options.name)) + ": the name is not valid UTF-8";
            return std::nullopt;
        }
    }
    if (parser.isSet("on-result")) {
        options.onResult = parser.value("on-result");
        if (options.onResult.isEmpty()) {
            problem = "--on-result: an empty program name";
            return std::nullopt;
        }
    }
    if (parser.isSet("limit")) {
        bool ok = false;
        options.limit = parser.value("limit").toInt(&ok);
        // toInt() clears `ok` for text that is no number or overflows an int; "0" and "-3" do
        // parse, and fall to the second test.
        if (!ok || options.limit < 1) {
            problem = "--limit \"" + parser.value("limit").toStdString() + "\" is not a number of modules";
            return std::nullopt;
        }
    }
    return options;
}

bool CheckOnResultProgram(const QString& program, std::string& problem) {
    if (program.isEmpty()) return true;
    // Run without a shell, the whole text is the program's name: one given with arguments would only
    // fail at the first record.
    const QString found = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    // `found` is empty when the search of PATH gave nothing. isFile() below is needed because a
    // directory usually has its execute bit set too.
    const QFileInfo file(found);
    if (!found.isEmpty() && file.isFile() && file.isExecutable()) return true;
    // The space is looked at first, so "notify.sh --all" gets the advice about a script and not
    // "no such program". A path with a space that does name an executable file has already
    // returned true. A directory is reported as no such program.
    problem =
        "--on-result " + Quoted(program.toStdString()) +
        (program.contains(u' ')
             ? ": a program is run without a shell and takes no arguments; put the command and its arguments "
               "in a script and give the script"
         : file.exists() && !file.isDir() ? ": the program is not executable"
                                          : ": no such program");
    return false;
}
