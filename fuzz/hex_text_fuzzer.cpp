// Frame text back to bytes: any text parses without fault into at most one byte per two
// characters, and bytes written the way frames are written, with anything after them that is not
// a hex digit, parse back to those very bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "protocol/frames.h"

namespace {

std::string AsFrameText(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t byte : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        if (!text.empty()) text += ' ';
        text += pair;
    }
    return text;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string text = input.ConsumeRandomLengthString(256);
    std::vector<uint8_t> bytes;
    const int count = HexTextToBytes(text, bytes);
    FUZZ_CHECK(count >= 0 && static_cast<size_t>(count) == bytes.size());
    FUZZ_CHECK(bytes.size() <= text.size() / 2);

    std::vector<uint8_t> again;
    FUZZ_CHECK(HexTextToBytes(AsFrameText(bytes), again) == count && again == bytes);

    const std::vector<uint8_t> written =
        input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 32));
    std::string trailer = input.ConsumeRemainingBytesAsString();
    if (!trailer.empty() && (IsHexDigit(trailer[0]) || trailer[0] == ' ')) trailer[0] = 'g';
    FUZZ_CHECK(HexTextToBytes(AsFrameText(written) + " " + trailer, again) ==
               static_cast<int>(written.size()));
    FUZZ_CHECK(again == written);
    return 0;
}
