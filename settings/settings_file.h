// IDCode.ini in the working directory: the last parameter set the module acknowledged, restored
// at the next start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "protocol/frames.h"
#include "protocol/module_exchange.h"
#include "protocol/parameter_fields.h"
#include "settings/profile_snapshot.h"

// One of the five list fields (band, RF rate, power, UART rate, UART format).
using WriteList = Field;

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
// A mapped device name is read through a buffer this large: at most 4095 bytes, as a path can be.
inline constexpr size_t kPortDeviceBufferSize = 4096;

// COM numbers and the devices section "Ports" maps them to: entry n is what
// GetPrivateProfileString(kPortsSection, "COMn", "", kPortDeviceBufferSize, file) gives, for every n
// from 1 to 32767 (the range of a COM port number) where that is not empty.
using PortMapping = std::map<int, std::string>;
PortMapping MappedPorts(const ProfileSnapshot& profile);

class CSettingsFile : public SettingsStore {
public:
    // The file name is relative, so the file lives in the process's current directory.
    explicit CSettingsFile(std::string path = kSettingsFileName);

    // Puts the stored set, or the defaults where the file or a key is missing, into the fields.
    // Does not refresh the window.
    void Load(WriteSideFields& fields) const;
    // The same from a profile already read, so that a start-up that also needs the port mapping
    // reads and parses the file once.
    void Load(const ProfileSnapshot& profile, WriteSideFields& fields) const;

    // Writes the eight keys in one atomic rewrite of the file; when that fails the file is as it
    // was, and the result says why.
    SaveResult Save(const RFSettings& settings) override;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
