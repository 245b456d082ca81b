// Code page 936 through the Windows conversion functions. What a text cannot carry is replaced
// exactly as the iconv version replaces it, so both systems count and store the same bytes.
#include <windows.h>

#include <cstdint>
#include <string>

#include "protocol/text_encoding.h"

namespace {

constexpr UINT kCodePage936 = 936;
constexpr wchar_t kReplacementCharacter = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point of the well-formed UTF-8 character at `i`, with its length in `length`; -1 when
// the bytes there do not form one (overlong, a surrogate, past U+10FFFF, cut off).
int32_t DecodeUtf8(const std::string& text, std::size_t i, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int32_t min;
    int32_t value;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, value = lead & 0x07;
    } else {
        return -1;
    }
    if (text.size() - i < length) return -1;
    for (std::size_t k = 1; k < length; ++k) {
        if (!IsContinuation(byte(i + k))) return -1;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    return value;
}

// UTF-16 for CP936: a character outside the Basic Multilingual Plane (which CP936 lacks) or a
// malformed one becomes "?"; a malformed one takes its continuation bytes with it.
std::wstring Utf8ToCp936Candidates(const std::string& utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 1;
        const int32_t codePoint = DecodeUtf8(utf8, i, length);
        if (codePoint < 0) {
            wide += L'?';
            for (++i; i < utf8.size() && IsContinuation(static_cast<unsigned char>(utf8[i]));) ++i;
            continue;
        }
        wide += codePoint > 0xFFFF ? L'?' : static_cast<wchar_t>(codePoint);
        i += length;
    }
    return wide;
}

std::string WideTo(UINT codePage, const std::wstring& wide, DWORD flags, const char* defaultChar) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int needed =
        WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, defaultChar, nullptr);
    std::string out(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0)
        WideCharToMultiByte(codePage, flags, wide.data(), size, out.data(), needed, defaultChar, nullptr);
    return out;
}

// One CP936 character (one or two bytes) to UTF-16; false when the bytes are not one.
bool Cp936CharToWide(const char* bytes, int length, wchar_t& out) {
    return MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, bytes, length, &out, 1) == 1;
}

}  // namespace

std::string Utf8ToCp936(const std::string& utf8) {
    return WideTo(kCodePage936, Utf8ToCp936Candidates(utf8), WC_NO_BEST_FIT_CHARS, "?");
}

std::string Cp936ToUtf8(const std::string& cp936) {
    std::wstring wide;
    wide.reserve(cp936.size());
    for (std::size_t i = 0; i < cp936.size();) {
        const auto lead = static_cast<unsigned char>(cp936[i]);
        wchar_t character;
        if (lead < 0x80) {
            wide += static_cast<wchar_t>(lead);
            i += 1;
        } else if (IsDBCSLeadByteEx(kCodePage936, lead) && i + 1 < cp936.size() &&
                   Cp936CharToWide(&cp936[i], 2, character)) {
            wide += character;
            i += 2;
        } else if (Cp936CharToWide(&cp936[i], 1, character)) {
            wide += character;
            i += 1;
        } else {
            // Not CP936: this byte alone is replaced, and the next one is read afresh.
            wide += kReplacementCharacter;
            i += 1;
        }
    }
    return WideTo(CP_UTF8, wide, 0, nullptr);
}
