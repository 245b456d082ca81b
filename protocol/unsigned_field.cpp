#include "protocol/unsigned_field.h"

#include <algorithm>
#include <limits>

namespace {

// The field is read into a 32-character buffer. Counting bytes instead of characters gives the
// same result: any character other than ASCII makes the text fail, and up to the first such
// character bytes and characters coincide.
constexpr std::size_t kFieldBufferChars = 31;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<uint32_t> ParseUnsignedField(std::string_view fullText) {
    const std::string_view text = fullText.substr(0, kFieldBufferChars);
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    const char first = i < text.size() ? text[i] : '\0';
    if (first == '-') return std::nullopt;
    if (first == '+') ++i;

    constexpr uint64_t kLargest = std::numeric_limits<uint32_t>::max();
    uint64_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[i] - '0'), kLargest);
    }
    if (digits == 0 || (value == 0 && first != '0')) return std::nullopt;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i != text.size()) return std::nullopt;
    return static_cast<uint32_t>(value);
}
