// The window's system menu item where windows have no menu of their own (X11, Wayland, macOS):
// the window's context menu carries it.
#include <QMenu>

#include "res/dialog_templates.h"
#include "ui/config_dlg.h"

void CConfigDlg::CreateSystemMenu() {
    const QString about = QString::fromStdString(res::ResourceString(res::kAboutMenuTextId));
    if (about.isEmpty()) return;
    // The title line says where to find the item.
    systemMenu_->addSeparator();
    systemMenu_->addAction(about)->setData(kIdmAboutBox);
    control(kIdcTitle)->setToolTip(QStringLiteral("“%1”在窗口的右键菜单中").arg(about));
}
