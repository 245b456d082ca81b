// Stand-ins for the window around the serial link and the exchange controller: they record what
// the link and the controller show, so tests can check it, and keep nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "protocol/module_exchange.h"
#include "serial/serial_link.h"

// The calls list takes icon, button and warning events in one sequence, so a test can check their
// order across methods; a refresh is only counted and leaves no entry there.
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
        // Runs inside the caller's Refresh, after the count went up, so a test can act halfway
        // through an operation.
        if (onRefresh) onRefresh();
    }

    int portEntry = 0;
    int baudEntry = 5;
    int indicator = 0;
    std::string buttonText;
    std::vector<std::string> warnings;
    std::vector<std::string> calls;
    int refreshes = 0;
    std::function<void()> onRefresh;
};

// Status and resultIcon hold just the latest value, while messages and readBacks grow with each
// call, in order.
class RecordingDisplay : public ExchangeDisplay {
public:
    bool ExchangeFromWindow() override { return true; }
    RFSettings CurrentSettings() const override { return settings; }
    void Refresh() override { ++refreshes; }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetResultIcon(int iconId) override { resultIcon = iconId; }
    void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
    void ShowReadBack(const RFReadBack& readBack) override { readBacks.push_back(readBack); }
    // Leaves readBacks alone, so earlier entries can still be checked after a reset.
    void ResetReadBack() override {}

    // 434.0 MHz in band 433M, local ID 4321, target 7, the rest as the module starts.
    RFSettings settings{"434.0", 1, 4321, 7, 2, 7, 3, 0};
    std::string status;
    int resultIcon = 0;
    int refreshes = 0;
    std::vector<std::string> messages;
    std::vector<RFReadBack> readBacks;
};

// Starts no clock and calls nothing back, so a test that needs a reply timeout has to bring it
// about itself.
class NullTimer : public ReplyTimer {
public:
    void Start(int) override {}
    void Stop() override {}
};

class NullStore : public SettingsStore {
public:
    // Counts the attempt and reports Kept whatever the settings are; the settings themselves are
    // dropped.
    SaveResult Save(const RFSettings&) override {
        ++saves;
        return SaveResult::Kept();
    }
    int saves = 0;
};
