#include "settings/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "protocol/text_encoding.h"
#include "settings/profile.h"

namespace {

constexpr const char* kDefaultFrequency = "000";
// The frequency has always been read through a 10-byte buffer: at most nine bytes.
constexpr size_t kFrequencyBufferSize = 10;

// The longest prefix made of whole CP936 characters. Cutting a value to nine bytes can leave the
// lead byte of a double-byte character at the end, which would otherwise show as a stray
// replacement character; the character is dropped whole instead.
std::string WholeCp936Characters(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const size_t length = c >= 0x81 && c <= 0xFE ? 2 : 1;
        if (i + length > bytes.size()) break;
        i += length;
    }
    return bytes.substr(0, i);
}

// The port number a key of section "Ports" names: "COM" and a number as a lookup for "COM" and
// that number spells it (no sign, no leading zero, any case of the letters); 0 for anything else.
int ComNumberOfKey(const std::string& key) {
    constexpr int kLastComPort = 32767;
    if (key.size() < 4 || key.size() > 8 || (key[0] | 0x20) != 'c' || (key[1] | 0x20) != 'o' ||
        (key[2] | 0x20) != 'm' || key[3] == '0')
        return 0;
    int number = 0;
    for (size_t i = 3; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return 0;
        number = number * 10 + (key[i] - '0');
    }
    return number <= kLastComPort ? number : 0;
}

}  // namespace

PortMapping MappedPorts(const ProfileSnapshot& profile) {
    PortMapping mapping;
    for (const std::string& key : profile.KeyNames(kPortsSection)) {
        const int number = ComNumberOfKey(key);
        if (number == 0) continue;
        std::string device = profile.String(kPortsSection, key, "", kPortDeviceBufferSize);
        if (!device.empty()) mapping.emplace(number, std::move(device));
    }
    return mapping;
}

CSettingsFile::CSettingsFile(std::string path) : path_(std::move(path)) {}

RFSettings CSettingsFile::Load() const { return Load(ProfileSnapshot::Read(path_)); }

RFSettings CSettingsFile::Load(const ProfileSnapshot& profile) const {
    RFSettings settings{};
    for (const Field field : kSettingsKeyOrder) {
        const ParameterField& f = ParameterFieldOf(field);
        switch (f.kind) {
            case FieldKind::kFrequency:
                settings.frequencyText = Cp936ToUtf8(WholeCp936Characters(
                    profile.String(kSettingsSection, f.iniKey, kDefaultFrequency, kFrequencyBufferSize)));
                break;
            case FieldKind::kAddress:
                // Stored as signed numbers: -1 reads back as 4294967295, as it always has.
                settings.*f.address = static_cast<uint32_t>(profile.Int(kSettingsSection, f.iniKey, 0));
                break;
            case FieldKind::kList:
                settings.*f.index = profile.Int(kSettingsSection, f.iniKey, 0);
                break;
        }
    }
    return settings;
}

SaveResult CSettingsFile::Save(const RFSettings& settings) {
    std::vector<ProfileKeyValue> keys;
    for (const Field field : kSettingsKeyOrder) {
        const ParameterField& f = ParameterFieldOf(field);
        int32_t number = 0;
        switch (f.kind) {
            case FieldKind::kFrequency:
                keys.emplace_back(f.iniKey, Utf8ToCp936(settings.frequencyText));
                continue;
            case FieldKind::kAddress:
                // The IDs are written as the signed numbers they have always been stored as.
                number = static_cast<int32_t>(settings.*f.address);
                break;
            case FieldKind::kList:
                number = settings.*f.index;
                break;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%d", number);
        keys.emplace_back(f.iniKey, text);
    }
    // One rewrite for the whole set: the module's acknowledgement waits on this before the read
    // request goes out, and a crash must not leave half a set behind.
    errno = 0;
    if (WritePrivateProfileKeys(kSettingsSection, keys, path_)) return SaveResult::Kept();
    const int error = errno;
    return SaveResult::Failed(error == 0 ? "the file could not be written" : std::strerror(error));
}
