// A stand-in for the window's port controls around the serial link: it records what the link
// shows, so tests can check it, and the order it was shown in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "serial/serial_link.h"

class RecordingPanel : public PortPanel {
public:
    int SelectedPortEntry() const override { return portEntry; }
    int SelectedBaudEntry() const override { return baudEntry; }
    void SetPortIndicator(int iconId) override {
        indicator = iconId;
        calls.push_back("icon " + std::to_string(iconId));
    }
    void SetPortButtonText(const std::string& text) override {
        buttonText = text;
        calls.push_back("button " + text);
    }
    void ShowWarning(const std::string& text) override {
        warnings.push_back(text);
        calls.push_back("warning " + text);
    }
    void Refresh() override {
        ++refreshes;
        if (onRefresh) onRefresh();
    }

    int portEntry = 0;
    int baudEntry = CSerialLink::kBaudEntry9600;
    int indicator = 0;
    std::string buttonText;
    std::vector<std::string> warnings;
    std::vector<std::string> calls;
    int refreshes = 0;
    std::function<void()> onRefresh;
};
