// How the tool completes a parameter choice.
#include <gtest/gtest.h>

#include "job/module_fields.h"
#include "protocol/number_text.h"

namespace {

RFSettings DefaultSet() { return {"434.0", 1, 12345, 0, 2, 7, 3, 0}; }

RFReadBack DefaultReadBack() { return {2, 7, 1, std::string("434.0"), 3, 0, 12345, 0}; }

TEST(FrequencyFinerThanStep, SaysWhatAFrameWouldCarryOnlyWhenItDiffers) {
    struct Case {
        const char* frequency;
        int band;
        const char* carried;  // nullptr: a frame carries it as typed, or the band refuses it
    };
    const Case cases[] = {
        {"433.92", 1, "433.9"},    {"915.95", 2, "915.9"}, {" 290.01 ", 0, "290.0"}, {"434.55", 1, "434.5"},
        {"434.99995", 1, "435.0"},  // the encoding's own guard against binary fractions
        {"433.92", -1, "433.9"},    // no band: the one whose range holds it
        {"520.05", -1, "520.0"},    // in no band: the digits past the tenths go
        {"434", 1, nullptr},       {"434.70", 1, nullptr}, {"0434.7", 1, nullptr},   {"434.", 1, nullptr},
        {"434.5", -1, nullptr},    {"520.05", 1, nullptr}, {"434,55", 1, nullptr},
    };
    for (const Case& c : cases) {
        RFSettings s = DefaultSet();
        s.frequencyText = c.frequency;
        s.band = c.band;
        const auto finer = FrequencyFinerThanStep(s);
        if (!c.carried) {
            EXPECT_FALSE(finer) << c.frequency << ": " << finer.value_or("");
            continue;
        }
        ASSERT_TRUE(finer) << c.frequency;
        EXPECT_EQ(*finer, "frequency " + ShortestDecimal(c.frequency) +
                              " is finer than 0.1 MHz; a frame would carry " + c.carried);
    }
}

TEST(SettingsChoice, KeepsTheModulesValuesForWhatIsNotGiven) {
    SettingsChoice choice;
    choice.SetAddress(Field::kLocalId, 7);
    choice.SetListEntry(Field::kPower, 0);
    EXPECT_FALSE(choice.Complete());
    std::string problem;
    ASSERT_TRUE(choice.CompleteFrom(DefaultReadBack(), problem)) << problem;
    EXPECT_EQ(choice.settings().localId, 7u);
    EXPECT_EQ(choice.settings().power, 0);
    EXPECT_EQ(choice.settings().frequencyText, "434.0");
    EXPECT_EQ(choice.settings().band, 1);
    EXPECT_EQ(choice.settings().uartRate, 3);

    // A value the module reports as "error!" cannot be kept.
    RFReadBack broken = DefaultReadBack();
    broken.rfRateEntry = 8;
    SettingsChoice other;
    EXPECT_FALSE(other.CompleteFrom(broken, problem));
    EXPECT_NE(problem.find("--rf-rate"), std::string::npos) << problem;
}

}  // namespace
