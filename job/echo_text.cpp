/*
 * Turns arbitrary bytes into one printable line of bounded length. Both public functions go
 * through one loop that decodes a UTF-8 sequence, copies it if it shows itself and writes an
 * escape if it does not, or if the bytes are malformed. The loop reports a cut through a flag, and
 * each caller adds its own mark for it.
 */
#include "job/echo_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// The code point of the UTF-8 sequence at `at` and its length; length 0 when the bytes there are
// not a well-formed sequence (stray continuation, overlong form, surrogate, past U+10FFFF).
std::pair<char32_t, std::size_t> DecodeAt(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (at + length > text.size()) return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
        cp = cp << 6 | (byte(at + i) & 0x3F);
    }
    // E2 82 AC gives 2, then 0x82, then 0x20AC with length 3. C0 80 gives 0, below its least value
    // 0x80, and is refused as overlong.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, length};
}

// Characters that change what a terminal shows rather than showing themselves.
bool Invisible(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200B || cp == 0x200E ||
           cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

std::string Escape(char32_t cp) {
    switch (cp) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            break;
    }
    char text[12];
    std::snprintf(text, sizeof text, cp < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(cp));
    return text;
}

// `text` made printable; `cut` tells whether characters were left out.
std::string Escaped(const std::string& text, std::size_t maxCharacters, bool& cut) {
    std::string out;
    std::size_t characters = 0;
    std::size_t at = 0;
    cut = false;
    while (at < text.size()) {
        // Tested while text remains, so a text of exactly maxCharacters is not marked as cut. An
        // escape counts as one character however many it prints.
        if (characters == maxCharacters) {
            cut = true;
            break;
        }
        const auto [cp, length] = DecodeAt(text, at);
        if (length == 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[at]));
            out += hex;
            // Moves on by one byte, so decoding picks up again at the next: a lone E2 82 prints as
            // \xe2\x82 and counts as two characters.
            at += 1;
        } else {
            out += Invisible(cp) ? Escape(cp) : text.substr(at, length);
            at += length;
        }
        ++characters;
    }
    return out;
}

}  // namespace

std::string Printable(const std::string& text, std::size_t maxCharacters) {
    bool cut = false;
    std::string out = Escaped(text, maxCharacters, cut);
    return cut ? out + "..." : out;
}

std::string Quoted(const std::string& text) {
    bool cut = false;
    const std::string out = "\"" + Escaped(text, kEchoCharacters, cut) + "\"";
    // The cut mark stands outside the closing quote, where it cannot be taken for part of the
    // value.
    return cut ? out + "... (" + std::to_string(text.size()) + " bytes)" : out;
}
