#include "settings/settings_file.h"

#include <cstdio>
#include <utility>

#include "protocol/text_encoding.h"
#include "settings/profile.h"

namespace {

constexpr const char* kFrequencyKey = "Frq";
constexpr const char* kLocalIdKey = "RFID";
constexpr const char* kTargetAddressKey = "TragID";
constexpr const char* kRfRateKey = "RFRate";
constexpr const char* kPowerKey = "Power";
constexpr const char* kBandKey = "RFFreqSelect";
constexpr const char* kUartRateKey = "RFUartRate";
constexpr const char* kUartFormatKey = "RFCOMMode";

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

}  // namespace

CSettingsFile::CSettingsFile(std::string path) : path_(std::move(path)) {}

void CSettingsFile::Load(WriteSideFields& fields) const {
    const std::string frequency = GetPrivateProfileString(kSettingsSection, kFrequencyKey, kDefaultFrequency,
                                                          kFrequencyBufferSize, path_);
    fields.SetFrequencyText(Cp936ToUtf8(WholeCp936Characters(frequency)));

    auto readInt = [this](const char* key) { return GetPrivateProfileInt(kSettingsSection, key, 0, path_); };
    fields.SetLocalId(static_cast<uint32_t>(readInt(kLocalIdKey)));
    fields.SetTargetAddress(static_cast<uint32_t>(readInt(kTargetAddressKey)));
    fields.SelectEntry(WriteList::kRfRate, readInt(kRfRateKey));
    fields.SelectEntry(WriteList::kPower, readInt(kPowerKey));
    fields.SelectEntry(WriteList::kBand, readInt(kBandKey));
    fields.SelectEntry(WriteList::kUartRate, readInt(kUartRateKey));
    fields.SelectEntry(WriteList::kUartFormat, readInt(kUartFormatKey));
}

void CSettingsFile::Save(const RFSettings& settings) {
    auto writeInt = [this](const char* key, int32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        WritePrivateProfileString(kSettingsSection, key, text, path_);
    };
    WritePrivateProfileString(kSettingsSection, kFrequencyKey, Utf8ToCp936(settings.frequencyText), path_);
    // The IDs are written as the signed numbers they have always been stored as.
    writeInt(kLocalIdKey, static_cast<int32_t>(settings.localId));
    writeInt(kTargetAddressKey, static_cast<int32_t>(settings.targetAddress));
    writeInt(kRfRateKey, settings.rfRate);
    writeInt(kPowerKey, settings.power);
    writeInt(kBandKey, settings.band);
    writeInt(kUartRateKey, settings.uartRate);
    writeInt(kUartFormatKey, settings.uartFormat);
}
