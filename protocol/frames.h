// The four messages of the module's serial protocol, the records they carry and their codecs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The write-side parameters as the operator chose them. List fields are indices into the
// parameter tables, -1 when the list has no selection.
struct RFSettings {
    std::string frequencyText;  // MHz as typed, e.g. "434.0"
    int band;
    uint32_t localId;
    uint32_t targetAddress;
    int rfRate;
    int power;
    int uartRate;
    int uartFormat;
};

// A decoded read response, in the entries of the window's read-back lists.
struct RFReadBack {
    int rfRateEntry;
    int powerEntry;
    int bandEntry;
    std::optional<std::string> frequencyText;  // absent when the band code is invalid
    int uartRateEntry;
    int uartFormatEntry;
    uint16_t localId;
    uint16_t targetAddress;
};

inline constexpr uint8_t kWriteFrameHead = 0xF8;
inline constexpr uint8_t kReadRequestByte = 0xC8;
inline constexpr uint8_t kReadResponseHead = 0xC9;
inline constexpr std::size_t kFrameLength = 13;
inline constexpr std::array<uint8_t, 2> kAcknowledgement = {0x4F, 0x4B};  // "OK"
// The local ID and the target address travel as 16 bits each.
inline constexpr uint32_t kMaxModuleAddress = 65535;

// The write frame as text: thirteen bytes, two lowercase hex digits each, single blanks between.
std::string BuildWriteFrame(const RFSettings& settings);

// The read request as text: "c8".
std::string BuildReadRequest();

// Turns frame text back into bytes; stops at the first pair that is not two hex digits.
int HexTextToBytes(const std::string& text, std::vector<uint8_t>& out);

// The 8-bit sum of bytes 1 to 11 of a 13-byte message.
uint8_t FrameChecksum(const std::array<uint8_t, 13>& message);

// Decodes bytes 1 to 11 of a read response; bytes 0 and 12 are the caller's to check.
RFReadBack DecodeReadResponse(const std::array<uint8_t, 13>& message);

// The frequency code of bytes 3 and 4, as the write frame carries it (before taking 16 bits).
int32_t EncodeFrequency(const std::string& frequencyText, int band);
