// The parameter table: each field reaches its own member, and every name and text it gives out is
// taken back by the same table.
#include "protocol/parameter_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(ParameterFields, EachFieldReadsItsOwnMember) {
    // Every member holds a value no other member holds, so a field wired to the wrong one shows.
    const RFSettings settings{"434.5", 2, 4001, 4002, 3, 4, 5, 1};
    // The two structs order their members differently, and these positional initialisers must
    // follow each one. Here the radio rate entry comes first, then power, then band: 6, 1, 0
    // should show as "150 kbps", "2  dBm" and "315M". In the settings above, the frequency text
    // and band lead.
    const RFReadBack readBack{6, 1, 0, std::string("290.7"), 7, 2, 5001, 5002};
    struct Case {
        Field field;
        const char* written;
        const char* readBack;
    };
    // List members hold entry numbers, not values: band 2 shows as "915M" and power 4 as "11 dBm".
    // The runs of blanks inside texts such as "20   kbps" are part of the expected output.
    const Case cases[] = {
        {Field::kBand, "915M", "315M"},
        {Field::kFrequency, "434.5", "290.7"},
        {Field::kLocalId, "4001", "5001"},
        {Field::kTarget, "4002", "5002"},
        {Field::kRfRate, "20   kbps", "150 kbps"},
        {Field::kPower, "11 dBm", "2  dBm"},
        {Field::kUartRate, "38.4 kbps", "115.2 kbps"},
        {Field::kUartFormat, "8 O 1", "8 E 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsText(settings, c.field), c.written) << FieldName(c.field);
        EXPECT_EQ(ReadBackText(readBack, c.field), c.readBack) << FieldName(c.field);
    }
}

TEST(ParameterFields, ReadBackShowsTheExtraEntriesAndNumbersOutsideTheLists) {
    // Rate 8, power 9 and band 3 have texts of their own in the read-back lists. UART rate 12 and
    // format -1 have none, so the bare number is shown, and an absent frequency gives an empty
    // text.
    RFReadBack r{8, 9, 3, std::nullopt, 12, -1, 0, 0};
    EXPECT_EQ(ReadBackText(r, Field::kRfRate), "error!");
    EXPECT_EQ(ReadBackText(r, Field::kPower), "standby");
    EXPECT_EQ(ReadBackText(r, Field::kBand), "error!");
    EXPECT_EQ(ReadBackText(r, Field::kFrequency), "");
    EXPECT_EQ(ReadBackText(r, Field::kUartRate), "12");
    EXPECT_EQ(ReadBackText(r, Field::kUartFormat), "-1");
    // Power 8 is outside the list for settings, so it too comes out as its number.
    const RFSettings unselected{"", -1, 0, 0, -1, 8, -1, -1};
    EXPECT_EQ(SettingsText(unselected, Field::kPower), "8");
}

TEST(ParameterFields, NamesAndKeysAreDistinctAndFindTheirField) {
    // Full and short names share one set, because FieldNamed looks up both and a name used twice
    // would be ambiguous. Ini keys get a separate set, so a key may equal a name.
    std::set<std::string> names, keys;
    for (const Field field : kAllFields) {
        const FieldNames& n = NamesOf(field);
        EXPECT_EQ(n.field, field);
        EXPECT_EQ(ParameterFieldOf(field).field, field);
        EXPECT_TRUE(names.insert(n.name).second) << n.name;
        EXPECT_EQ(FieldNamed(n.name), field);
        // A field may have no short name, in which case the pointer is null and must not reach the
        // set.
        if (n.shortName) {
            EXPECT_TRUE(names.insert(n.shortName).second) << n.shortName;
            EXPECT_EQ(FieldNamed(n.shortName), field);
        }
        EXPECT_TRUE(keys.insert(ParameterFieldOf(field).iniKey).second);
    }
    EXPECT_FALSE(FieldNamed("colour"));
}

TEST(ParameterFields, EveryListTextNamesItsOwnEntry) {
    for (const Field field : kAllFields) {
        const ParameterField& f = ParameterFieldOf(field);
        // Only list fields have entry texts to match; the others are skipped.
        if (f.kind != FieldKind::kList) continue;
        for (int i = 0; i < f.size; ++i) {
            // The padded and the compact text at one index must both lead back to that index, so
            // the two arrays have to stay in step and no text may match an earlier entry.
            EXPECT_EQ(MatchListEntry(field, f.texts[i]), i) << f.texts[i];
            EXPECT_EQ(MatchListEntry(field, f.compactTexts[i]), i) << f.compactTexts[i];
            EXPECT_EQ(std::string(f.compactTexts[i]).find("  "), std::string::npos) << f.compactTexts[i];
        }
    }
}

struct MatchCase {
    Field field;
    const char* value;
    int entry;  // -1: no entry
};

TEST(MatchListEntry, TakesListTextsWithoutBlanksOrCaseAndNumbersAsTheirValues) {
    // A bare number is compared by value with the number in the entry's text. Power "2" gives
    // entry 1, whose text is "2  dBm", and not entry 2, which is the one for "5". Hence "05" and
    // "250.0" match, while power "3" finds nothing. A unit, if typed, must be the field's own, so
    // "5 kbps" is refused for power.
    const MatchCase cases[] = {
        {Field::kRfRate, "10kbps", 2},
        {Field::kRfRate, "10   kbps", 2},
        {Field::kRfRate, " 100 KBPS ", 5},
        {Field::kPower, "20dBm", 7},
        {Field::kPower, "1 dbm", 0},
        {Field::kUartRate, "115.2kbps", 7},
        {Field::kUartFormat, "8n1", 0},
        {Field::kUartFormat, "8 E 1", 2},
        {Field::kBand, "915m", 2},
        // A number alone is the entry with that number, never the entry at that place.
        {Field::kPower, "5", 2},
        {Field::kPower, "2", 1},
        {Field::kPower, "05", 2},
        {Field::kRfRate, "10", 2},
        {Field::kRfRate, ".5", 0},
        {Field::kRfRate, "250.0", 7},
        {Field::kUartRate, "9.6", 3},
        {Field::kUartRate, "115.2", 7},
        {Field::kBand, "433", 1},
        {Field::kRfRate, "10.0 kbps", 2},
        {Field::kPower, "14dbm", 5},
        {Field::kPower, "0", -1},
        {Field::kPower, "3", -1},
        {Field::kRfRate, "7", -1},
        {Field::kBand, "0", -1},
        {Field::kUartFormat, "0", -1},
        {Field::kUartFormat, "8", -1},
        {Field::kPower, "5 kbps", -1},
        {Field::kPower, "21 dBm", -1},
        {Field::kBand, "", -1},
        {Field::kBand, "-1", -1},
        {Field::kUartRate, "9.6.1", -1},
        {Field::kLocalId, "0", -1},
    };
    for (const MatchCase& c : cases) {
        const auto entry = MatchListEntry(c.field, c.value);
        // Entries count from 0, so -1 can stand for an empty result without clashing with a real
        // entry.
        EXPECT_EQ(entry.value_or(-1), c.entry) << FieldName(c.field) << " \"" << c.value << "\"";
    }
}

RFSettings DefaultSet() { return {"434.0", 1, 12345, 0, 2, 7, 3, 0}; }

// The same configuration as DefaultSet in the read-back member order: rate 2, power 7, band 1,
// then frequency, UART rate 3, format 0 and the addresses. The tests below change one side at a
// time, so the two must be kept equal.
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
    // The vectors are compared in order, so this also fixes the order of the result: power was
    // changed first above but is reported last.
    EXPECT_EQ(DifferingFields(DefaultSet(), other),
              (std::vector<Field>{Field::kFrequency, Field::kTarget, Field::kPower}));

    RFReadBack broken = DefaultReadBack();
    broken.bandEntry = 3;  // "error!": no frequency either
    broken.frequencyText.reset();
    // An absent frequency counts as different from any typed one, so a bad band yields two fields.
    EXPECT_EQ(DifferingFields(DefaultSet(), broken), (std::vector<Field>{Field::kBand, Field::kFrequency}));
}

}  // namespace
