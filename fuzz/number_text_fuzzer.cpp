// Typed numbers read as the C library reads them in the "C" locale (but for hexadecimal, infinity
// and NaN, which the prefix rule leaves unread), and one-decimal text as printf writes it.
#include <fuzzer/FuzzedDataProvider.h>
#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "protocol/number_text.h"

namespace {

bool SameDouble(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether strtod would read this text in a form the prefix rule does not take.
bool HasOtherNumberForm(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    if (c == 'i' || c == 'I' || c == 'n' || c == 'N') return true;
    return c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string text = input.ConsumeRandomLengthString(64);
    const double read = ReadDecimalPrefix(text);
    if (!HasOtherNumberForm(text)) {
        // strtod stops at a NUL byte, as the prefix rule does.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        FUZZ_CHECK(SameDouble(read, strtod_l(text.c_str(), nullptr, c)));
    }

    const double value = input.ConsumeFloatingPoint<double>();
    if (std::isfinite(value)) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.1f", value);
        FUZZ_CHECK(FormatOneDecimal(value) == expected);
    }
    const int32_t truncated = TruncateToInt32(value);
    if (std::isfinite(value) && value > -2147483649.0 && value < 2147483648.0) {
        FUZZ_CHECK(truncated == static_cast<int32_t>(std::trunc(value)));
    } else {
        FUZZ_CHECK(truncated == INT32_MIN);
    }
    return 0;
}
