// Any thirteen bytes decode without fault to entries the read-back lists have; and a write
// frame's bytes, read back, give the lists and IDs that were written.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "protocol/frames.h"
#include "protocol/parameter_tables.h"

namespace {

// What a reply can select in a read-back list: the table's own entries or "error!".
bool IsListEntry(int entry, std::size_t tableSize) {
    return entry >= 0 && entry <= ErrorEntry(static_cast<int>(tableSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::array<uint8_t, kFrameLength> message{};
    input.ConsumeData(message.data(), message.size());

    const RFReadBack readBack = DecodeReadResponse(message);
    FUZZ_CHECK(IsListEntry(readBack.rfRateEntry, kRfRateTexts.size()));
    FUZZ_CHECK(IsListEntry(readBack.powerEntry, kPowerTexts.size()));
    FUZZ_CHECK(IsListEntry(readBack.bandEntry, kBands.size()));
    FUZZ_CHECK(IsListEntry(readBack.uartRateEntry, kUartRateTexts.size()));
    FUZZ_CHECK(IsListEntry(readBack.uartFormatEntry, kUartFormatTexts.size()));
    FUZZ_CHECK(readBack.frequencyText.has_value() == (readBack.bandEntry < static_cast<int>(kBands.size())));
    (void)FrameChecksum(message);

    // The module keeps bytes 1 to 11 of a write frame and sends them back in its read response.
    RFSettings written{};
    written.frequencyText = input.ConsumeRandomLengthString(16);
    written.band = input.ConsumeIntegralInRange<int>(0, static_cast<int>(kBands.size()) - 1);
    written.localId = input.ConsumeIntegral<uint32_t>();
    written.targetAddress = input.ConsumeIntegral<uint32_t>();
    written.rfRate = input.ConsumeIntegralInRange<int>(0, static_cast<int>(kRfRateTexts.size()) - 1);
    written.power = input.ConsumeIntegralInRange<int>(0, static_cast<int>(kPowerTexts.size()) - 1);
    written.uartRate = input.ConsumeIntegralInRange<int>(0, static_cast<int>(kUartRateTexts.size()) - 1);
    written.uartFormat = input.ConsumeIntegralInRange<int>(0, static_cast<int>(kUartFormatTexts.size()) - 1);
    std::vector<uint8_t> frame;
    FUZZ_CHECK(HexTextToBytes(BuildWriteFrame(written), frame) == static_cast<int>(kFrameLength));
    std::copy(frame.begin(), frame.end(), message.begin());
    message[0] = kReadResponseHead;

    const RFReadBack echoed = DecodeReadResponse(message);
    FUZZ_CHECK(echoed.bandEntry == written.band);
    FUZZ_CHECK(echoed.rfRateEntry == written.rfRate);
    FUZZ_CHECK(echoed.powerEntry == written.power);
    FUZZ_CHECK(echoed.uartRateEntry == written.uartRate);
    FUZZ_CHECK(echoed.uartFormatEntry == written.uartFormat);
    FUZZ_CHECK(echoed.localId == static_cast<uint16_t>(written.localId));
    FUZZ_CHECK(echoed.targetAddress == static_cast<uint16_t>(written.targetAddress));
    FUZZ_CHECK(echoed.frequencyText.has_value());
    return 0;
}
