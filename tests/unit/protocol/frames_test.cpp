/*
 * Checks the codec that turns radio settings into a 13-byte write frame, written as hex text, and
 * turns a 13-byte read response back into table entries. The frame tests pass the text from
 * BuildWriteFrame through HexTextToBytes and look at single positions; the response tests change a
 * copy of kExampleResponse and decode it. Both layouts keep the frame kind in byte 0, the
 * frequency code in bytes 3 and 4, the addresses in bytes 5 to 8 and the sum of bytes 1 to 11 in
 * byte 12. The tests share constants but no changing state, so their order does not matter.
 */
#include "protocol/frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "protocol/parameter_tables.h"

namespace {

// UART rate "9.6  kbps", power "20   dBm", 434.0 MHz in "433M", local ID 12345, target 0,
// RF rate "10   kbps", UART format "8 N 1".
RFSettings ExampleSettings() { return RFSettings{"434.0", 1, 12345, 0, 2, 7, 3, 0}; }

// Drops the count that HexTextToBytes returns, so text that stops parsing early shows up as a
// short vector. That is why tests assert a size of 13 before they first index into a frame.
std::vector<uint8_t> Bytes(const std::string& frameText) {
    std::vector<uint8_t> bytes;
    HexTextToBytes(frameText, bytes);
    return bytes;
}

// Places the list does not fill stay 0 through the empty braces. The list may hold at most 13
// values, since std::copy does not check the size of m.
std::array<uint8_t, 13> Response(std::initializer_list<uint8_t> bytes) {
    std::array<uint8_t, 13> m{};
    std::copy(bytes.begin(), bytes.end(), m.begin());
    return m;
}

// The example write frame with C9 instead of F8 in front. Byte 0 is outside the sum, so both end
// in the same checksum: in hex, 04+08+28+30+39+03+01+02 = A3.
const std::array<uint8_t, 13> kExampleResponse =
    Response({0xC9, 0x04, 0x08, 0x00, 0x28, 0x30, 0x39, 0x00, 0x00, 0x03, 0x01, 0x02, 0xA3});

// One tuple lets a single EXPECT_EQ compare the whole read-back. A field added to RFReadBack has
// to be added here too, or the round-trip test will not notice it.
auto Fields(const RFReadBack& r) {
    return std::make_tuple(r.uartRateEntry, r.powerEntry, r.bandEntry, r.frequencyText, r.rfRateEntry,
                           r.uartFormatEntry, r.localId, r.targetAddress);
}

// List indexes travel plus one: UART rate 3 gives 04, power 7 gives 08, RF rate 2 gives 03, UART
// format 0 gives 01 and band 1 gives 02. The frequency counts tenths of a MHz above the band's
// base, so 434.0 gives (434 - 430) * 10 = 40, or 00 28. Local ID 12345 is 30 39.
TEST(WriteFrame, ExampleSettingsGiveTheKnownFrame) {
    EXPECT_EQ(BuildWriteFrame(ExampleSettings()), "f8 04 08 00 28 30 39 00 00 03 01 02 a3");
}

TEST(WriteFrame, ReadRequestIsC8) { EXPECT_EQ(BuildReadRequest(), "c8"); }

TEST(WriteFrame, AddressesAreBigEndianAndTakeTheLow16Bits) {
    RFSettings s = ExampleSettings();
    s.localId = 65535;
    s.targetAddress = 0x1234;
    std::vector<uint8_t> frame = Bytes(BuildWriteFrame(s));
    ASSERT_EQ(frame.size(), 13u);
    EXPECT_EQ(frame[5], 0xFF);
    EXPECT_EQ(frame[6], 0xFF);
    EXPECT_EQ(frame[7], 0x12);
    EXPECT_EQ(frame[8], 0x34);
    // The controller refuses larger values first; the codec itself just keeps 16 bits.
    s.localId = 65536 + 7;
    frame = Bytes(BuildWriteFrame(s));
    EXPECT_EQ(frame[5], 0x00);
    EXPECT_EQ(frame[6], 0x07);
}

// Index -1, a list with nothing selected, and index 255 both give code 0, so the code alone cannot
// tell them apart.
TEST(WriteFrame, ListCodesAreIndexPlusOneModulo256) {
    const std::vector<std::pair<int, uint8_t>> cases = {{-1, 0}, {0, 1}, {7, 8}, {254, 255}, {255, 0}};
    for (const auto& [index, code] : cases) {
        SCOPED_TRACE(index);
        EXPECT_EQ(EntryCode(index), code);
    }
    // Nothing selected anywhere: every list byte is 0, and the checksum still covers bytes 1 to 11.
    const RFSettings none{"434.0", -1, 0, 0, -1, -1, -1, -1};
    // Without a band there is no base to subtract, so 434 itself goes out as 01 b2, and 01 + b2
    // gives the checksum b3.
    EXPECT_EQ(BuildWriteFrame(none), "f8 00 00 01 b2 00 00 00 00 00 00 00 b3");
}

struct FrequencyCase {
    const char* text;
    int band;
    uint16_t code;  // bytes 3 and 4 of the write frame
};

// GoogleTest finds PrintTo through the argument's namespace, so it has to stay in the same
// namespace as FrequencyCase.
void PrintTo(const FrequencyCase& c, std::ostream* os) { *os << '"' << c.text << "\" in band " << c.band; }

class FrequencyEncoding : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(FrequencyEncoding, FrameCarriesTheCode) {
    const FrequencyCase& c = GetParam();
    RFSettings s = ExampleSettings();
    s.frequencyText = c.text;
    s.band = c.band;
    const std::vector<uint8_t> frame = Bytes(BuildWriteFrame(s));
    ASSERT_EQ(frame.size(), 13u);
    // The shift binds tighter than the |, so this joins high and low byte: 03 and E8 give 1000 for
    // 960 in band 2.
    EXPECT_EQ(frame[3] << 8 | frame[4], c.code) << "\"" << c.text << "\" in band " << c.band;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrequencyEncoding,
    ::testing::Values(
        // Band limits.
        FrequencyCase{"290", 0, 0}, FrequencyCase{"340", 0, 500}, FrequencyCase{"430", 1, 0},
        FrequencyCase{"510", 1, 800}, FrequencyCase{"860", 2, 0}, FrequencyCase{"960", 2, 0x03E8},
        // The + 0.0001 lifts 434.7 (434.69999...) to 47; hundredths are dropped, not rounded.
        FrequencyCase{"915", 2, 550}, FrequencyCase{"915.9", 2, 559}, FrequencyCase{"290.7", 0, 7},
        FrequencyCase{"433.92", 1, 39}, FrequencyCase{"434.7", 1, 47}, FrequencyCase{"434.79", 1, 47},
        // atof's prefix rules.
        FrequencyCase{" \t434.5MHz", 1, 45}, FrequencyCase{"4.347e2", 1, 47}, FrequencyCase{"434,7", 1, 40},
        // A band outside 0 to 2 sends the integer part itself.
        FrequencyCase{"434.0", -1, 0x01B2}, FrequencyCase{"434.0", 3, 0x01B2}, FrequencyCase{"abc", -1, 0},
        // Below the base: truncation toward zero of -2909.999, in 16 bits.
        FrequencyCase{"-1", 0, static_cast<uint16_t>(-2909)}));

TEST(FrameChecksum, SumsBytes1To11Modulo256) {
    EXPECT_EQ(FrameChecksum(kExampleResponse), 0xA3);
    std::array<uint8_t, 13> m{};
    // Eleven bytes of FF add up to 2805, which is 245 modulo 256. Counting byte 0 or byte 12 as
    // well would give 244.
    m.fill(0xFF);
    EXPECT_EQ(FrameChecksum(m), (11 * 0xFF) % 256);  // bytes 0 and 12 are not counted
}

TEST(ReadResponse, ExampleDecodes) {
    const RFReadBack r = DecodeReadResponse(kExampleResponse);
    EXPECT_EQ(r.uartRateEntry, 3);
    EXPECT_EQ(r.powerEntry, 7);
    EXPECT_EQ(r.bandEntry, 1);
    EXPECT_EQ(r.frequencyText, std::optional<std::string>("434.0"));
    EXPECT_EQ(r.localId, 12345);
    EXPECT_EQ(r.targetAddress, 0);
    EXPECT_EQ(r.rfRateEntry, 2);
    EXPECT_EQ(r.uartFormatEntry, 0);
}

// Code 0 does not become entry -1 but falls back to a default entry. With band code 0 the base is
// 430, so 2F = 47 tenths gives 434.7. Byte 12 keeps its old value although the sum has changed, so
// decoding does not depend on the checksum.
TEST(ReadResponse, ZeroCodesReadAsTheModuleDefaults) {
    std::array<uint8_t, 13> m = kExampleResponse;
    for (int i : {1, 2, 9, 10, 11}) m[i] = 0;
    m[3] = 0x00;
    m[4] = 0x2F;
    const RFReadBack r = DecodeReadResponse(m);
    EXPECT_STREQ(kUartRateTexts[r.uartRateEntry], "9.6  kbps");
    EXPECT_STREQ(kPowerTexts[r.powerEntry], "20   dBm");
    EXPECT_STREQ(kRfRateTexts[r.rfRateEntry], "10   kbps");
    EXPECT_STREQ(kUartFormatTexts[r.uartFormatEntry], "8 N 1");
    EXPECT_STREQ(kBands[r.bandEntry].text, "433M");
    EXPECT_EQ(r.frequencyText, std::optional<std::string>("434.7"));  // base 430
}

// Inside a table the entry is the code minus one; higher codes share one extra entry behind it.
// For power, code 8 gives entry 7, while 9 and FF both give 8.
TEST(ReadResponse, CodesPastEachTableGiveItsErrorEntry) {
    struct Case {
        int byte;
        uint8_t code;
        int RFReadBack::*entry;
        int expected;
    };
    const Case cases[] = {
        {1, 8, &RFReadBack::uartRateEntry, 7},    {1, 9, &RFReadBack::uartRateEntry, 8},
        {2, 8, &RFReadBack::powerEntry, 7},       {2, 9, &RFReadBack::powerEntry, 8},
        {2, 0xFF, &RFReadBack::powerEntry, 8},    {9, 8, &RFReadBack::rfRateEntry, 7},
        {9, 9, &RFReadBack::rfRateEntry, 8},      {10, 3, &RFReadBack::uartFormatEntry, 2},
        {10, 4, &RFReadBack::uartFormatEntry, 3}, {11, 3, &RFReadBack::bandEntry, 2},
        {11, 4, &RFReadBack::bandEntry, 3},       {11, 0xFF, &RFReadBack::bandEntry, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << c.byte << " = " << int(c.code));
        std::array<uint8_t, 13> m = kExampleResponse;
        m[c.byte] = c.code;
        EXPECT_EQ(DecodeReadResponse(m).*c.entry, c.expected);
    }
}

// The band supplies the base the code is added to, so without a valid band there is no frequency
// to give.
TEST(ReadResponse, AnErrorBandCarriesNoFrequency) {
    std::array<uint8_t, 13> m = kExampleResponse;
    m[11] = 4;
    EXPECT_EQ(DecodeReadResponse(m).frequencyText, std::nullopt);
}

// The text is base plus code / 10 with one decimal: 430 + 3.9 gives 433.9. The code is not limited
// to the band's range, so 65535 in band 1 gives 290 + 6553.5 = 6843.5. Bands here are frame codes,
// one above the list index.
TEST(ReadResponse, FrequencyInSinglePrecisionFromTheBandBase) {
    struct Case {
        uint8_t band;
        uint16_t code;
        const char* text;
    };
    const Case cases[] = {
        {1, 0, "290.0"},   {1, 500, "340.0"}, {1, 7, "290.7"},      {2, 0, "430.0"},
        {2, 800, "510.0"}, {2, 39, "433.9"},  {3, 1000, "960.0"},   {3, 550, "915.0"},
        {3, 559, "915.9"}, {3, 0, "860.0"},   {1, 65535, "6843.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "band " << int(c.band) << " code " << c.code);
        std::array<uint8_t, 13> m = kExampleResponse;
        m[11] = c.band;
        m[3] = static_cast<uint8_t>(c.code >> 8);
        m[4] = static_cast<uint8_t>(c.code);
        EXPECT_EQ(DecodeReadResponse(m).frequencyText, std::optional<std::string>(c.text));
    }
}

TEST(ReadResponse, WriteFrameRoundTripsThroughTheResponseLayout) {
    RFSettings s{"915.9", 2, 0xBEEF, 0x0102, 7, 0, 7, 2};
    std::vector<uint8_t> frame = Bytes(BuildWriteFrame(s));
    ASSERT_EQ(frame.size(), 13u);
    std::array<uint8_t, 13> m{};
    std::copy(frame.begin(), frame.end(), m.begin());
    // Changing the frame kind is enough, because the two layouts agree in the other twelve bytes.
    m[0] = 0xC9;
    EXPECT_EQ(Fields(DecodeReadResponse(m)),
              Fields(RFReadBack{7, 0, 2, std::string("915.9"), 7, 2, 0xBEEF, 0x0102}));
}

struct HexCase {
    const char* text;
    std::vector<uint8_t> bytes;
};

void PrintTo(const HexCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HexText : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexText, GivesTheBytesUpToTheFirstBadPair) {
    const HexCase& c = GetParam();
    std::vector<uint8_t> out = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE};  // stale content must go
    EXPECT_EQ(HexTextToBytes(c.text, out), static_cast<int>(c.bytes.size())) << '"' << c.text << '"';
    EXPECT_EQ(out, c.bytes) << '"' << c.text << '"';
}

// Spaces between pairs are optional but may not split one: "f804" gives two bytes, "f 8" none. A
// bad pair ends the reading, so the good 04 in "f8 zz 04" is not reached.
INSTANTIATE_TEST_SUITE_P(Cases, HexText,
                         ::testing::Values(HexCase{"c8", {0xC8}}, HexCase{"f8 04", {0xF8, 0x04}},
                                           HexCase{"f8 0", {0xF8}}, HexCase{"f8 zz 04", {0xF8}},
                                           HexCase{"", {}}, HexCase{"C8", {0xC8}},
                                           HexCase{"  c8   4f ", {0xC8, 0x4F}}, HexCase{"f804", {0xF8, 0x04}},
                                           HexCase{"f 8", {}}, HexCase{"0", {}}, HexCase{"g0 c8", {}},
                                           HexCase{"09 aF Fa", {0x09, 0xAF, 0xFA}}));

TEST(HexText, ReadsBackEveryWriteFrame) {
    const std::string text = BuildWriteFrame(ExampleSettings());
    EXPECT_EQ(Bytes(text), (std::vector<uint8_t>{0xF8, 0x04, 0x08, 0x00, 0x28, 0x30, 0x39, 0x00, 0x00, 0x03,
                                                 0x01, 0x02, 0xA3}));
}

}  // namespace
