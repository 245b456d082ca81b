/*
 * Checks the conversion between UTF-8 and CP936 in both directions, and that Cp936Length counts
 * the bytes a text takes in CP936, including the single "?" put in place of what cannot be
 * converted.
 */
#include "protocol/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Cp936Length, ChineseCharactersCountTwoBytes) {
    const std::vector<std::pair<const char*, std::size_t>> cases = {
        {"", 0},
        {"434.0", 5},
        {"中", 2},
        {"434中", 5},
        {"434.中", 6},
        {"频率设置", 8},
        {"\xF0\x9F\x98\x80", 1},  // no CP936 form: one "?" as Windows substitutes
        {"4\xFF"
         "5",
         3},  // a broken UTF-8 byte: one "?"
    };
    for (const auto& [text, length] : cases) {
        EXPECT_EQ(Cp936Length(text), length) << '"' << text << '"';
    }
}

TEST(Cp936, ConvertsBothWays) {
    const std::string text = "读取出错! 9.6  kbps";
    const std::string cp936 = Utf8ToCp936(text);
    EXPECT_EQ(cp936, "\xB6\xC1\xC8\xA1\xB3\xF6\xB4\xED! 9.6  kbps");
    EXPECT_EQ(Cp936ToUtf8(cp936), text);
    // 0xFF becomes U+FFFD and the "b" after it survives. The literal is split because "\xFFb"
    // would be read as one longer hex escape.
    EXPECT_EQ(Cp936ToUtf8("a\xFF"
                          "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf8ToCp936("a\xE4\xB8"), "a?");  // cut off inside a character
}

}  // namespace
