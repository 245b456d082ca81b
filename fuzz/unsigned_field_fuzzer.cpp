// The unsigned field takes any text without fault; what it accepts it accepts again as the plain
// number, and a plain number is taken at its value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "protocol/unsigned_field.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string text = input.ConsumeRandomLengthString(64);
    if (const auto value = ParseUnsignedField(text)) {
        FUZZ_CHECK(ParseUnsignedField(std::to_string(*value)) == value);
        FUZZ_CHECK(text.find('-') == std::string::npos || text.find('-') >= 31);
    }

    const uint32_t number = input.ConsumeIntegral<uint32_t>();
    const std::string blanks = input.ConsumeBool() ? " \t" : "";
    FUZZ_CHECK(ParseUnsignedField(blanks + "+" + std::to_string(number) + blanks) ==
               (number == 0 ? std::nullopt : std::optional<uint32_t>(number)));
    FUZZ_CHECK(ParseUnsignedField(blanks + std::to_string(number) + blanks) == number);
    return 0;
}
