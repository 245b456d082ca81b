// Opens and closes the operator's chosen port, sends frames and hands received bytes to the
// exchange controller. All serial I/O goes through the control.
#pragma once

#include <string>

#include "protocol/module_exchange.h"
#include "serial/comm_control.h"

// Port indicator icons.
enum PortIcon : int {
    kIconPortOpen = 140,    // green "open" character
    kIconPortClosed = 141,  // red "closed" character
};

// What the link needs of the window: the port and baud selections, the port indicator and button,
// a warning box and the refresh after a notification.
class PortPanel {
public:
    virtual ~PortPanel() = default;
    virtual int SelectedPortEntry() const = 0;  // 0 for "COM1"; -1 for none
    virtual int SelectedBaudEntry() const = 0;
    virtual void SetPortIndicator(int iconId) = 0;
    virtual void SetPortButtonText(const std::string& text) = 0;
    // A box with an OK button, the exclamation icon and the application's title as caption.
    virtual void ShowWarning(const std::string& text) = 0;
    virtual void Refresh() = 0;
};

class CSerialLink {
public:
    // The baud list's "9600" entry: the module's line is 9600 8N1.
    static constexpr int kBaudEntry9600 = 5;

    CSerialLink(CommControl& control, PortPanel& panel, CModuleExchange& exchange);

    void Open();
    void Toggle();
    void Send(const std::string& frameText);
    void OnNotification();

    // The PC port's rate for an entry of the baud list.
    static int BaudForEntry(int entry);

private:
    CommControl& control_;
    PortPanel& panel_;
    CModuleExchange& exchange_;
};
