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

    // Takes the values of a settings file's RFWrite section, each read as the window reads it. A key
    // that is missing or empty sets nothing; its field goes to `missing`. False, with the reason, when
    // a stored index names no entry of its list: the window would send code 0 for it, which no module
    // setting means.
    bool LoadFromFile(const std::string& path, std::vector<Field>& missing, std::string& problem);

    // The values given, with values no check refuses in place of the rest; the band only together
    // with the frequency, since it checks nothing else. What the exchange refuses in this set it
    // refuses in every set the module's own values complete.
    RFSettings CheckableSettings() const;

private:
    RFSettings settings_{"", -1, 0, 0, -1, -1, -1, -1};
    std::array<bool, kAllFields.size()> given_{};
};

// When a frame cannot carry the frequency as typed, the sentence that says so: "frequency 434.55 is
// finer than 0.1 MHz; a frame would carry 434.5". The frame keeps tenths and drops the rest, as the
// band's encoding computes them; without a band, the band whose range holds the frequency decides,
// and outside every band the digits past the tenths are dropped. Nothing when a frame carries the
// frequency exactly, when it is outside the band given (which has a refusal of its own) or when
// it is no plain decimal.
std::optional<std::string> FrequencyFinerThanStep(const RFSettings& written);
