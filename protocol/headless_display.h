// The controller's parts for a program without a window: a display that shows nothing and a store
// that keeps nothing. The command-line tool, the benchmarks and the tests derive from them and
// override only what they read.
#pragma once

#include <string>

#include "protocol/module_exchange.h"

class HeadlessDisplay : public ExchangeDisplay {
public:
    // There are no fields to take: the settings are whatever CurrentSettings gives.
    bool ExchangeFromWindow() override { return true; }
    RFSettings CurrentSettings() const override { return settings; }
    void Refresh() override {}
    void SetStatusText(const std::string&) override {}
    void SetResultIcon(int) override {}
    void ShowMessage(const std::string&, const std::string&) override {}
    void ShowReadBack(const RFReadBack&) override {}
    void ResetReadBack() override {}

    // What a write sends unless CurrentSettings is overridden.
    RFSettings settings{};
};

// Without a settings file the acknowledged set is kept nowhere, and that is no failure.
class DiscardingStore : public SettingsStore {
public:
    SaveResult Save(const RFSettings&) override { return SaveResult::Kept(); }
};
