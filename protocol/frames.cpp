/*
 * Turns settings into the hex text of a write frame, and a 13-byte response back into list entries
 * and numbers. Multi-byte values travel high byte first, and decoded codes count from 1 where list
 * entries count from 0. Nothing here keeps state or reports a range error: a value too large for
 * its bytes loses its high bits, so settings have to be checked before they are encoded.
 */
#include "protocol/frames.h"

#include <cstdio>

#include "protocol/number_text.h"
#include "protocol/parameter_tables.h"

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A read-back list entry from a wire code: 0 stands for the module's default code, codes past
// the table give the list's "error!" entry.
int DecodeEntry(uint8_t code, uint8_t codeForZero, int tableSize) {
    // With a three-entry table and default code 2, code 0 gives entry 1, code 3 gives entry 2 and
    // code 4 gives the error entry.
    const int effective = code == 0 ? codeForZero : code;
    return effective >= 1 && effective <= tableSize ? effective - 1 : ErrorEntry(tableSize);
}

}  // namespace

int32_t EncodeFrequency(const std::string& frequencyText, int band) {
    // The 0.0001 lifts values such as 434.7, stored as 434.69999..., over the truncation below.
    double x = ReadDecimalPrefix(frequencyText) + 0.0001;
    // The code counts tenths of a MHz above the band's base: with a base of 400, "434.7" becomes
    // 347.001 and is cut to 347. Without a valid band the plain MHz value is cut.
    if (band >= 0 && band < static_cast<int>(kBands.size())) x = (x - kBands[band].baseMHz) * 10;
    return TruncateToInt32(x);
}

std::string BuildWriteFrame(const RFSettings& s) {
    const uint32_t frequency = static_cast<uint32_t>(EncodeFrequency(s.frequencyText, s.band));
    std::array<uint8_t, kFrameLength> frame = {
        kWriteFrameHead,
        EntryCode(s.uartRate),
        EntryCode(s.power),
        static_cast<uint8_t>(frequency >> 8),
        static_cast<uint8_t>(frequency),
        static_cast<uint8_t>(s.localId >> 8),
        static_cast<uint8_t>(s.localId),
        static_cast<uint8_t>(s.targetAddress >> 8),
        static_cast<uint8_t>(s.targetAddress),
        EntryCode(s.rfRate),
        EntryCode(s.uartFormat),
        EntryCode(s.band),
        0,
    };
    frame[12] = FrameChecksum(frame);

    // Twelve groups of two digits and a blank plus the last pair make 38 characters, which leaves
    // one for the terminating zero.
    char text[kFrameLength * 3];
    std::snprintf(text, sizeof text, "%02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x",
                  frame[0], frame[1], frame[2], frame[3], frame[4], frame[5], frame[6], frame[7], frame[8],
                  frame[9], frame[10], frame[11], frame[12]);
    return text;
}

std::string BuildReadRequest() {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", kReadRequestByte);
    return text;
}

int HexTextToBytes(const std::string& text, std::vector<uint8_t>& out) {
    const std::size_t n = text.size();
    // Half the text length is always room enough, since each stored byte uses up two characters.
    out.assign(n / 2, 0);
    std::size_t i = 0;
    std::size_t k = 0;
    while (i < n) {
        // Blanks are skipped between pairs only: "f8 01" gives two bytes, "f 8" gives none.
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const int high = HexDigitValue(text[i++]);
        if (i >= n) break;  // a lone last digit is dropped
        const int low = HexDigitValue(text[i]);
        if (high < 0 || low < 0) break;
        out[k++] = static_cast<uint8_t>(high * 16 + low);
        ++i;
    }
    out.resize(k);
    return static_cast<int>(k);
}

uint8_t FrameChecksum(const std::array<uint8_t, 13>& message) {
    uint8_t sum = 0;
    // The sum wraps at 256, so 0xF0 + 0x20 gives 0x10. Byte 0 is left out, so a wrong first byte
    // doesn't show here and needs its own check.
    for (std::size_t i = 1; i <= 11; ++i) sum = static_cast<uint8_t>(sum + message[i]);
    return sum;
}

RFReadBack DecodeReadResponse(const std::array<uint8_t, 13>& m) {
    RFReadBack r{};
    r.uartRateEntry = DecodeEntry(m[1], 4, static_cast<int>(kUartRateTexts.size()));
    r.powerEntry = DecodeEntry(m[2], 8, static_cast<int>(kPowerTexts.size()));
    r.rfRateEntry = DecodeEntry(m[9], 3, static_cast<int>(kRfRateTexts.size()));
    r.uartFormatEntry = DecodeEntry(m[10], 1, static_cast<int>(kUartFormatTexts.size()));
    r.bandEntry = DecodeEntry(m[11], 2, static_cast<int>(kBands.size()));
    r.localId = static_cast<uint16_t>(m[5] << 8 | m[6]);
    r.targetAddress = static_cast<uint16_t>(m[7] << 8 | m[8]);

    // An invalid band has no base to add and would index past kBands, so the frequency stays
    // absent.
    if (r.bandEntry < static_cast<int>(kBands.size())) {
        const uint16_t code = static_cast<uint16_t>(m[3] << 8 | m[4]);
        // Single precision, as the module's tools have always computed it.
        const float frequency =
            static_cast<float>(code) * 0.1f + static_cast<float>(kBands[r.bandEntry].baseMHz);
        r.frequencyText = FormatOneDecimal(frequency);
    }
    return r;
}
