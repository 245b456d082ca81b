/*
 * Checks how ParseUnsignedField turns typed text into a 32-bit number or refuses it. Each row
 * pairs a text with the expected value, and an empty optional marks refusal, which keeps a refused
 * field apart from a valid 0. The rows cover blanks and signs, saturation at 4294967295 and the
 * limit of 31 characters.
 */
#include "protocol/unsigned_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::string text;
    std::optional<uint32_t> value;  // nothing: the field is refused
};

TEST(ParseUnsignedField, TakesWhatTheFieldTakesAndRefusesTheRest) {
    // Thirty blanks place a character exactly at the limit. "7" plus these fills 31 characters, so
    // a following "x" is the 32nd and is ignored. With 29 blanks the "é" starts at the 31st and
    // the field is refused.
    const std::string blanks30(30, ' ');
    const std::vector<Case> cases = {
        {"digits", "12345", 12345u},
        {"blanks, tabs and plus", " \t+42\t ", 42u},
        {"zero", "0", 0u},
        {"zero between blanks", " 0 ", 0u},
        {"written zero", "00", 0u},
        {"largest", "4294967295", 4294967295u},
        {"one past the largest saturates", "4294967296", 4294967295u},
        {"far beyond 32 bits saturates", "99999999999999999999", 4294967295u},
        {"only the first 31 characters count", "7" + blanks30 + "x", 7u},
        {"a character past the first 31 does not count", "7" + blanks30 + "é", 7u},
        {"a character within the first 31 counts", "7" + std::string(29, ' ') + "é", std::nullopt},
        {"digits past the first 31 are not read", " " + blanks30 + "7", std::nullopt},
        {"empty", "", std::nullopt},
        {"blanks only", "   ", std::nullopt},
        {"plus only", "+", std::nullopt},
        {"minus", "-1", std::nullopt},
        {"minus zero", "-0", std::nullopt},
        {"zero after plus", "+0", std::nullopt},
        {"zeros after plus", "+00", std::nullopt},
        {"two signs", "++1", std::nullopt},
        {"blank after plus", "+ 1", std::nullopt},
        {"trailing letter", "12a", std::nullopt},
        {"inner blank", "1 2", std::nullopt},
        {"decimal point", "1.5", std::nullopt},
        {"hexadecimal", "0x10", std::nullopt},
        {"line break", "5\n", std::nullopt},
        {"full-width digit", "１", std::nullopt},
    };
    for (const Case& c : cases) {
        // Comparing the optionals themselves, rather than their contents, makes a wrongly accepted
        // "+0" fail even though its value would be 0.
        EXPECT_EQ(ParseUnsignedField(c.text), c.value) << c.name << ": \"" << c.text << "\"";
    }
}

}  // namespace
