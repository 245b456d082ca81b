// Command-line arguments keep every byte through the text the option parser works on.
#include "tools/cli/argument_bytes.h"

#include <gtest/gtest.h>

TEST(ArgumentBytes, EveryByteStringComesBackAsItWas) {
    const std::string cases[] = {
        "",
        "/dev/ttyUSB0",
        "/dev/serial/by-id/usb-\xe4\xb8\xad\xe6\x96\x87",  // valid UTF-8 (CJK)
        "emoji \xf0\x9f\x98\x80 pair",                     // valid 4-byte sequence: a surrogate pair
        "mod\xff\xfeule",                                  // bytes that never start UTF-8
        "overlong \xc0\xaf and \xe0\x80\xaf",              // overlong forms
        "surrogate \xed\xa0\x80 encoded",                  // a surrogate encoded in UTF-8
        "cut \xe4\xb8",                                    // a sequence cut short at the end
        "past \xf4\x90\x80\x80 U+10FFFF",
        "\xf0\x9f\x98\x80\xb2",  // a pair followed by a stray continuation byte
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(ArgumentBytes(DecodeArgument(bytes)), bytes) << bytes;
    }
}

TEST(ArgumentBytes, ValidUtf8ReadsAsUtf8) {
    const std::string text = "COM3 \xe4\xb8\xad \xf0\x9f\x98\x80";
    EXPECT_EQ(DecodeArgument(text), QString::fromUtf8(text.c_str()));
    // Two byte strings that Qt's own decoding would make the same stay apart.
    EXPECT_NE(DecodeArgument("a\xff"), DecodeArgument("a\xfe"));
}
