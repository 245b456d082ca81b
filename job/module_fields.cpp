/*
 * Builds the parameter set for a write one field at a time, noting beside each value that it was
 * given. Values come through the setters, either from the caller directly or from a module's
 * read-back or a settings file. The read-back fills only the gaps, while a file replaces what was
 * there. A last check compares a typed frequency with what a frame can carry.
 */
#include "job/module_fields.h"

#include <algorithm>

#include "job/echo_text.h"
#include "protocol/number_text.h"
#include "protocol/parameter_tables.h"
#include "settings/profile_snapshot.h"
#include "settings/settings_file.h"

// Keeps the text as it stands; nothing is parsed or refused here.
void SettingsChoice::SetFrequency(const std::string& text) {
    settings_.frequencyText = text;
    given_[static_cast<int>(Field::kFrequency)] = true;
}

// `field` must be an address field: its table entry supplies the member to set, and the kind is
// not checked here.
void SettingsChoice::SetAddress(Field field, uint32_t value) {
    settings_.*ParameterFieldOf(field).address = value;
    given_[static_cast<int>(field)] = true;
}

// The index is stored unchecked. Both loaders below test it against the list's size first.
void SettingsChoice::SetListEntry(Field field, int index) {
    settings_.*ParameterFieldOf(field).index = index;
    given_[static_cast<int>(field)] = true;
}

bool SettingsChoice::Complete() const {
    for (const bool g : given_) {
        if (!g) return false;
    }
    return true;
}

bool SettingsChoice::AnyGiven() const {
    for (const bool g : given_) {
        if (g) return true;
    }
    return false;
}

bool SettingsChoice::CompleteFrom(const RFReadBack& current, std::string& problem) {
    for (const Field field : kAllFields) {
        // A value already given wins over the module's. Fields filled before a failure stay filled
        // and count as given.
        if (IsGiven(field)) continue;
        const ParameterField& f = ParameterFieldOf(field);
        switch (f.kind) {
            case FieldKind::kFrequency:
                // The message asks for the band as well, because a band without a list entry would
                // stop the loop in its turn.
                if (!current.frequencyText) {
                    problem = "the module reports no frequency (its band reads \"error!\"); give --" +
                              std::string(FieldName(Field::kFrequency)) + " and --" + FieldName(Field::kBand);
                    return false;
                }
                SetFrequency(*current.frequencyText);
                break;
            case FieldKind::kAddress:
                SetAddress(field, current.*f.readBackAddress);
                break;
            case FieldKind::kList: {
                const int entry = current.*f.entry;
                // Entries count from 0, so a list of size 4 takes 0 to 3 and refuses -1 and 4.
                if (entry < 0 || entry >= f.size) {
                    problem = std::string("the module's ") + FieldName(field) + " reads \"" +
                              ReadBackText(current, field) + "\"; give --" + FieldName(field);
                    return false;
                }
                SetListEntry(field, entry);
                break;
            }
        }
    }
    return true;
}

bool SettingsChoice::LoadFromFile(const std::string& path, std::vector<Field>& missing,
                                  std::string& problem) {
    // The loaded values and the test for empty keys share one snapshot, so both see the same state
    // of the file.
    const ProfileSnapshot profile = ProfileSnapshot::Read(path);
    const RFSettings stored = CSettingsFile(path).Load(profile);
    std::string unlisted;
    // In the file's order, so that the first stored index no list has is the one named.
    for (const Field field : kSettingsKeyOrder) {
        const ParameterField& f = ParameterFieldOf(field);
        // The raw key is asked because `stored` has a value in every member and cannot show that a
        // key was absent. A skipped field keeps its earlier value and flag.
        if (profile.String(kSettingsSection, f.iniKey, "", 2).empty()) {
            missing.push_back(field);
            continue;
        }
        switch (f.kind) {
            case FieldKind::kFrequency:
                SetFrequency(stored.frequencyText);
                break;
            case FieldKind::kAddress:
                SetAddress(field, stored.*f.address);
                break;
            case FieldKind::kList: {
                const int index = stored.*f.index;
                if (index >= 0 && index < f.size) {
                    SetListEntry(field, index);
                } else if (unlisted.empty()) {
                    // Only the first bad index is kept for the message. The loop goes on, so
                    // `missing` is complete and the good fields are set even when the result is
                    // false.
                    unlisted = std::string(FieldName(field)) + " is stored as " + std::to_string(index) +
                               ", which is no entry of its list (" + ListTextsOf(field, ListText::kCompact) +
                               ")";
                }
                break;
            }
        }
    }
    if (unlisted.empty()) return true;
    problem = Printable(path) + ": " + unlisted;
    return false;
}

// Works on a copy. With only a frequency given, its text stays and the band becomes -1; with only
// a band given, the band becomes -1 and the frequency "0".
RFSettings SettingsChoice::CheckableSettings() const {
    RFSettings checked = settings_;
    const bool bandAndFrequency = IsGiven(Field::kBand) && IsGiven(Field::kFrequency);
    if (!bandAndFrequency) {
        checked.band = -1;  // no band, no range check
        if (!IsGiven(Field::kFrequency)) checked.frequencyText = "0";
    }
    if (!IsGiven(Field::kLocalId)) checked.localId = 0;
    if (!IsGiven(Field::kTarget)) checked.targetAddress = 0;
    return checked;
}

std::optional<std::string> FrequencyFinerThanStep(const RFSettings& written) {
    if (!IsPlainDecimal(written.frequencyText)) return std::nullopt;
    // Both sides of the final comparison go through the same shortening, so a mere difference in
    // spelling is not reported as lost digits.
    const std::string typed = ShortestDecimal(written.frequencyText);
    const double mhz = ReadDecimalPrefix(typed);
    auto holds = [mhz](const BandInfo& band) { return mhz >= band.minMHz && mhz <= band.maxMHz; };
    RFSettings probe = written;
    if (probe.band >= 0 && probe.band < static_cast<int>(kBands.size())) {
        if (!holds(kBands[probe.band])) return std::nullopt;
    } else {
        const auto band = std::find_if(kBands.begin(), kBands.end(), holds);
        // Without a usable band index, the first band whose range holds the frequency is taken,
        // both limits included; -1 means that none does.
        probe.band = band == kBands.end() ? -1 : static_cast<int>(band - kBands.begin());
    }
    std::string carried;
    if (probe.band >= 0) {
        carried = ExpectedReadBack(probe).frequencyText.value_or("");
    } else {
        const std::size_t point = typed.find('.');
        // Keeps the point and one digit after it: in "100.25" the point is at 3, so the first five
        // characters, "100.2", remain. Text without a point is kept whole.
        carried = WithoutNeedlessZeros(point == std::string::npos ? typed : typed.substr(0, point + 2));
    }
    if (ShortestDecimal(carried) == typed) return std::nullopt;
    return "frequency " + typed + " is finer than 0.1 MHz; a frame would carry " + carried;
}
