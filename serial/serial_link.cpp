#include "serial/serial_link.h"

#include <cstdio>
#include <vector>

#include "protocol/frames.h"

namespace {

constexpr const char* kButtonOpen = "OPEN COM";
constexpr const char* kButtonClose = "CLOSE COM";
constexpr const char* kCannotOpen = "cannot open serial port";

constexpr int kInputModeBinary = 1;

}  // namespace

CSerialLink::CSerialLink(CommControl& control, PortPanel& panel, CModuleExchange& exchange)
    : control_(control), panel_(panel), exchange_(exchange) {}

int CSerialLink::BaudForEntry(int entry) {
    static constexpr int kBauds[] = {300, 600, 1200, 2400, 4800, 9600, 19200};
    if (entry < 0 || entry >= static_cast<int>(sizeof kBauds / sizeof kBauds[0])) return 9600;
    return kBauds[entry];
}

void CSerialLink::Open() {
    // The list has COM1 at entry 0; the number is kept to 8 bits, so "no selection" asks for COM0
    // and the control refuses it.
    const int16_t port = static_cast<uint8_t>(panel_.SelectedPortEntry() + 1);
    const int baud = BaudForEntry(panel_.SelectedBaudEntry());
    char settings[32];
    std::snprintf(settings, sizeof settings, "%d,%c,%d,%d ", baud, 'n', 8, 1);

    // Shown closed until the open succeeds: if the control throws below, this is what stays.
    panel_.SetPortButtonText(kButtonOpen);
    panel_.SetPortIndicator(kIconPortClosed);

    if (control_.GetPortOpen()) control_.SetPortOpen(false);
    if (control_.GetPortOpen()) {
        panel_.ShowWarning(kCannotOpen);
    } else {
        control_.SetCommPort(port);
        control_.SetPortOpen(true);
    }

    control_.SetSettings(settings);
    control_.SetInputMode(kInputModeBinary);
    control_.SetRThreshold(1);
    control_.SetInputLen(0);
    control_.GetInput();  // whatever waited from before the open is not a reply

    panel_.SetPortIndicator(kIconPortOpen);
    panel_.SetPortButtonText(kButtonClose);
}

void CSerialLink::Toggle() {
    if (control_.GetPortOpen()) {
        control_.SetPortOpen(false);
        panel_.SetPortIndicator(kIconPortClosed);
        panel_.SetPortButtonText(kButtonOpen);
    } else {
        Open();
    }
}

void CSerialLink::Send(const std::string& frameText) {
    std::vector<uint8_t> bytes;
    HexTextToBytes(frameText, bytes);
    control_.SetOutput(bytes);
}

void CSerialLink::OnNotification() {
    // The control closes the port itself when the device goes away; the panel must not go on
    // showing it open, and its button must offer to open it again.
    if (!control_.GetPortOpen()) {
        panel_.SetPortIndicator(kIconPortClosed);
        panel_.SetPortButtonText(kButtonOpen);
    }
    if (control_.GetCommEvent() == kComEvReceive) {
        // However many bytes one notification brings, 2048 or more, every one is passed on.
        exchange_.OnBytesReceived(control_.GetInput());
    }
    exchange_.Evaluate();
    panel_.Refresh();
}
