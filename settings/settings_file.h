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

inline constexpr const char* kSettingsFileName = "IDCode.ini";
inline constexpr const char* kSettingsSection = "RFWrite";
// COM entries mapped to device paths, e.g. COM1=/dev/ttyUSB0.
inline constexpr const char* kPortsSection = "Ports";
// A mapped device name is read through a buffer this large: at most 4095 bytes, as a path can be.
inline constexpr size_t kPortDeviceBufferSize = 4096;
// The keys' order in the file: the order they have always been written in.
inline constexpr Field kSettingsKeyOrder[] = {Field::kFrequency, Field::kLocalId,   Field::kTarget,
                                              Field::kRfRate,    Field::kPower,     Field::kBand,
                                              Field::kUartRate,  Field::kUartFormat};

// COM numbers and the devices section "Ports" maps them to: entry n is what
// GetPrivateProfileString(kPortsSection, "COMn", "", kPortDeviceBufferSize, file) gives, for every n
// from 1 to 32767 (the range of a COM port number) where that is not empty.
using PortMapping = std::map<int, std::string>;
PortMapping MappedPorts(const ProfileSnapshot& profile);

class CSettingsFile : public SettingsStore {
public:
    // The file name is relative, so the file lives in the process's current directory.
    explicit CSettingsFile(std::string path = kSettingsFileName);

    // The stored set, with the defaults where the file or a key is missing. List indexes are as
    // stored, whether or not their list has such an entry: the reader decides what to make of one.
    RFSettings Load() const;
    // The same from a profile already read, so that a start-up that also needs the port mapping
    // reads and parses the file once.
    RFSettings Load(const ProfileSnapshot& profile) const;

    // Writes the eight keys in one atomic rewrite of the file; when that fails the file is as it
    // was, and the result says why.
    SaveResult Save(const RFSettings& settings) override;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
