#include "ui/config_app.h"

#include "res/dialog_templates.h"
#include "ui/application_title.h"
#include "ui/config_dlg.h"
#include "ui/resource_icons.h"
#include "ui/termination_signal.h"

CConfigApp::CConfigApp(int& argc, char** argv) : app_(argc, argv) {
    QApplication::setApplicationName(ApplicationTitle());
    QApplication::setWindowIcon(ResourceIcon(res::kApplicationIconId));
    // Matches the installed .desktop file, so desktops pair the window with its launcher.
    QGuiApplication::setDesktopFileName(QStringLiteral("qv880-config"));
}

int CConfigApp::InitInstance() {
    CConfigDlg dialog(presenter_);
    // Ends every event loop, a box's as well as the window's, so the window closes and the port
    // is released even when the signal comes while a box is open.
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, [] { QCoreApplication::exit(0); });
    dialog.exec();  // what the window returns does not matter: the program ends either way
    return 0;
}
