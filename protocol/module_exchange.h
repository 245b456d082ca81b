// The conversation with the module: one write or read exchange at a time, its reply timer, the
// status line and the result indicator. It sees no window, port, timer or file: whoever creates
// it hands it the operations below.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/exchange_outcome.h"
#include "protocol/frames.h"

// Icon resources the controller shows in the result indicator.
enum ResultIcon : int {
    kIconDone = 135,     // green check mark
    kIconFailed = 136,   // red cross
    kIconWaiting = 139,  // navy double chevron
};

// What the controller needs of the window.
class ExchangeDisplay {
public:
    virtual ~ExchangeDisplay() = default;
    // Takes the frequency, local ID and target address fields into the bound values; false when a
    // numeric field does not hold an unsigned integer (the operator has been told).
    virtual bool ExchangeFromWindow() = 0;
    // The bound frequency, local ID and target address with the five write-side list selections.
    virtual RFSettings CurrentSettings() const = 0;
    // Copies the values the program changes (send text, receive log, read-backs) into the fields.
    virtual void Refresh() = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetResultIcon(int iconId) = 0;
    // A modal box with an OK button and no icon.
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    virtual void ShowReadBack(const RFReadBack& readBack) = 0;
    // RF rate and power read-backs to "standby", local ID read-back 99999, frequency "standby".
    virtual void ResetReadBack() = 0;
};

// Sends a frame text to the module. Throws the port's error when the port refuses the data.
class FrameSender {
public:
    virtual ~FrameSender() = default;
    virtual void SendFrame(const std::string& frameText) = 0;
};

// The reply timer. Starting it again restarts it.
class ReplyTimer {
public:
    virtual ~ReplyTimer() = default;
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
};

// Keeps the last acknowledged parameter set.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual SaveResult Save(const RFSettings& settings) = 0;
};

// The receive accumulator: 19 slots numbered 1 to 19 and a count; once full, further bytes
// overwrite slot 19.
struct RxBuffer {
    static constexpr int kSlots = 19;
    int count = 0;
    std::array<uint8_t, kSlots + 1> slot{};  // slot[0] unused, so slot numbers read as written

    void Clear() { *this = RxBuffer{}; }
    void Add(uint8_t byte);
};

class CModuleExchange {
public:
    static constexpr int kReplyTimeoutMs = 1500;

    // `observer`, when given, hears how each exchange ended.
    CModuleExchange(ExchangeDisplay& display, FrameSender& sender, ReplyTimer& timer, SettingsStore& store,
                    ExchangeObserver* observer = nullptr);

    void StartWrite();
    void StartRead();
    void OnBytesReceived(const std::vector<uint8_t>& bytes);
    void Evaluate();
    void OnTimeout();

    // The request last sent: kWrite after a write frame, kRead after a read request; kNone before either.
    ExchangeRequest mode() const { return mode_; }
    const RxBuffer& rxBuffer() const { return rx_; }
    const std::string& sendText() const { return sendText_; }
    const std::string& receiveLog() const { return receiveLog_; }

    // The box text that refuses these settings, or nothing: what StartWrite checks before it sends,
    // for whoever must judge a set before any port is open.
    static const char* RefusalOf(const RFSettings& settings);

private:
    void Send(ExchangeRequest mode, const std::string& frameText);
    // Send, telling the observer when the port refuses.
    void SendReportingFailure(ExchangeRequest mode, const std::string& frameText);
    // StartRead's steps, without telling the observer when the port refuses.
    void SendReadRequest();
    // Saves the acknowledged set, if a frame of ours was awaiting the acknowledgement, and tells
    // the observer with what result.
    void SaveAcknowledged(ExchangeOutcome& acknowledged);
    void EvaluateWriteReply();
    void EvaluateReadReply();
    void ClearReceiveLog();
    void Report(const ExchangeOutcome& outcome);

    ExchangeDisplay& display_;
    FrameSender& sender_;
    ReplyTimer& timer_;
    SettingsStore& store_;
    ExchangeObserver* observer_;

    ExchangeRequest mode_ = ExchangeRequest::kNone;
    RxBuffer rx_;
    std::string sendText_;
    std::string receiveLog_;
    std::vector<uint8_t> received_;  // the receive log's bytes, for the observer
    // What the last write frame the port took carried, saved when acknowledged; nothing before one.
    std::optional<RFSettings> lastWritten_;
    // The acknowledged set the pending read reads back; nothing for a plain read.
    std::optional<RFSettings> readBackOf_;
};
