// The link's panel for a program without a window: a fixed port and baud entry, nothing shown.
// Programs derive from it and override only what they read.
#pragma once

#include <string>

#include "serial/serial_link.h"

class HeadlessPanel : public PortPanel {
public:
    explicit HeadlessPanel(int portEntry = 0, int baudEntry = CSerialLink::kBaudEntry9600)
        : portEntry_(portEntry), baudEntry_(baudEntry) {}

    int SelectedPortEntry() const override { return portEntry_; }
    int SelectedBaudEntry() const override { return baudEntry_; }
    void SetPortIndicator(int) override {}
    void SetPortButtonText(const std::string&) override {}
    void ShowWarning(const std::string&) override {}
    void Refresh() override {}

protected:
    int portEntry_;
    int baudEntry_;
};
