#include "protocol/module_exchange.h"

#include <cstdio>

#include "protocol/number_text.h"
#include "protocol/parameter_tables.h"
#include "protocol/text_encoding.h"

namespace {

constexpr const char* kStatusWaiting = "wait...";
constexpr const char* kStatusWritten = "Success";
constexpr const char* kStatusRead = "Copmlete";  // the module's tools have always spelled it so
constexpr const char* kStatusFailed = "Fail";

constexpr const char* kCaptionInputError = "出错了!";
constexpr const char* kCaptionReadError = "读取出错!";
// One message per band, in band order.
constexpr const char* kFrequencyOutOfRange[] = {"频率设置超出范围1!", "频率设置超出范围2!",
                                                "频率设置超出范围3!"};
constexpr const char* kLocalIdOutOfRange = "本机ID设置超出范围!      ";
constexpr const char* kTargetOutOfRange = "目标ID设置超出范围!      ";
constexpr const char* kChecksumError = "校验错误!";
constexpr const char* kHeadError = "读取错误!";

// The frequency field holds at most five CP936 bytes, e.g. "434.5".
constexpr std::size_t kMaxFrequencyTextBytes = 5;

}  // namespace

void RxBuffer::Add(uint8_t byte) {
    if (count < kSlots) ++count;
    slot[count] = byte;
}

CModuleExchange::CModuleExchange(ExchangeDisplay& display, FrameSender& sender, ReplyTimer& timer,
                                 SettingsStore& store)
    : display_(display), sender_(sender), timer_(timer), store_(store) {}

void CModuleExchange::StartWrite() {
    if (!display_.ExchangeFromWindow()) return;
    receiveLog_.clear();
    const RFSettings settings = display_.CurrentSettings();
    if (!ValidateForWrite(settings)) return;

    rx_.Clear();
    sendText_ = BuildWriteFrame(settings);
    Send(kWrite, sendText_);
    // Only once the port took the frame: a late acknowledgement of an earlier write must save the
    // set that write carried, not one the module never received.
    lastWritten_ = settings;
}

bool CModuleExchange::ValidateForWrite(const RFSettings& s) {
    if (s.band >= 0 && s.band < static_cast<int>(kBands.size())) {
        const BandInfo& band = kBands[s.band];
        const double f = ReadDecimalPrefix(s.frequencyText);
        // "not >= min" rather than "< min", so that a NaN would be refused too.
        if (f > band.maxMHz || !(f >= band.minMHz) || Cp936Length(s.frequencyText) > kMaxFrequencyTextBytes) {
            display_.ShowMessage(kFrequencyOutOfRange[s.band], kCaptionInputError);
            return false;
        }
    }
    if (s.localId > kMaxAddress) {
        display_.ShowMessage(kLocalIdOutOfRange, kCaptionInputError);
        return false;
    }
    if (s.targetAddress > kMaxAddress) {
        display_.ShowMessage(kTargetOutOfRange, kCaptionInputError);
        return false;
    }
    return true;
}

void CModuleExchange::StartRead() {
    rx_.Clear();
    receiveLog_.clear();
    display_.ResetReadBack();
    display_.Refresh();
    sendText_ = BuildReadRequest();
    Send(kRead, sendText_);
}

void CModuleExchange::Send(Mode mode, const std::string& frameText) {
    mode_ = mode;
    display_.SetStatusText(kStatusWaiting);
    try {
        sender_.SendFrame(frameText);
    } catch (...) {
        // The port's error goes on to whoever shows it; the status must not wait for a reply
        // that cannot come, nor may an earlier request's timer report on this one later.
        timer_.Stop();
        display_.SetStatusText(kStatusFailed);
        display_.SetResultIcon(kIconFailed);
        throw;
    }
    timer_.Start(kReplyTimeoutMs);
    display_.SetResultIcon(kIconWaiting);
}

void CModuleExchange::OnBytesReceived(const std::vector<uint8_t>& bytes) {
    for (const uint8_t b : bytes) {
        rx_.Add(b);
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", b);
        receiveLog_ += hex;
    }
}

void CModuleExchange::Evaluate() {
    switch (mode_) {
        case kWrite:
            EvaluateWriteReply();
            break;
        case kRead:
            EvaluateReadReply();
            break;
        case kNone:
            break;
    }
}

void CModuleExchange::EvaluateWriteReply() {
    if (rx_.count != 2 || rx_.slot[1] != kAcknowledgement[0] || rx_.slot[2] != kAcknowledgement[1]) return;
    timer_.Stop();
    // The set the frame carried, not the lists as they stand now: the file keeps what the module took.
    if (lastWritten_) store_.Save(*lastWritten_);
    display_.Refresh();
    display_.SetStatusText(kStatusWritten);
    display_.SetResultIcon(kIconDone);
    StartRead();
}

void CModuleExchange::EvaluateReadReply() {
    if (rx_.count != static_cast<int>(kFrameLength)) return;
    timer_.Stop();
    // Copied before any box opens: bytes arriving meanwhile start a new accumulation.
    std::array<uint8_t, kFrameLength> response{};
    for (std::size_t i = 0; i < kFrameLength; ++i) response[i] = rx_.slot[i + 1];
    rx_.count = 0;

    const char* error = nullptr;
    if (FrameChecksum(response) != response[12]) {
        error = kChecksumError;
    } else if (response[0] != kReadResponseHead) {
        error = kHeadError;
    }
    if (error) {
        // A damaged response shows nothing decoded: the read-backs stay at "standby".
        display_.SetStatusText(kStatusFailed);
        display_.SetResultIcon(kIconFailed);
        display_.ShowMessage(error, kCaptionReadError);
        display_.Refresh();
        return;
    }
    display_.ShowReadBack(DecodeReadResponse(response));
    display_.Refresh();
    display_.SetStatusText(kStatusRead);
    display_.SetResultIcon(kIconDone);
}

void CModuleExchange::OnTimeout() {
    timer_.Stop();
    display_.SetStatusText(kStatusFailed);
    display_.SetResultIcon(kIconFailed);
}
