// Profile texts that show the grammar's corners, for the tests of both readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file as the Windows program and a person editing it leave it: CRLF, comments, blanks, quotes,
// a second section, a repeated section, CP936 bytes ("频率").
inline const std::string kWindowsFile =
    "; written by the configuration utility\r\n"
    "Orphan=before any section\r\n"
    "[RFWrite]\r\n"
    "Frq=434.0\r\n"
    "  rfid  =  12345  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Lone=\"\r\n"
    "Mismatched=\"abc'\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "Dup=first\r\n"
    "Dup=second\r\n"
    "Long=123456789012\r\n"
    "Name=\xC6\xB5\xC2\xCA\r\n"
    "Equals=a=b\r\n"
    "\r\n"
    "[ ports ]\r\n"
    "COM1=/dev/ttyUSB0\r\n"
    "[rfwrite]\r\n"
    "Late=only in the repeated section\r\n"
    "Frq=999\r\n";

// Bytes drawn mostly from the grammar's own characters, so that they make headers, keys, quotes and
// line breaks in every odd combination.
inline std::string GrammarNoise(size_t length, uint32_t seed) {
    static const char kAlphabet[] = "[]=;\"' \t\r\n\r\nkKsS\xC6\xB5\xEF\xBB\xBF\0x";
    std::string noise;
    for (size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += kAlphabet[(seed >> 16) % (sizeof kAlphabet - 1)];
    }
    return noise;
}

struct ProfileFixture {
    const char* what;
    std::string text;
};

inline const ProfileFixture kProfileFixtures[] = {
    {"Windows file", kWindowsFile},
    {"empty", ""},
    {"byte-order mark alone", "\xEF\xBB\xBF"},
    {"byte-order mark before a section", "\xEF\xBB\xBF[RFWrite]\r\nFrq=1\r\n[RFWrite]\r\nFrq=2\r\n"},
    {"byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF[S]\nk=1\n[S]\nk=2\n"},
    {"odd grammar",
     "k=before\n[S]\n[S]\nk=x\n[ s ]\nk=y\n[T]junk after\n k = ' q '\n;[S]\n[=\nk2=z\n[=]\n=v\n[]\n=w\n"
     "  [T]  \nk=again\n\"k\"=quoted name\n[T\nk3=3\n[\xC6\xB5]\nK=\xC6\xB5\n\r\n\r[S]\r\n"},
    {"no final line break", "[S]\nk=1\nj= 2 "},
    {"blanks of every kind", "\t[ S\v]\f\n\vk\t=\t1\f\r\n[S2]\r\r\nk=\r\r\n"},
    {"NUL bytes", std::string("[S]\nk=a\0b\n[\0]\n\0=1\n", 18)},
    {"noise", GrammarNoise(3000, 1)},
    {"more noise", GrammarNoise(3000, 2)},
};
