#include "job/module_fields.h"

#include <algorithm>

#include "job/echo_text.h"
#include "protocol/number_text.h"
#include "protocol/parameter_tables.h"
#include "settings/profile_snapshot.h"
#include "settings/settings_file.h"

void SettingsChoice::SetFrequency(const std::string& text) {
    settings_.frequencyText = text;
    given_[static_cast<int>(Field::kFrequency)] = true;
}

void SettingsChoice::SetAddress(Field field, uint32_t value) {
    settings_.*ParameterFieldOf(field).address = value;
    given_[static_cast<int>(field)] = true;
}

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
        if (IsGiven(field)) continue;
        const ParameterField& f = ParameterFieldOf(field);
        switch (f.kind) {
            case FieldKind::kFrequency:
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

bool SettingsChoice::LoadFromFile(const std::string& path, std::string& problem) {
    const RFSettings stored = CSettingsFile(path).Load();
    std::string unlisted;
    // In the file's order, so that the first stored index no list has is the one named.
    for (const Field field : kSettingsKeyOrder) {
        const ParameterField& f = ParameterFieldOf(field);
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

std::optional<std::string> FrequencyStepNote(const RFSettings& written) {
    if (!IsPlainDecimal(written.frequencyText)) return std::nullopt;
    // Only within the band: a frequency outside it has a message of its own.
    if (written.band < 0 || written.band >= static_cast<int>(kBands.size())) return std::nullopt;
    const double typedMHz = ReadDecimalPrefix(written.frequencyText);
    if (typedMHz < kBands[written.band].minMHz || typedMHz > kBands[written.band].maxMHz) return std::nullopt;
    const RFReadBack carried = ExpectedReadBack(written);
    if (!carried.frequencyText) return std::nullopt;
    const std::string typed = ShortestDecimal(written.frequencyText);
    const std::string sent = ShortestDecimal(*carried.frequencyText);
    if (typed == sent) return std::nullopt;
    return "note: " + typed + " MHz is finer than the module's 0.1 MHz step; a frame carries " +
           *carried.frequencyText + " MHz";
}
