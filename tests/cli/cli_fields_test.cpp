// How the tool completes a parameter choice.
#include <gtest/gtest.h>

#include "tools/cli/module_fields.h"

namespace {

RFReadBack DefaultReadBack() { return {2, 7, 1, std::string("434.0"), 3, 0, 12345, 0}; }

TEST(SettingsChoice, KeepsTheModulesValuesForWhatIsNotGiven) {
    SettingsChoice choice;
    choice.SetAddress(Field::kLocalId, 7);
    choice.SetListEntry(Field::kPower, 0);
    // Two of the eight parameters are set, so the choice is not complete yet. CompleteFrom fills
    // the other six from the read-back and must leave these two as they were given.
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
    // No RF rate is given on this choice, so it would have to keep the unreadable one. The problem
    // text names the option that could supply it.
    broken.rfRateEntry = 8;
    SettingsChoice other;
    EXPECT_FALSE(other.CompleteFrom(broken, problem));
    EXPECT_NE(problem.find("--rf-rate"), std::string::npos) << problem;
}

}  // namespace
