// The parameter choice a command line makes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "protocol/frames.h"
#include "protocol/parameter_fields.h"

// The parameters a command line gives; the rest keep the module's current values.
class SettingsChoice {
public:
    void SetFrequency(const std::string& text);
    void SetAddress(Field field, uint32_t value);  // local ID or target address
    void SetListEntry(Field field, int index);

    bool IsGiven(Field field) const { return given_[static_cast<int>(field)]; }
    bool Complete() const;
    bool AnyGiven() const;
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

// A note when a frame cannot carry the frequency as typed: the module's step is 0.1 MHz and finer
// digits are dropped (433.92 would go out as 433.9; in a band the exchange refuses such a text for
// its length, and the note says why). Nothing when a frame carries it exactly.
std::optional<std::string> FrequencyStepNote(const RFSettings& written);
