/*
 * Turns the command line into a running station window and the window's end into an exit status.
 * Two helpers read the raw argv, one for help and version, one for the station's name; the rest
 * works on a parsed QStringList and needs a QApplication that already exists. Options are checked
 * first, each refusal going to stderr with a usage status, before a window is built. The set-up is
 * then layered: what the panel holds, the options over it, the settings file's profile, and a
 * demonstration's own values last. Only after that is the window shown, the station started if
 * asked, and the event loop run.
 */
#include "tools/station-window/station_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "serial/termination_signal.h"
#include "tools/cli/station_exit_status.h"
#include "tools/station-window/setup_panel.h"
#include "tools/station-window/station_window.h"
#include "tools/station-window/station_window_parts.h"
#include "ui/help_or_version.h"
#include "ui/window_language.h"

namespace {

// The parser below gets its options with empty descriptions, so an option added there has to be
// described here by hand.
constexpr const char* kHelpText =
    "Usage: qv880-station [OPTION]...\n"
    "The production station's window: configures every QV880-232 module plugged in with the next\n"
    "ID of a range and records each in a database, a tile per port.\n"
    "\n"
    "      --demo                 a demonstration: simulated modules in waves, a temporary\n"
    "                             database, started at once\n"
    "      --language LANGUAGE    en or zh; without it, the one last chosen in the window,\n"
    "                             or the system's\n"
    "      --db URL               the database: sqlite:FILE or postgresql://USER@HOST:PORT/DB\n"
    "                             (a password in PGPASSWORD or ~/.pgpass, never in the URL)\n"
    "      --id-range FIRST-LAST  the local IDs the station hands out\n"
    "      --name NAME            the station's name (default: this computer's)\n"
    "      --watch PATTERN        a device pattern to watch, again for more (default:\n"
    "                             /dev/ttyUSB* and /dev/ttyACM*)\n"
    "      --from-ini FILE        the profile from a settings file's [RFWrite] section\n"
    "      --start                start at once with the set-up\n"
    "      --limit N              stop by itself after N modules\n"
    "      --quit-when-done       with --start: quit once the station ends, with the exit\n"
    "                             status of qv880 station\n"
    "  -h, --help                 print this help and exit\n"
    "  -v, --version              print the version and exit\n"
    "\n"
    "The set-up is remembered per user between runs, never the password. F5 starts, F6 or Esc\n"
    "stops (the modules in hand finish); a second stop ends them at once.\n"
    "Qt's own options work as well, for example -platform offscreen.\n";

// Only prints; the caller picks the exit status. The problem is passed as an argument, not as the
// format, so a % typed by the operator prints as it is.
void Refuse(const QString& problem) {
    std::fprintf(stderr, "qv880-station: %s; see qv880-station --help\n", problem.toLocal8Bit().constData());
}

// The option wins over the remembered language, and that over the system's. The option's value is
// dereferenced unchecked: RunStationWindow() must have refused unknown names before calling this.
QLocale ChosenLanguage(const QCommandLineParser& parser) {
    if (parser.isSet(QStringLiteral("language")))
        return *LanguageNamed(parser.value(QStringLiteral("language")));
    if (const auto remembered = RememberedLanguage(QString::fromLatin1(kStationProgramName)))
        return *remembered;
    // Compares the language alone, so a Chinese locale of whatever region gives zh, and a French
    // or German one gives en.
    return *LanguageNamed(QLocale::system().language() == QLocale::Chinese ? QStringLiteral("zh")
                                                                           : QStringLiteral("en"));
}

}  // namespace

std::optional<int> AnswerStationInformationRequest(int argc, char** argv) {
    return AnswerHelpOrVersion(argc, argv, "qv880-station", kHelpText);
}

// Goes through the whole list, so the last one wins: `--name A --name=B` gives B.
std::optional<QString> StationNameArgument(int argc, char** argv) {
    std::optional<QString> name;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0) break;
        // The value is consumed with its option, so it is never itself taken for one, even when it
        // is "--". A --name at the very end has no value and changes nothing.
        if (std::strcmp(argument, "--name") == 0 && i + 1 < argc) {
            name = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(argument, "--name=", 7) == 0) {
            // 7 is the length of "--name=". Nothing after it gives an empty name, which still
            // counts as given and replaces the panel's.
            name = QString::fromLocal8Bit(argument + 7);
        }
    }
    return name;
}

int RunStationWindow(const QStringList& arguments, const std::optional<QString>& name) {
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("demo"), QString()},
        {QStringLiteral("language"), QString(), QStringLiteral("LANGUAGE")},
        {QStringLiteral("db"), QString(), QStringLiteral("URL")},
        {QStringLiteral("id-range"), QString(), QStringLiteral("RANGE")},
        {QStringLiteral("name"), QString(), QStringLiteral("NAME")},
        {QStringLiteral("watch"), QString(), QStringLiteral("PATTERN")},
        {QStringLiteral("from-ini"), QString(), QStringLiteral("FILE")},
        {QStringLiteral("start"), QString()},
        {QStringLiteral("limit"), QString(), QStringLiteral("N")},
        {QStringLiteral("quit-when-done"), QString()},
    });
    // parse() hands errors back, where process() would end the program itself. It takes the first
    // entry for the program's name and skips it, hence the one put in front.
    if (!parser.parse(QStringList{QStringLiteral("qv880-station")} + arguments)) {
        Refuse(parser.errorText());
        return kStationUsageStatus;
    }
    if (!parser.positionalArguments().isEmpty()) {
        Refuse(QStringLiteral("unknown argument \"%1\"").arg(parser.positionalArguments().first()));
        return kStationUsageStatus;
    }
    if (parser.isSet(QStringLiteral("language")) &&
        !LanguageNamed(parser.value(QStringLiteral("language")))) {
        Refuse(QStringLiteral("--language takes en or zh, not \"%1\"")
                   .arg(parser.value(QStringLiteral("language"))));
        return kStationUsageStatus;
    }
    // 0 stands for no limit, so it cannot be asked for: "0", "-3", "abc" and a number too large
    // for an int are all refused below.
    int limit = 0;
    if (parser.isSet(QStringLiteral("limit"))) {
        bool number = false;
        limit = parser.value(QStringLiteral("limit")).toInt(&number);
        if (!number || limit < 1) {
            Refuse(QStringLiteral("--limit takes a number of modules, 1 or more, not \"%1\"")
                       .arg(parser.value(QStringLiteral("limit"))));
            return kStationUsageStatus;
        }
    }
    const bool quitWhenDone = parser.isSet(QStringLiteral("quit-when-done"));
    // --demo counts as --start, so `--demo --quit-when-done` passes the check that follows.
    const bool start = parser.isSet(QStringLiteral("start")) || parser.isSet(QStringLiteral("demo"));
    if (quitWhenDone && !start) {
        Refuse(QStringLiteral("--quit-when-done goes with --start"));
        return kStationUsageStatus;
    }

    QApplication::setApplicationName(QString::fromLatin1(kStationProgramName));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/qv880-station/qv880-station.svg")));
    // Matches the installed .desktop file, so desktops pair the window with its launcher.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kStationProgramName));
    UseLanguage(ChosenLanguage(parser));

    QTemporaryDir demoFolder;  // outlives the window, whose station keeps its database there
    StationWindow window;
    window.SetLimit(limit);
    SetupPanel& setup = window.setup();
    // Starts from what the panel holds, so an option not given leaves its field alone.
    SetupInput input = setup.Input();
    if (parser.isSet(QStringLiteral("db"))) input.database = parser.value(QStringLiteral("db"));
    if (parser.isSet(QStringLiteral("id-range"))) input.idRange = parser.value(QStringLiteral("id-range"));
    if (name) {
        input.name = *name;
    } else if (parser.isSet(QStringLiteral("name"))) {
        input.name = parser.value(QStringLiteral("name"));
    }
    // The patterns given replace the panel's whole list; they are not added to it.
    if (parser.isSet(QStringLiteral("watch"))) input.watch = parser.values(QStringLiteral("watch"));
    // Has to come before LoadProfile(): `input` was read before the file, and setting it
    // afterwards could put older values over the loaded profile.
    setup.SetInput(input);
    if (parser.isSet(QStringLiteral("from-ini")) &&
        !setup.LoadProfile(parser.value(QStringLiteral("from-ini")))) {
        Refuse(QStringLiteral("--from-ini: %1").arg(setup.Refusal(QString::fromLatin1(kFromIniField))));
        return kStationUsageStatus;
    }
    // A demonstration: simulated modules in waves, a database of its own that goes with the
    // program, and the operator's own set-up left as it was for the next run.
    if (parser.isSet(QStringLiteral("demo"))) {
        QString problem;
        // An invalid folder skips StartDemo(), which leaves `problem` empty; the message then
        // takes the folder's own error.
        if (!demoFolder.isValid() || !window.parts().StartDemo(&problem)) {
            std::fprintf(stderr, "qv880-station: the demonstration cannot start: %s\n",
                         (problem.isEmpty() ? demoFolder.errorString() : problem).toLocal8Bit().constData());
            return 1;
        }
        // Read again rather than reused, to pick up what --from-ini has just loaded. The four
        // values set next override --db, --watch, --id-range and --name.
        input = setup.Input();
        input.database = demoFolder.filePath(QStringLiteral("demo.db"));
        input.watch = window.parts().DemoWatchPatterns();
        input.idRange = QStringLiteral("1000-1999");
        input.name = QStringLiteral("demo");
        setup.SetInput(input);
        // Must precede Start(), which is what keeps a set-up for the next run.
        window.SetRemembering(false);
    }

    // Stays empty unless --quit-when-done is given and the station has ended.
    std::optional<int> status;
    if (quitWhenDone) {
        QObject::connect(&window, &StationWindow::stationFinished, &window, [&status](const StationEnd& end) {
            status = StationExitStatus(end);
            QCoreApplication::exit(*status);
        });
    }
    // SIGINT and SIGTERM stop the station as the Stop button does: the modules in hand finish.
    TerminationSignal termination;
    // With no station running there is nothing to wait for, so the loop ends at once with 0.
    QObject::connect(&termination, &TerminationSignal::received, &window, [&window] {
        if (window.running()) {
            window.close();
        } else {
            QCoreApplication::exit(0);
        }
    });

    window.show();
    // A refused start normally leaves the window open with the refusals beside their fields. With
    // --quit-when-done nobody may be there to correct them, so they go to stderr and the program
    // ends.
    if (start && !window.Start()) {
        if (quitWhenDone) {
            for (const QString& refusal : setup.Refusals()) Refuse(refusal);
            return kStationUsageStatus;
        }
    }
    const int exitStatus = QApplication::exec();
    // The station's own status goes before the loop's, which counts when the window was closed
    // without one.
    return status.value_or(exitStatus);
}
