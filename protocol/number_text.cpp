/*
 * Reads, checks and formats decimal numbers with a point as separator, whatever locale the process
 * has set. The reading functions share one scanner and so agree on where a number ends: "434,5"
 * has a prefix, reads as 434 and is not read whole. The functions that strip zeros work on the
 * characters alone, so no digit is lost to rounding, but they don't check that their input is a
 * plain decimal.
 */
#include "protocol/number_text.h"

#include <locale.h>
#ifdef __APPLE__
#include <xlocale.h>  // locale_t, newlocale and strtod_l
#endif

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The range from '\t' to '\r' also takes in newline, vertical tab and form feed, the white space
// of the "C" locale.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// strtod in the "C" locale, whatever locale the process has set.
double StrtodC(const char* text) {
#ifdef _WIN32
    static const _locale_t c = _create_locale(LC_ALL, "C");
    return _strtod_l(text, nullptr, c);
#else
    // Created on the first call and kept for the life of the process.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text, nullptr, c);
#endif
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where atof's number starts and ends in the text: [sign] digits [. digits] [e [sign] digits]
// after leading white space. Nothing when there is no digit.
std::optional<std::pair<std::size_t, std::size_t>> ScanDecimalPrefix(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsCSpace(text[i])) ++i;
    const std::size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    // Digits on both sides of the point count together, so ".5" and "5." are numbers and "." is
    // not.
    std::size_t digits = 0;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // Looks ahead without moving i: in "5e" or "5e+" no digit follows, so the number ends
        // before the "e".
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < n && IsDigit(text[j])) {
            while (j < n && IsDigit(text[j])) ++j;
            i = j;
        }
    }
    return std::make_pair(start, i);
}

}  // namespace

double ReadDecimalPrefix(const std::string& text) {
    const auto number = ScanDecimalPrefix(text);
    // Text without a number reads as 0, like a typed "0"; HasDecimalPrefix tells the two apart.
    if (!number) return 0.0;
    // Only the scanned prefix reaches strtod, so hexadecimal, "inf" and "nan" forms stay unread.
    const std::string prefix = text.substr(number->first, number->second - number->first);
    return StrtodC(prefix.c_str());
}

std::string TrimmedBlanks(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string WithoutNeedlessZeros(const std::string& plain) {
    const std::string number = TrimmedBlanks(plain);
    const std::size_t point = number.find('.');
    std::string whole = number.substr(0, point);
    // For "000" the search finds nothing and returns npos, which min turns into the full length;
    // the emptied text then becomes "0".
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty()) whole = "0";
    if (point == std::string::npos) return whole;
    std::string fraction = number.substr(point + 1);
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    // "007.500" gives "7.5", ".50" gives "0.5" and "7." gives "7.0".
    return whole + "." + (fraction.empty() ? "0" : fraction);
}

std::string ShortestDecimal(const std::string& plain) {
    std::string number = WithoutNeedlessZeros(plain);
    // A zero fraction has already shrunk to one digit, so ".0" is the only form to look for:
    // "434.00" ends as "434".
    if (number.size() > 2 && number.compare(number.size() - 2, 2, ".0") == 0)
        number.resize(number.size() - 2);
    return number;
}

bool IsPlainDecimal(const std::string& text) {
    std::size_t digits = 0;
    // ".5" and "5." pass; "1.2.3", "-5", "1e3" and an empty text do not.
    std::size_t points = 0;
    for (const char c : TrimmedBlanks(text)) {
        if (IsDigit(c)) {
            ++digits;
        } else if (c != '.' || ++points > 1) {
            return false;
        }
    }
    return digits > 0;
}

bool HasDecimalPrefix(const std::string& text) { return ScanDecimalPrefix(text).has_value(); }

bool IsReadWhole(const std::string& text) {
    const auto number = ScanDecimalPrefix(text);
    if (!number) return false;
    // White space may follow the number, so "434.5 " is read whole.
    std::size_t i = number->second;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    return i == text.size();
}

std::string FormatOneDecimal(double value) {
    // to_chars rounds the exact binary value as printf does, but never looks at the locale.
    char text[400];  // the longest double in fixed notation has 309 integer digits
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    // to_chars writes no terminating zero, so the end comes from ptr.
    return std::string(text, result.ptr);
}

int32_t TruncateToInt32(double value) {
    constexpr double kMin = static_cast<double>(std::numeric_limits<int32_t>::min());
    constexpr double kLimit = 2147483648.0;  // 2^31
    // Converting a double outside the target's range is undefined, so this comes before the cast.
    // The lower bound lies one below the minimum because -2147483648.5 still truncates to a valid
    // value.
    if (std::isnan(value) || value <= kMin - 1.0 || value >= kLimit)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
