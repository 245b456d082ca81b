#include "ui/config_app.h"

#include <cstdio>

#include "res/dialog_templates.h"
#include "serial/termination_signal.h"
#include "ui/application_title.h"
#include "ui/config_dlg.h"
#include "ui/help_or_version.h"
#include "ui/resource_icons.h"
#include "ui/window_language.h"

namespace {

// The status of a command line the program cannot follow, as the command-line tool has it.
constexpr int kUsageStatus = 64;

constexpr const char* kHelpText =
    "Usage: qv880-config [OPTION]...\n"
    "Sets the parameters of a QV880-232 RF module over a serial port and reads them back.\n"
    "The last set the module acknowledged is kept in IDCode.ini in the working directory.\n"
    "\n"
    "      --language LANGUAGE  the window's language: zh (the default) or en; without it,\n"
    "                           the one last chosen in the window's context menu\n"
    "  -h, --help               print this help and exit\n"
    "  -v, --version            print the version and exit\n"
    "\n"
    "Qt's own options work as well, for example -platform offscreen, -style fusion, -reverse.\n";

constexpr const char* kLanguageOption = "--language";

// --language and its value ("--language en" or "--language=en") taken out of `arguments`, up to a
// "--"; `given` is false when the option is not there.
struct LanguageRequest {
    bool given = false;
    QString name;
    QStringList rest;
};

LanguageRequest TakeLanguageRequest(const QStringList& arguments) {
    LanguageRequest request;
    const QString option = QString::fromLatin1(kLanguageOption);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--")) {
            request.rest += arguments.mid(i);
            break;
        }
        if (argument == option) {
            request.given = true;
            request.name = i + 1 < arguments.size() ? arguments[++i] : QString();
        } else if (argument.startsWith(option + '=')) {
            request.given = true;
            request.name = argument.mid(option.size() + 1);
        } else {
            request.rest += argument;
        }
    }
    return request;
}

}  // namespace

std::optional<int> CConfigApp::AnswerInformationRequest(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments += QString::fromLocal8Bit(argv[i]);
    const LanguageRequest language = TakeLanguageRequest(arguments);
    if (language.given && !LanguageNamed(language.name)) {
        std::fprintf(stderr, "qv880-config: --language takes zh or en, not \"%s\"; see qv880-config --help\n",
                     language.name.toLocal8Bit().constData());
        return kUsageStatus;
    }
    return AnswerHelpOrVersion(argc, argv, "qv880-config", kHelpText);
}

CConfigApp::CConfigApp(int& argc, char** argv) : app_(argc, argv) {
    QApplication::setApplicationName(ApplicationTitle());
    QApplication::setWindowIcon(ResourceIcon(res::kApplicationIconId));
    // Matches the installed .desktop file, so desktops pair the window with its launcher.
    QGuiApplication::setDesktopFileName(QStringLiteral("qv880-config"));
}

QLocale CConfigApp::ChosenLanguage() {
    // The command line, then the operator's last choice in the window, then the texts as written.
    const LanguageRequest request = TakeLanguageRequest(QCoreApplication::arguments().mid(1));
    if (request.given) return *LanguageNamed(request.name);  // checked before Qt started
    return RememberedLanguage(QString::fromLatin1(kConfigProgramName))
        .value_or(*LanguageNamed(QStringLiteral("zh")));
}

int CConfigApp::InitInstance() {
    // Qt has taken its own options out by now; whatever is left is meant for no one.
    const QStringList unknown = TakeLanguageRequest(QCoreApplication::arguments().mid(1)).rest;
    if (!unknown.isEmpty()) {
        std::fprintf(stderr, "qv880-config: unknown argument \"%s\"; see qv880-config --help\n",
                     unknown.first().toLocal8Bit().constData());
        return kUsageStatus;
    }
    UseLanguage(ChosenLanguage());
    CConfigDlg dialog(presenter_);
    // Ends every event loop, a box's as well as the window's, so the window closes and the port
    // is released even when the signal comes while a box is open.
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, [] { QCoreApplication::exit(0); });
    dialog.exec();  // what the window returns does not matter: the program ends either way
    return 0;
}
