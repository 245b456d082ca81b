#include "protocol/module_exchange.h"

#include <cstdio>

#include "protocol/exchange_messages.h"
#include "protocol/number_text.h"
#include "protocol/parameter_tables.h"
#include "protocol/text_encoding.h"
#include "protocol/translatable.h"

namespace {

constexpr const char* kStatusWaiting = QV880_TRANSLATE_NOOP("qv880", "wait...");
constexpr const char* kStatusWritten = QV880_TRANSLATE_NOOP("qv880", "Success");
constexpr const char* kStatusRead =
    QV880_TRANSLATE_NOOP("qv880", "Copmlete");  // the module's tools have always spelled it so
constexpr const char* kStatusFailed = QV880_TRANSLATE_NOOP("qv880", "Fail");

// The frequency field holds at most five CP936 bytes, e.g. "434.5".
constexpr std::size_t kMaxFrequencyTextBytes = 5;

}  // namespace

void RxBuffer::Add(uint8_t byte) {
    if (count < kSlots) ++count;
    slot[count] = byte;
}

CModuleExchange::CModuleExchange(ExchangeDisplay& display, FrameSender& sender, ReplyTimer& timer,
                                 SettingsStore& store, ExchangeObserver* observer)
    : display_(display), sender_(sender), timer_(timer), store_(store), observer_(observer) {}

void CModuleExchange::StartWrite() {
    ExchangeOutcome refused{ExchangeEnd::kRefused, ExchangeRequest::kWrite};
    if (!display_.ExchangeFromWindow()) {
        Report(refused);
        return;
    }
    ClearReceiveLog();
    const RFSettings settings = display_.CurrentSettings();
    if (const char* message = RefusalOf(settings)) {
        refused.message = message;
        Report(refused);
        display_.ShowMessage(message, kCaptionInputError);
        return;
    }

    rx_.Clear();
    readBackOf_.reset();
    sendText_ = BuildWriteFrame(settings);
    SendReportingFailure(ExchangeRequest::kWrite, sendText_);
    // Only once the port took the frame: a late acknowledgement of an earlier write must save the
    // set that write carried, not one the module never received.
    lastWritten_ = settings;
}

const char* CModuleExchange::RefusalOf(const RFSettings& s) {
    // The band's own check first, as atof reads the text: an empty text, "abc" or a Chinese
    // character reads as 0 and gets the band's box, as operators know it.
    if (s.band >= 0 && s.band < static_cast<int>(kBands.size())) {
        const BandInfo& band = kBands[s.band];
        const double f = ReadDecimalPrefix(s.frequencyText);
        // "not >= min" rather than "< min", so that a NaN would be refused too.
        if (f > band.maxMHz || !(f >= band.minMHz) || Cp936Length(s.frequencyText) > kMaxFrequencyTextBytes) {
            return kFrequencyOutOfRange[s.band];
        }
    }
    // A number with something after it, which passes the band's check but would go out as
    // another value ("434,5" as 434.0), gets a box of its own. Text with no number at all and no
    // band to check it against goes out as 0, as it always did: there is nothing to misread.
    if (HasDecimalPrefix(s.frequencyText) && !IsReadWhole(s.frequencyText)) return kFrequencyNotANumber;
    if (s.localId > kMaxModuleAddress) return kLocalIdOutOfRange;
    if (s.targetAddress > kMaxModuleAddress) return kTargetOutOfRange;
    return nullptr;
}

void CModuleExchange::StartRead() {
    readBackOf_.reset();
    try {
        SendReadRequest();
    } catch (...) {
        Report({ExchangeEnd::kSendFailed, ExchangeRequest::kRead});
        throw;
    }
}

void CModuleExchange::SendReadRequest() {
    rx_.Clear();
    ClearReceiveLog();
    display_.ResetReadBack();
    display_.Refresh();
    sendText_ = BuildReadRequest();
    Send(ExchangeRequest::kRead, sendText_);
}

void CModuleExchange::SendReportingFailure(ExchangeRequest mode, const std::string& frameText) {
    try {
        Send(mode, frameText);
    } catch (...) {
        Report({ExchangeEnd::kSendFailed, mode});
        throw;
    }
}

void CModuleExchange::Send(ExchangeRequest mode, const std::string& frameText) {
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
    if (observer_) observer_->FrameTaken(mode);
    timer_.Start(kReplyTimeoutMs);
    display_.SetResultIcon(kIconWaiting);
}

void CModuleExchange::OnBytesReceived(const std::vector<uint8_t>& bytes) {
    for (const uint8_t b : bytes) {
        rx_.Add(b);
        received_.push_back(b);
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", b);
        receiveLog_ += hex;
    }
}

void CModuleExchange::Evaluate() {
    switch (mode_) {
        case ExchangeRequest::kWrite:
            EvaluateWriteReply();
            break;
        case ExchangeRequest::kRead:
            EvaluateReadReply();
            break;
        case ExchangeRequest::kNone:
            break;
    }
}

void CModuleExchange::EvaluateWriteReply() {
    if (rx_.count != 2 || rx_.slot[1] != kAcknowledgement[0] || rx_.slot[2] != kAcknowledgement[1]) return;
    timer_.Stop();
    ExchangeOutcome acknowledged{ExchangeEnd::kAcknowledged, ExchangeRequest::kWrite};
    acknowledged.received = received_;
    acknowledged.written = lastWritten_;
    display_.SetStatusText(kStatusWritten);
    display_.SetResultIcon(kIconDone);
    // The read request goes out before the save, so the module is not kept waiting on the disk;
    // the save follows in this same call, so nothing is handled in between, and the line, the file
    // and the display end as if it had come first.
    readBackOf_ = lastWritten_;
    try {
        SendReadRequest();
    } catch (...) {
        SaveAcknowledged(acknowledged);  // the module did take the write
        Report({ExchangeEnd::kSendFailed, ExchangeRequest::kRead});
        throw;
    }
    SaveAcknowledged(acknowledged);
}

void CModuleExchange::SaveAcknowledged(ExchangeOutcome& acknowledged) {
    // The set the frame carried, not the lists as they stand now: the file keeps what the module took.
    if (acknowledged.written) acknowledged.saved = store_.Save(*acknowledged.written);
    Report(acknowledged);
}

void CModuleExchange::EvaluateReadReply() {
    if (rx_.count != static_cast<int>(kFrameLength)) return;
    timer_.Stop();
    // Copied before any box opens: bytes arriving meanwhile start a new accumulation.
    std::array<uint8_t, kFrameLength> response{};
    for (std::size_t i = 0; i < kFrameLength; ++i) response[i] = rx_.slot[i + 1];
    rx_.count = 0;
    ExchangeOutcome outcome{ExchangeEnd::kReadBack, ExchangeRequest::kRead};
    outcome.received = received_;

    if (FrameChecksum(response) != response[12]) {
        outcome.end = ExchangeEnd::kBadChecksum;
        outcome.message = kChecksumError;
    } else if (response[0] != kReadResponseHead) {
        outcome.end = ExchangeEnd::kBadHead;
        outcome.message = kHeadError;
    }
    if (outcome.end != ExchangeEnd::kReadBack) {
        // A damaged response shows nothing decoded: the read-backs stay at "standby".
        display_.SetStatusText(kStatusFailed);
        display_.SetResultIcon(kIconFailed);
        // Told before the box: a response handled inside the box's own event loop is a later end.
        Report(outcome);
        display_.ShowMessage(outcome.message, kCaptionReadError);
        display_.Refresh();
        return;
    }
    outcome.readBack = DecodeReadResponse(response);
    outcome.written = readBackOf_;
    display_.ShowReadBack(*outcome.readBack);
    display_.Refresh();
    display_.SetStatusText(kStatusRead);
    display_.SetResultIcon(kIconDone);
    Report(outcome);
}

void CModuleExchange::OnTimeout() {
    timer_.Stop();
    display_.SetStatusText(kStatusFailed);
    display_.SetResultIcon(kIconFailed);
    ExchangeOutcome timedOut{ExchangeEnd::kTimedOut, mode_};
    timedOut.received = received_;
    Report(timedOut);
}

void CModuleExchange::ClearReceiveLog() {
    receiveLog_.clear();
    received_.clear();
}

void CModuleExchange::Report(const ExchangeOutcome& outcome) {
    if (observer_) observer_->ExchangeEnded(outcome);
}
