// Qt-free stand-ins for what the exchange controller is handed: a display that records what it is
// shown, a port that records the frames it carries, a timer on a clock the test moves by hand and
// a store that records what it is asked to keep. The unit tests, the serial tests and the benchmark
// share them, so each test overrides nothing and reads what it needs.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "protocol/frames.h"
#include "protocol/module_exchange.h"

// The port's error as the serial layer throws it.
struct PortRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class RecordingDisplay : public ExchangeDisplay {
public:
    struct Box {
        std::string text;
        std::string caption;
    };

    // By default 434.0 MHz in band 433M, local ID 4321, target 7, the rest as the module starts.
    explicit RecordingDisplay(RFSettings toWrite = {"434.0", 1, 4321, 7, 2, 7, 3, 0})
        : settings(std::move(toWrite)) {}

    bool ExchangeFromWindow() override { return fieldsParse; }
    RFSettings CurrentSettings() const override { return settings; }
    void Refresh() override { ++refreshes; }
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void SetResultIcon(int iconId) override { icons.push_back(iconId); }
    void ShowMessage(const std::string& text, const std::string& caption) override {
        boxes.push_back({text, caption});
        if (whileBoxOpen) whileBoxOpen();  // the box's nested event loop
    }
    void ShowReadBack(const RFReadBack& readBack) override { readBacks.push_back(readBack); }
    void ResetReadBack() override { ++readBackResets; }

    // The status line and the result indicator as they stand.
    std::string status() const { return statuses.empty() ? "standby" : statuses.back(); }
    int icon() const { return icons.empty() ? 0 : icons.back(); }

    bool fieldsParse = true;  // false: a field does not parse, and the operator has been told
    RFSettings settings;
    std::function<void()> whileBoxOpen;

    std::vector<std::string> statuses;
    std::vector<int> icons;
    std::vector<Box> boxes;
    std::vector<RFReadBack> readBacks;
    int refreshes = 0;
    int readBackResets = 0;
};

// Carries frames as the serial adapter does: the text turned back into bytes.
class RecordingPort : public FrameSender {
public:
    void SendFrame(const std::string& frameText) override {
        if (refuses) throw PortRefused("port not open");
        std::vector<uint8_t> bytes;
        HexTextToBytes(frameText, bytes);
        sent.push_back(bytes);
    }
    bool refuses = false;
    std::vector<std::vector<uint8_t>> sent;
};

// A window timer on a clock the test moves by hand.
class ManualTimer : public ReplyTimer {
public:
    void Start(int milliseconds) override {
        ++starts;
        period = milliseconds;
        due = now + milliseconds;
    }
    void Stop() override { due.reset(); }
    bool running() const { return due.has_value(); }

    int now = 0;
    int period = 0;
    int starts = 0;
    std::optional<int> due;
};

// Keeps nothing, and says what it was asked to keep.
class RecordingStore : public SettingsStore {
public:
    SaveResult Save(const RFSettings& settings) override {
        saved.push_back(settings);
        if (onSave) onSave();
        return result;
    }
    std::vector<RFSettings> saved;
    std::function<void()> onSave;
    SaveResult result = SaveResult::Kept();
};
