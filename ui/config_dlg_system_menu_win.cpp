// The window's system menu item on Windows: appended to the real system menu, and its command
// taken from the window's messages.
#include <windows.h>

#include "res/dialog_templates.h"
#include "ui/config_dlg.h"
#include "ui/window_language.h"

void CConfigDlg::CreateSystemMenu() {
    const QString about = Translated(res::ResourceString(res::kAboutMenuTextId));
    if (about.isEmpty()) return;
    // Passing FALSE yields the window's own copy of the menu, which can be changed; TRUE would
    // reset it to the default. winId() creates the native window if there is none yet.
    HMENU menu = ::GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
    if (menu) {
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING, kIdmAboutBox, reinterpret_cast<LPCWSTR>(about.utf16()));
    }
}

void CConfigDlg::RetranslateSystemMenu() {
    const QString about = Translated(res::ResourceString(res::kAboutMenuTextId));
    HMENU menu = ::GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
    // Found by command id, not position, so the item's place in the menu doesn't matter.
    if (menu && !about.isEmpty())
        ::ModifyMenuW(menu, kIdmAboutBox, MF_BYCOMMAND | MF_STRING, kIdmAboutBox,
                      reinterpret_cast<LPCWSTR>(about.utf16()));
}

bool CConfigDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const MSG* msg = static_cast<const MSG*>(message);
    // Windows uses the low four bits of wParam internally, so they are masked off: 0x13 still
    // matches 0x10.
    if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == kIdmAboutBox) {
        ShowingErrorBox([this] { OnSysCommand(kIdmAboutBox); });
        *result = 0;
        // True ends the handling here, so neither Qt nor the default window procedure sees the
        // command.
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}
