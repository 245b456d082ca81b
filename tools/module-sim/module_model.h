// The module as seen from its serial line: a byte-by-byte receiver for the write frame and the read
// request, the parameter bytes it keeps, and the replies it gives (with the reply faults applied).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/module-sim/sim_clock.h"
#include "tools/module-sim/sim_options.h"

class ModuleModel {
public:
    static constexpr std::size_t kMessageLength = 13;
    static constexpr uint8_t kWriteHead = 0xF8;
    static constexpr uint8_t kReadRequest = 0xC8;
    static constexpr uint8_t kReadHead = 0xC9;
    // A partial frame is forgotten when the next byte comes later than this.
    static constexpr Nanos kInterByteTimeout = 100 * kNanosPerMilli;

    explicit ModuleModel(const SimOptions& options);

    // Takes one received byte. When it completes a valid frame, returns the reply to send: empty
    // when the module is told to stay silent. Nothing for all other bytes.
    std::optional<std::vector<uint8_t>> Receive(uint8_t byte, Nanos arrivedAt);

    // Bytes 1 to 11 of the parameter set as the module holds it now.
    const std::array<uint8_t, 11>& Kept() const { return kept_; }

    static uint8_t Checksum(const uint8_t* parameters11);

private:
    void Keep(const uint8_t* parameters11);
    void ApplyIgnoredFields();
    std::vector<uint8_t> Finish(std::vector<uint8_t> reply) const;
    std::vector<uint8_t> ReadResponse() const;

    const SimOptions& options_;
    std::array<uint8_t, 11> kept_;
    std::vector<uint8_t> partial_;  // a write frame being received, head included
    Nanos lastByteAt_ = 0;
};
