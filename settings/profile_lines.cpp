/*
 * Splits a profile text into lines and shapes the values looked up in it. A caller starts at
 * BodyStart and follows each Line's `next` until it reaches the text's size. LineAt builds on
 * HeaderLineAt and refines only what that leaves as kOther, so both passes agree on what a section
 * header is. Names and values are handed out as offsets into the caller's text, so they mean
 * something only together with that same text.
 */
#include "settings/profile_lines.h"

#include <cstdint>
#include <cstring>

namespace profile_text {

namespace {

constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first `c` in [begin, end), or `end`. Bounded by the line, so that a file of unclosed
// brackets is not searched to its end once per line.
size_t FindIn(const std::string& text, size_t begin, size_t end, char c) {
    const void* hit = std::memchr(text.data() + begin, c, end - begin);
    return hit == nullptr ? end : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
}

}  // namespace

// compare() clips its range to the text, so a text shorter than three bytes does not match and
// starts at 0.
size_t BodyStart(const std::string& text) { return text.compare(0, 3, kUtf8ByteOrderMark) == 0 ? 3 : 0; }

Line HeaderLineAt(const std::string& text, size_t pos) {
    Line line;
    const size_t lf = FindIn(text, pos, text.size(), '\n');
    // For `pos` inside the text this is always beyond `pos`, which is what ends the callers'
    // loops.
    line.next = lf == text.size() ? lf : lf + 1;
    // A CR is part of the line break only in front of an LF; a last line ending in a lone CR keeps it.
    line.contentEnd = lf < text.size() && lf > pos && text[lf - 1] == '\r' ? lf - 1 : lf;
    size_t first = pos;
    while (first < line.contentEnd && IsBlank(text[first])) ++first;
    if (first == line.contentEnd) return line;
    line.kind = LineKind::kOther;
    if (text[first] == '[') {
        const Span content = Trim(text, first, line.contentEnd);
        // The first ']' closes the name: "[a]b]" is section "a". Without one the line stays
        // kOther, and LineAt may still find a key in it: "[a=b" is key "[a" with value "b".
        const size_t close = FindIn(text, content.begin, content.end, ']');
        if (close < content.end) {
            line.kind = LineKind::kSection;
            line.name = Trim(text, content.begin + 1, close);
        }
    }
    return line;
}

Line LineAt(const std::string& text, size_t pos) {
    Line line = HeaderLineAt(text, pos);
    if (line.kind != LineKind::kOther) return line;
    const Span content = Trim(text, pos, line.contentEnd);
    // Reading content.begin needs a line that is not blank, which the return above ensures.
    // Testing for ';' before '=' keeps "; a=b" from becoming a key.
    if (text[content.begin] == ';') {
        line.kind = LineKind::kComment;
        return line;
    }
    // The first '=' divides the line, so "a=b=c" is key "a" with value "b=c".
    const size_t eq = FindIn(text, content.begin, content.end, '=');
    if (eq < content.end) {
        line.kind = LineKind::kKey;
        line.name = Trim(text, content.begin, eq);
        line.value = Trim(text, eq + 1, content.end);
    }
    return line;
}

Span Trim(const std::string& text, size_t begin, size_t end) {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return {begin, end};
}

std::string Trimmed(const std::string& s) {
    const Span span = Trim(s, 0, s.size());
    return s.substr(span.begin, span.end - span.begin);
}

bool NameMatches(const std::string& text, Span span, const std::string& name) {
    if (span.end - span.begin != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (AsciiLower(text[span.begin + i]) != AsciiLower(name[i])) return false;
    }
    return true;
}

std::string FoldedName(const std::string& text, Span span) {
    std::string name = text.substr(span.begin, span.end - span.begin);
    for (char& c : name) c = AsciiLower(c);
    return name;
}

std::string LookupResult(const std::string* found, const std::string& defaultValue, size_t bufferSize) {
    // Also keeps bufferSize - 1 below from wrapping around at 0.
    if (bufferSize == 0) return {};
    std::string value;
    if (found != nullptr) {
        const size_t n = found->size();
        // Two characters at least, or a lone quote would count as its own closing one.
        const bool quoted =
            n >= 2 && ((*found)[0] == '"' || (*found)[0] == '\'') && (*found)[n - 1] == (*found)[0];
        value = quoted ? found->substr(1, n - 2) : *found;
    } else {
        // Trailing blanks of the default are dropped, as Windows does.
        value = defaultValue.substr(0, defaultValue.find_last_not_of(' ') + 1);
    }
    // The cut comes after unquoting, so the quotes use up no room: "abcdef" in quotes with
    // bufferSize 4 gives abc.
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

int IntFromValue(const std::string& value, int defaultValue) {
    // Only an empty value gives the default; text without leading digits, such as "abc", gives 0,
    // and "12abc" gives 12.
    if (value.empty()) return defaultValue;
    size_t i = 0;
    while (i < value.size() && IsBlank(value[i])) ++i;
    const bool negative = i < value.size() && value[i] == '-';
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
    // Too many digits wrap around in 32 bits, as on Windows.
    uint32_t magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        magnitude = magnitude * 10u + static_cast<uint32_t>(value[i] - '0');
    }
    // Negating in unsigned arithmetic avoids signed overflow: "-1" becomes 0u - 1 = 4294967295,
    // which converts to -1.
    return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

}  // namespace profile_text
