/*
 * Plays the module's side of the exchange, one byte at a time. Receive gathers a write frame in
 * `partial_`, which is empty between frames; a sound frame replaces the parameters in `kept_`, and
 * a read request is answered from them. The options bend this: fields that hold their value
 * whatever is written, spoiled read answers, extra bytes, or silence. Bytes must be fed in order
 * of arrival, since the gap between two decides whether a frame is dropped.
 */
#include "tools/module-sim/module_model.h"

namespace {

// uart-rate 4, power 8, frequency 0x0028 (434.0 MHz in band 433M), local-id 12345, target 0,
// rf-rate 3, uart-format 1, band 2.
constexpr std::array<uint8_t, 11> kDefaultParameters = {0x04, 0x08, 0x00, 0x28, 0x30, 0x39,
                                                        0x00, 0x00, 0x03, 0x01, 0x02};

}  // namespace

ModuleModel::ModuleModel(const SimOptions& options) : options_(options), kept_(kDefaultParameters) {
    ApplyIgnoredFields();
}

uint8_t ModuleModel::Checksum(const uint8_t* parameters11) {
    unsigned sum = 0;
    for (int i = 0; i < 11; ++i) {
        sum += parameters11[i];
    }
    // The low byte of the sum: kDefaultParameters add up to 163, so 0xA3.
    return static_cast<uint8_t>(sum & 0xFF);
}

std::optional<std::vector<uint8_t>> ModuleModel::Receive(uint8_t byte, Nanos arrivedAt) {
    // The late byte is not lost: with the old frame gone, it is looked at as the start of a new
    // one.
    if (!partial_.empty() && arrivedAt - lastByteAt_ > kInterByteTimeout) {
        partial_.clear();
    }
    lastByteAt_ = arrivedAt;

    if (partial_.empty()) {
        if (byte == kReadRequest) {
            return Finish(ReadResponse());
        }
        if (byte == kWriteHead) {
            partial_.push_back(byte);
        }
        return std::nullopt;  // anything else between frames is noise
    }

    // Inside a frame a byte equal to kReadRequest or kWriteHead is plain data.
    partial_.push_back(byte);
    if (partial_.size() < kMessageLength) {
        return std::nullopt;
    }
    std::vector<uint8_t> frame;
    // Empties `partial_` before the checksum is tested, so a damaged frame leaves nothing behind
    // for the next.
    frame.swap(partial_);
    if (Checksum(&frame[1]) != frame[12]) {
        return std::nullopt;  // the module ignores a damaged frame: no answer at all
    }
    Keep(&frame[1]);
    return Finish({'O', 'K'});
}

void ModuleModel::Keep(const uint8_t* parameters11) {
    for (int i = 0; i < 11; ++i) {
        kept_[i] = parameters11[i];
    }
    // Laid over the new values each time, so the write is answered OK while a read still shows the
    // fixed fields.
    ApplyIgnoredFields();
}

void ModuleModel::ApplyIgnoredFields() {
    for (const FieldOverride& field : options_.ignoredFields) {
        // Offsets count from the frame's head, which `kept_` leaves out: offset 5, width 2 and
        // value 12345 set kept_[4] to 0x30 and kept_[5] to 0x39.
        std::size_t index = static_cast<std::size_t>(field.offset - 1);
        if (field.width == 2) {
            kept_[index] = static_cast<uint8_t>(field.value >> 8);
            kept_[index + 1] = static_cast<uint8_t>(field.value & 0xFF);
        } else {
            kept_[index] = static_cast<uint8_t>(field.value);
        }
    }
}

std::vector<uint8_t> ModuleModel::ReadResponse() const {
    std::vector<uint8_t> response;
    response.reserve(kMessageLength);
    response.push_back(options_.badHead ? 0x00 : kReadHead);
    response.insert(response.end(), kept_.begin(), kept_.end());
    uint8_t sum = Checksum(kept_.data());
    response.push_back(options_.badChecksum ? static_cast<uint8_t>(sum + 1) : sum);
    return response;
}

std::vector<uint8_t> ModuleModel::Finish(std::vector<uint8_t> reply) const {
    // Silence is an empty reply, not nullopt, and a write has been kept by then.
    if (options_.silent) {
        return {};
    }
    reply.insert(reply.end(), options_.extraBytes, 0x00);
    return reply;
}
