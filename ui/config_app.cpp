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
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, &dialog, &QDialog::reject);
    dialog.exec();  // what the window returns does not matter: the program ends either way
    return 0;
}
