// The module's eight parameters as the command line names them, the parameter choice a command
// line makes, and the comparison of a written set with what the module reads back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "protocol/frames.h"

enum class Field { kBand, kFrequency, kLocalId, kTarget, kRfRate, kPower, kUartRate, kUartFormat };

// In the window's order, top to bottom.
inline constexpr std::array<Field, 8> kAllFields = {Field::kBand,     Field::kFrequency, Field::kLocalId,
                                                    Field::kTarget,   Field::kRfRate,    Field::kPower,
                                                    Field::kUartRate, Field::kUartFormat};

// "band", "freq", "id", "target", "rf-rate", "power", "uart-rate", "uart-format": the option names.
const char* FieldName(Field field);

// The list entry a command-line value names: a list text, compared without blanks and case (so
// "10kbps" names "10   kbps"), or a 0-based index as the settings file stores it.
std::optional<int> MatchListEntry(Field field, const std::string& value);

// The list texts a field accepts, for error messages: "315M", "433M", "915M".
std::string ListTextsOf(Field field);

// A field of a set to write, and of a read-back, as the window shows it. A list index or entry
// that names no text shows as its number; a read-back without frequency shows as "".
std::string SettingsText(const RFSettings& settings, Field field);
std::string ReadBackText(const RFReadBack& readBack, Field field);

// The parameters a command line gives; the rest keep the module's current values.
class SettingsChoice {
public:
    void SetFrequency(const std::string& text);
    void SetLocalId(uint32_t value);
    void SetTarget(uint32_t value);
    void SetListEntry(Field field, int index);

    bool IsGiven(Field field) const { return given_[static_cast<int>(field)]; }
    bool Complete() const;
    // Valid once Complete().
    const RFSettings& settings() const { return settings_; }

    // Takes every field not given from the module's current values. False, with the reason,
    // when the module reported a value no list entry stands for ("error!").
    bool CompleteFrom(const RFReadBack& current, std::string& problem);

    // Takes the eight values from a settings file's RFWrite section, loading it as the window
    // does (defaults for missing keys). False, with the reason, when a stored index names no
    // entry of its list: the window would send code 0 for it, which no module setting means.
    bool LoadFromFile(const std::string& path, std::string& problem);

private:
    RFSettings settings_{"", -1, 0, 0, -1, -1, -1, -1};
    std::array<bool, kAllFields.size()> given_{};
};

// What a module that took `written` reports when read: the write frame's bytes decoded as a
// read response, so the comparison goes through the same codecs as the real reply.
RFReadBack ExpectedReadBack(const RFSettings& written);

// The fields whose read-back differs from what was written, in the window's order.
std::vector<Field> DifferingFields(const RFSettings& written, const RFReadBack& readBack);
