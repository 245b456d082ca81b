#include "protocol/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "protocol/frames.h"

namespace {

constexpr int32_t kIndefinite = std::numeric_limits<int32_t>::min();

TEST(ReadDecimalPrefix, FollowsAtofPrefixRules) {
    const std::vector<std::pair<const char*, double>> cases = {
        {"434.7", 434.7},
        {"  \t\n434.7", 434.7},
        {"+5", 5},
        {"-5.5", -5.5},
        {".5", 0.5},
        {"5.", 5},
        {"12abc", 12},
        {"1.2.3", 1.2},
        {"434,7", 434},
        {"1e3", 1000},
        {"1E-1", 0.1},
        {"1e", 1},
        {"1e+", 1},
        {"2e3x", 2000},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"--5", 0},
        {"- 5", 0},
        // Only the decimal form is read: no hexadecimal, no inf or nan words.
        {"0x1A", 0},
        {"inf", 0},
        {"nan", 0},
        {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ReadDecimalPrefix(text), value) << '"' << text << '"';
    }
}

struct WholeCase {
    const char* text;
    bool plain;  // IsPlainDecimal
    bool whole;  // IsReadWhole
};

TEST(FrequencyText, PlainDecimalsAndTextsReadWhole) {
    const WholeCase cases[] = {
        {"434", true, true},
        {"434.", true, true},
        {" 434.0 ", true, true},
        {"\t.5\t", true, true},
        {"0434.50", true, true},
        // Junk after the number: atof would read 434 and drop the rest.
        {"434,5", false, false},
        {"434x5", false, false},
        {"434;5", false, false},
        {"434\u200f5", false, false},  // a right-to-left mark between the digits
        {"434中", false, false},
        {"434..5", false, false},
        {"1.2.3", false, false},
        {"434 5", false, false},
        // No number at all.
        {"", false, false},
        {"  ", false, false},
        {".", false, false},
        {"abc", false, false},
        // Numbers atof reads whole that are not plain: a sign or an exponent.
        {"+434", false, true},
        {"-5", false, true},
        {"4.34e2", false, true},
        {"\n434\n", false, true},
    };
    for (const WholeCase& c : cases) {
        EXPECT_EQ(IsPlainDecimal(c.text), c.plain) << '"' << c.text << '"';
        EXPECT_EQ(IsReadWhole(c.text), c.whole) << '"' << c.text << '"';
        // Whatever is plain is read whole, so a plain text means to atof what it shows.
        if (c.plain) {
            EXPECT_TRUE(IsReadWhole(c.text)) << '"' << c.text << '"';
        }
    }
}

TEST(FrequencyText, NeedlessZerosGoAndTenthsStay) {
    struct Case {
        const char* text;
        const char* withoutNeedlessZeros;
        const char* shortest;
    };
    const Case cases[] = {
        {"434", "434", "434"},       {" 0434.50 ", "434.5", "434.5"}, {"434.00", "434.0", "434"},
        {"434.", "434.0", "434"},    {"434.0", "434.0", "434"},       {".5", "0.5", "0.5"},
        {"000", "0", "0"},           {"434.550", "434.55", "434.55"}, {"910.05", "910.05", "910.05"},
        {"100.000", "100.0", "100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithoutNeedlessZeros(c.text), c.withoutNeedlessZeros) << '"' << c.text << '"';
        EXPECT_EQ(ShortestDecimal(c.text), c.shortest) << '"' << c.text << '"';
    }
}

TEST(TruncateToInt32, TowardZeroAndDefinedOutsideTheRange) {
    const std::vector<std::pair<double, int32_t>> cases = {
        {3.9, 3},
        {-3.9, -3},
        {2147483647.9, 2147483647},
        {-2147483648.9, kIndefinite},  // truncates to INT32_MIN itself
        {2147483648.0, kIndefinite},
        {-2147483649.0, kIndefinite},
        {1e30, kIndefinite},
        {-1e30, kIndefinite},
        {HUGE_VAL, kIndefinite},
        {-HUGE_VAL, kIndefinite},
        {std::nan(""), kIndefinite},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(TruncateToInt32(value), expected) << value;
    }
}

// Without a band the frequency itself becomes the code, so huge values reach the conversion.
TEST(TruncateToInt32, HugeFrequenciesWithoutABandEncodeDefined) {
    for (const char* text : {"1e30", "-1e30", "1e400", "-1e400", "3e9"}) {
        EXPECT_EQ(EncodeFrequency(text, -1), kIndefinite) << text;
        RFSettings s{text, -1, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(BuildWriteFrame(s).substr(0, 15), "f8 01 01 00 00 ") << text;
    }
    EXPECT_EQ(TruncateToInt32(std::nan("") - 290), kIndefinite);
}

TEST(FormatOneDecimal, LikePrintfInTheCLocale) {
    const std::vector<std::pair<double, const char*>> cases = {
        {434.0, "434.0"}, {0.0, "0.0"}, {0.25, "0.2"}, {0.35, "0.3"}, {6843.5, "6843.5"}, {-1.05, "-1.1"},
    };
    for (const auto& [value, text] : cases) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.1f", value);  // this test runs in the "C" locale
        EXPECT_EQ(FormatOneDecimal(value), expected) << value;
        EXPECT_EQ(FormatOneDecimal(value), text) << value;
    }
}

// Qt sets the process locale from the environment; under a comma locale the C library reads
// "434.7" as 434 and prints 434.7 as "434,7". The codecs must not notice.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = std::setlocale(LC_NUMERIC, nullptr);
        // The German locale by its name on glibc and on the Windows C runtimes.
        bool set = false;
        for (const char* name : {"de_DE.UTF-8", "de-DE", "German_Germany.1252"}) {
            if ((set = std::setlocale(LC_NUMERIC, name) != nullptr)) break;
        }
        if (!set) {
            GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps.sh makes it with "
                            "localedef), so the comma-locale case cannot run here";
        }
        if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
            GTEST_SKIP() << "de_DE.UTF-8 does not use a decimal comma on this system";
        }
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, saved_.c_str()); }

private:
    std::string saved_;
};

TEST_F(CommaLocale, FrequencyIsReadWithADecimalPoint) {
    ASSERT_EQ(std::atof("434.7"), 434.0) << "the locale should make the C library misread the text";
    EXPECT_EQ(EncodeFrequency("434.7", 1), 47);
    EXPECT_EQ(BuildWriteFrame(RFSettings{"434.7", 1, 12345, 0, 2, 7, 3, 0}),
              "f8 04 08 00 2f 30 39 00 00 03 01 02 aa");
    EXPECT_EQ(ReadDecimalPrefix("510.5"), 510.5);
}

TEST_F(CommaLocale, DecodedFrequencyIsPrintedWithADecimalPoint) {
    const std::array<uint8_t, 13> m = {0xC9, 0x04, 0x08, 0x00, 0x2F, 0x30, 0x39,
                                       0x00, 0x00, 0x03, 0x01, 0x02, 0xAA};
    EXPECT_EQ(DecodeReadResponse(m).frequencyText, std::optional<std::string>("434.7"));
    EXPECT_EQ(FormatOneDecimal(960.0), "960.0");
}

}  // namespace
