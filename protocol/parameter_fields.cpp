/*
 * Maps the module's parameters to their places in the settings and read-back structures through
 * one table, and turns typed values into list indexes and stored values into text. Callers name a
 * Field; ParameterFieldOf fetches its row, and the row's kind decides which of its pointers may be
 * used. Input matching works on squeezed text, first as a whole and then as a number with a unit.
 * Comparing written with read values sends the settings through the frame codecs first, so both
 * sides are decoded read-backs when their texts are compared.
 */
#include "protocol/parameter_fields.h"

#include <array>
#include <cctype>
#include <cstdint>

#include "protocol/number_text.h"
#include "protocol/parameter_tables.h"

namespace {

// These pointers are copied at start-up from a table in another source file. That works in either
// link order because kBands holds only constants and is filled in before such copying runs.
const std::array<const char*, 3> kBandTexts = {kBands[0].text, kBands[1].text, kBands[2].text};

// The list texts without the window's padding.
const std::array<const char*, 8> kRfRateCompact = {"0.5 kbps", "2.4 kbps", "10 kbps",  "20 kbps",
                                                   "40 kbps",  "100 kbps", "150 kbps", "250 kbps"};
const std::array<const char*, 8> kPowerCompact = {"1 dBm",  "2 dBm",  "5 dBm",  "8 dBm",
                                                  "11 dBm", "14 dBm", "17 dBm", "20 dBm"};
const std::array<const char*, 8> kUartRateCompact = {"1.2 kbps",  "2.4 kbps",  "4.8 kbps",  "9.6 kbps",
                                                     "19.2 kbps", "38.4 kbps", "57.6 kbps", "115.2 kbps"};
const std::array<const char*, 3> kUartFormatCompact = {"8N1", "8O1", "8E1"};

// Sharing N makes the compiler refuse tables of different lengths, so one size bounds both. Their
// order must agree by hand: position i has to mean the same value in each. Only pointers are
// stored, so the arrays must outlive the row.
template <std::size_t N>
ParameterField List(Field field, const char* iniKey, const std::array<const char*, N>& texts,
                    const std::array<const char*, N>& compact, int RFSettings::*index,
                    int RFReadBack::*entry) {
    return {field, FieldKind::kList, iniKey, texts.data(), compact.data(), static_cast<int>(N), index,
            entry, nullptr,          nullptr};
}

ParameterField Address(Field field, const char* iniKey, uint32_t RFSettings::*address,
                       uint16_t RFReadBack::*readBack) {
    return {field, FieldKind::kAddress, iniKey, nullptr, nullptr, 0, nullptr, nullptr, address, readBack};
}

// The rows must stay in the numeric order of Field, since lookup indexes by that value and does
// not compare the field member. The frequency row needs no member pointers because the text
// functions reach its value directly.
const std::array<ParameterField, 8> kParameterFields = {
    List(Field::kBand, "RFFreqSelect", kBandTexts, kBandTexts, &RFSettings::band, &RFReadBack::bandEntry),
    ParameterField{Field::kFrequency, FieldKind::kFrequency, "Frq", nullptr, nullptr, 0, nullptr, nullptr,
                   nullptr, nullptr},
    Address(Field::kLocalId, "RFID", &RFSettings::localId, &RFReadBack::localId),
    Address(Field::kTarget, "TragID", &RFSettings::targetAddress, &RFReadBack::targetAddress),
    List(Field::kRfRate, "RFRate", kRfRateTexts, kRfRateCompact, &RFSettings::rfRate,
         &RFReadBack::rfRateEntry),
    List(Field::kPower, "Power", kPowerTexts, kPowerCompact, &RFSettings::power, &RFReadBack::powerEntry),
    List(Field::kUartRate, "RFUartRate", kUartRateTexts, kUartRateCompact, &RFSettings::uartRate,
         &RFReadBack::uartRateEntry),
    List(Field::kUartFormat, "RFCOMMode", kUartFormatTexts, kUartFormatCompact, &RFSettings::uartFormat,
         &RFReadBack::uartFormatEntry),
};

// Drops blanks and tabs anywhere, not just at the ends, and lowers the case: "10   kbps" and "10
// KBPS" both become "10kbps".
std::string Squeezed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes above 127 can be where char is signed.
        if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

struct NumberAndUnit {
    std::string number;  // a plain decimal number, or "" when the text starts with none
    std::string unit;    // what follows it
};

// Expects squeezed text. "10.0kbps" splits into "10.0" and "kbps", "8n1" into "8" and "n1";
// "1.2.3" is no plain number, so both parts come back empty.
NumberAndUnit SplitNumber(const std::string& squeezed) {
    const std::size_t end = squeezed.find_first_not_of("0123456789.");
    std::string number = squeezed.substr(0, end);
    if (!IsPlainDecimal(number)) return {};
    return {number, end == std::string::npos ? "" : squeezed.substr(end)};
}

// Letters only and at least one, which is what tells "kbps" from the "n1" left over from "8n1".
bool IsUnit(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

const char* const* TextsOf(const ParameterField& f, ListText form) {
    return form == ListText::kCompact ? f.compactTexts : f.texts;
}

// The text of a list entry, or of a read-back list's two extra entries; its number otherwise.
std::string EntryText(const ParameterField& f, int entry, ListText form) {
    // With 8 table entries, 0 to 7 give their texts, 8 "error!" and 9 "standby"; 10 or -1 show as
    // digits.
    if (entry >= 0 && entry < f.size) return TextsOf(f, form)[entry];
    if (entry == ErrorEntry(f.size)) return kErrorEntryText;
    if (entry == StandbyEntry(f.size)) return kStandbyEntryText;
    return std::to_string(entry);
}

}  // namespace

const ParameterField& ParameterFieldOf(Field field) {
    return kParameterFields[static_cast<std::size_t>(field)];
}

// Gives a zero-based list index, not the wire code. Whole texts are tried before numbers, which is
// how "8n1" finds "8 N 1" although the number pass skips that list.
std::optional<int> MatchListEntry(Field field, const std::string& value) {
    const ParameterField& f = ParameterFieldOf(field);
    const std::string wanted = Squeezed(value);
    if (wanted.empty() || f.kind != FieldKind::kList) return std::nullopt;
    for (int i = 0; i < f.size; ++i) {
        if (Squeezed(f.texts[i]) == wanted) return i;
    }
    // By its number: "5" or "05dBm" is "5 dBm", "9.6" is "9.6 kbps", "433" is "433M". Never by its
    // place in the list: the power list starts 1, 2, 5 dBm, where "5" as a place would be 14 dBm.
    const NumberAndUnit typed = SplitNumber(wanted);
    if (typed.number.empty()) return std::nullopt;
    for (int i = 0; i < f.size; ++i) {
        const NumberAndUnit entry = SplitNumber(Squeezed(f.texts[i]));
        if (entry.number.empty() || !IsUnit(entry.unit)) continue;  // "8N1" is a name, not 8 of something
        // Shortest forms let "10.0" equal "10". A typed unit must agree too: "10dbm" finds nothing
        // among the kbps rates.
        if (ShortestDecimal(entry.number) == ShortestDecimal(typed.number) &&
            (typed.unit.empty() || typed.unit == entry.unit))
            return i;
    }
    return std::nullopt;
}

// A field that is not a list has size 0, so the result is empty and its null texts are not
// touched.
std::string ListTextsOf(Field field, ListText form) {
    const ParameterField& f = ParameterFieldOf(field);
    std::string out;
    for (int i = 0; i < f.size; ++i) {
        if (i > 0) out += ", ";
        out += '"';
        out += TextsOf(f, form)[i];
        out += '"';
    }
    return out;
}

std::string SettingsText(const RFSettings& s, Field field, ListText form) {
    const ParameterField& f = ParameterFieldOf(field);
    switch (f.kind) {
        case FieldKind::kFrequency:
            return s.frequencyText;
        case FieldKind::kAddress:
            return std::to_string(s.*f.address);
        case FieldKind::kList:
            break;
    }
    const int index = s.*f.index;
    // The bounds test comes before the array access, so an unset index of -1 shows as "-1".
    return index >= 0 && index < f.size ? TextsOf(f, form)[index] : std::to_string(index);
}

std::string ReadBackText(const RFReadBack& r, Field field, ListText form) {
    const ParameterField& f = ParameterFieldOf(field);
    switch (f.kind) {
        case FieldKind::kFrequency:
            return r.frequencyText.value_or("");
        case FieldKind::kAddress:
            return std::to_string(r.*f.readBackAddress);
        case FieldKind::kList:
            break;
    }
    return EntryText(f, r.*f.entry, form);
}

RFReadBack ExpectedReadBack(const RFSettings& written) {
    std::vector<uint8_t> bytes;
    HexTextToBytes(BuildWriteFrame(written), bytes);
    std::array<uint8_t, kFrameLength> response{};
    // Stops at the shorter of the two: missing bytes stay zero and surplus ones are dropped.
    for (std::size_t i = 0; i < response.size() && i < bytes.size(); ++i) response[i] = bytes[i];
    // The head must be replaced before decoding, because the bytes were built as a write frame.
    response[0] = kReadResponseHead;
    return DecodeReadResponse(response);
}

std::vector<Field> DifferingFields(const RFSettings& written, const RFReadBack& readBack) {
    const RFReadBack expected = ExpectedReadBack(written);
    std::vector<Field> differing;
    for (const Field field : kAllFields) {
        // The typed frequency text is not compared directly; it has passed through the frame, so
        // only what the decoder makes of it counts.
        if (ReadBackText(expected, field) != ReadBackText(readBack, field)) differing.push_back(field);
    }
    return differing;
}
