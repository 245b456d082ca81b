// IDCode.ini in the working directory: the last parameter set the module acknowledged, restored
// at the next start.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/frames.h"
#include "protocol/module_exchange.h"

// The window's write-side lists, as the settings file addresses them.
enum class WriteList { kRfRate, kPower, kBand, kUartRate, kUartFormat };

// The write-side fields and lists the settings file loads into.
class WriteSideFields {
public:
    virtual ~WriteSideFields() = default;
    virtual void SetFrequencyText(const std::string& utf8) = 0;
    virtual void SetLocalId(uint32_t value) = 0;
    virtual void SetTargetAddress(uint32_t value) = 0;
    // Selects entry `index` of the list; an index the list lacks leaves it with no selection.
    virtual void SelectEntry(WriteList list, int index) = 0;
};

inline constexpr const char* kSettingsFileName = "IDCode.ini";
inline constexpr const char* kSettingsSection = "RFWrite";
// COM entries mapped to device paths, e.g. COM1=/dev/ttyUSB0.
inline constexpr const char* kPortsSection = "Ports";

class CSettingsFile : public SettingsStore {
public:
    // The file name is relative, so the file lives in the process's current directory.
    explicit CSettingsFile(std::string path = kSettingsFileName);

    // Puts the stored set, or the defaults where the file or a key is missing, into the fields.
    // Does not refresh the window.
    void Load(WriteSideFields& fields) const;

    // Writes the eight keys in one atomic rewrite of the file; when that fails the file is as it
    // was, and the result says why.
    SaveResult Save(const RFSettings& settings) override;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
