// The window's system menu item where windows have no menu of their own (X11, Wayland, macOS):
// the window's context menu carries it.
#include <QCoreApplication>
#include <QMenu>

#include "res/dialog_templates.h"
#include "ui/config_dlg.h"
#include "ui/window_language.h"

void CConfigDlg::CreateSystemMenu() {
    if (res::ResourceString(res::kAboutMenuTextId).empty()) return;
    systemMenu_->addSeparator();
    systemMenu_->addAction(QString())->setData(kIdmAboutBox);
    RetranslateSystemMenu();
}

void CConfigDlg::RetranslateSystemMenu() {
    const QString about = Translated(res::ResourceString(res::kAboutMenuTextId));
    for (QAction* action : systemMenu_->actions()) {
        if (action->data().toUInt() == kIdmAboutBox) action->setText(about);
    }
    // The title line says where to find the item.
    if (!about.isEmpty())
        control(kIdcTitle)->setToolTip(
            QCoreApplication::translate("qv880", "“%1”在窗口的右键菜单中").arg(about));
}
