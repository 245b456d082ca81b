// How the tool completes a parameter choice and compares a written set with its read-back.
#include <gtest/gtest.h>

#include "tools/cli/module_fields.h"

namespace {

RFSettings DefaultSet() { return {"434.0", 1, 12345, 0, 2, 7, 3, 0}; }

RFReadBack DefaultReadBack() { return {2, 7, 1, std::string("434.0"), 3, 0, 12345, 0}; }

TEST(DifferingFields, ComparesWhatTheModuleWouldReportNotTheTypedText) {
    EXPECT_TRUE(DifferingFields(DefaultSet(), DefaultReadBack()).empty());

    RFSettings typed = DefaultSet();
    typed.frequencyText = "434";  // the module reports tenths
    EXPECT_TRUE(DifferingFields(typed, DefaultReadBack()).empty());

    RFReadBack other = DefaultReadBack();
    other.powerEntry = 2;
    other.frequencyText = "434.5";
    other.targetAddress = 1;
    EXPECT_EQ(DifferingFields(DefaultSet(), other),
              (std::vector<Field>{Field::kFrequency, Field::kTarget, Field::kPower}));

    RFReadBack broken = DefaultReadBack();
    broken.bandEntry = 3;  // "error!": no frequency either
    broken.frequencyText.reset();
    EXPECT_EQ(DifferingFields(DefaultSet(), broken), (std::vector<Field>{Field::kBand, Field::kFrequency}));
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
