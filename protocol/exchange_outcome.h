// How an exchange with the module ended, said once per end to whoever has to act on it: the
// command-line tool, a station that may commit a record only after a verified write, the tests.
// Nobody has to guess the end from what the display was told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/frames.h"

enum class ExchangeEnd {
    kRefused,       // a write refused before sending: a field did not parse or a value is out of range
    kAcknowledged,  // the module answered the write frame with "OK"; the read-back follows at once
    kReadBack,      // a complete read response with a sound checksum and first byte, decoded
    kBadChecksum,   // a complete read response whose checksum does not match
    kBadHead,       // a complete read response that does not start with 0xC9
    kTimedOut,      // no complete reply within the reply limit
    kSendFailed,    // the port refused the frame; its error goes on to the caller
};

// Which request an end answers, and which request the controller last sent: 'W' a write frame,
// 'R' a read request, '\0' neither yet.
enum class ExchangeRequest : char { kNone = '\0', kWrite = 'W', kRead = 'R' };

// Whether the settings store kept a set, and in the system's words why not.
struct SaveResult {
    bool kept = true;
    std::string reason;

    static SaveResult Kept() { return {}; }
    static SaveResult Failed(std::string why) { return {false, std::move(why)}; }
};

struct ExchangeOutcome {
    ExchangeOutcome() = default;
    ExchangeOutcome(ExchangeEnd anEnd, ExchangeRequest aRequest) : end(anEnd), request(aRequest) {}

    ExchangeEnd end = ExchangeEnd::kTimedOut;
    ExchangeRequest request = ExchangeRequest::kNone;
    // kRefused, kBadChecksum, kBadHead: the text of the box the operator was shown; empty after the
    // prompt of a field that did not parse.
    std::string message;
    // kAcknowledged: the set the acknowledged frame carried, and what the store made of it (nothing
    // when no frame of ours was awaiting the acknowledgement). kReadBack: the acknowledged set this
    // read reads back; nothing for a plain read.
    std::optional<RFSettings> written;
    std::optional<SaveResult> saved;
    // kReadBack: the decoded response.
    std::optional<RFReadBack> readBack;
    // Every byte received since the request, in arrival order (for kTimedOut: what did arrive).
    std::vector<uint8_t> received;
};

class ExchangeObserver {
public:
    virtual ~ExchangeObserver() = default;
    // Called once per end, once the status line and the result icon show it and before the
    // controller's own box about it opens (a field's prompt has been shown already). Apart from
    // that box, the call is the controller's last step for the end. An acknowledgement is told
    // after the read request has gone out and the set has been saved.
    virtual void ExchangeEnded(const ExchangeOutcome& outcome) = 0;
    // The port has taken a frame of `request`, before its reply timer starts: from here on the module
    // may hold what a write frame carried.
    virtual void FrameTaken(ExchangeRequest /*request*/) {}
};
