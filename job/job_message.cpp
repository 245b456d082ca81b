/*
 * Builds the English sentences for what an exchange refuses or finds wrong, and holds the table of
 * message codes with their meanings. A code string selects the sentence; for a frequency, the
 * settings are examined again to find which reason applies, in the order band, number, range, step
 * and length. The codes are compared as text, so those spelled out here must match what the
 * exchange reports and what the table lists.
 */
#include "job/job_message.h"

#include <cstdint>

#include "job/module_fields.h"
#include "protocol/frames.h"
#include "protocol/number_text.h"
#include "protocol/parameter_fields.h"
#include "protocol/parameter_tables.h"

namespace {

// The frame's frequency field holds five characters of code page 936.
constexpr std::size_t kMaxFrequencyTextBytes = 5;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The number as typed, in MHz with tenths at least: "510.01" stays, "520" is "520.0". A rounded
// number could fall inside the range it is refused for.
std::string MegahertzShown(const std::string& text, double mhz) {
    // Text that is not a plain decimal is shown as the number read from it, with one decimal. For
    // a band ending at 510.0, rounding 510.01 would print 510.0, which looks allowed.
    if (!IsPlainDecimal(text)) return FormatOneDecimal(mhz);
    const std::string number = WithoutNeedlessZeros(text);
    return number.find('.') == std::string::npos ? number + ".0" : number;
}

std::string FrequencyOutOfRange(const RFSettings& settings) {
    const std::string& text = settings.frequencyText;
    // The band indexes kBands below, so it is checked first; without a valid one there is no range
    // to name.
    if (settings.band < 0 || settings.band >= static_cast<int>(kBands.size()))
        return "frequency " + Quoted(text) + " is outside the band";
    const BandInfo& band = kBands[settings.band];
    const std::string range = FormatOneDecimal(band.minMHz) + "-" + FormatOneDecimal(band.maxMHz) + " MHz";
    const double mhz = ReadDecimalPrefix(text);
    // Text without a usable number stops here: "abc" reads as 0. "500x" reads as 500 and goes on
    // to the range check, so its message can name the number.
    if (!IsPlainDecimal(TrimmedBlanks(text)) && !(mhz > 0))
        return "frequency " + Quoted(text) + " is not a number; band " + band.text + " takes " + range;
    // The lower bound is written as a negation so that a NaN would also count as outside.
    if (mhz > band.maxMHz || !(mhz >= band.minMHz))
        return "frequency " + MegahertzShown(text, mhz) + " MHz is outside band " + band.text + " (" + range +
               ")";
    // From here on the number lies inside the band, so the reason left is its form. A step finer
    // than the module takes is told first; the sentence about length is the fallback.
    if (const auto finer = FrequencyFinerThanStep(settings)) return *finer;
    // What a frame would carry: tenths, the rest dropped.
    return "frequency " + Quoted(text) + " is longer than " + std::to_string(kMaxFrequencyTextBytes) +
           " characters; write it as the module takes it, e.g. " +
           Quoted(ExpectedReadBack(settings).frequencyText.value_or(FormatOneDecimal(mhz)));
}

// The name opens the sentence. With "local ID" and 70000 it starts "local ID 70000 is above"; with
// UINT32_MAX the number is left out and it starts "local ID is above".
std::string AddressAbove(const std::string& name, uint32_t value) {
    // A number too long for the field reaches the exchange as the largest one; it is not named.
    const std::string shown = value == UINT32_MAX ? std::string() : std::to_string(value) + " ";
    return name + " " + shown + "is above " + std::to_string(kMaxModuleAddress);
}

}  // namespace

// The settings matter for the frequency and address codes alone. An empty result makes
// JobMessage::sentence() fall back to the message's own text.
std::string ExchangeMessageInEnglish(const std::string& code, const RFSettings& settings) {
    if (code == "frequency_out_of_range") return FrequencyOutOfRange(settings);
    if (code == "frequency_not_a_number")
        return "frequency " + Quoted(settings.frequencyText) +
               " has something after its number; give only digits and one \".\"";
    if (code == "local_id_out_of_range") return AddressAbove("local ID", settings.localId);
    if (code == "target_out_of_range") return AddressAbove("target address", settings.targetAddress);
    if (code == "bad_checksum") return "the module's reply has a wrong checksum";
    if (code == "bad_first_byte") return "the module's reply does not start with c9";
    return "";
}

const std::vector<MessageCodeInfo>& MessageCodes() {
    using namespace message_code;
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The limits in the meanings are plain text and do not follow the constants: a changed limit
    // has to be edited here too.
    static const std::vector<MessageCodeInfo> codes = {
        {"frequency_not_a_number",
         "the frequency has something after its number, which a frame would drop (the window's text)"},
        {"frequency_out_of_range", "the frequency is outside the band, or longer than five characters"},
        {"local_id_out_of_range", "the local ID is above 65535"},
        {"target_out_of_range", "the target address is above 65535"},
        {"bad_checksum", "the read response's checksum does not match"},
        {"bad_first_byte", "the read response does not start with c9"},
        {kNoReply, "nothing came back within 1500 ms"},
        {kIncompleteReply, "bytes came back but made no whole reply; the text lists them"},
        {kPortError, "the port could not be opened or failed"},
        {kPortClosed, "the port closed during the exchange: the device went away"},
        {kNotSaved, "--save could not keep the set; the text names the file and the reason"},
        {kReadBackDiffers, "the module reads back other values than it acknowledged; the text names the fields"},
        {kUnknownModuleValue, "the module reports a value no list entry stands for; give that parameter"},
        {kFrequencyFinerThanStep, "note: the frequency is finer than the module's 0.1 MHz step"},
        {kInterrupted, "Ctrl-C or SIGTERM came before the module's exchange ended"},
        {kNoParameterGiven, "note: write without a parameter rewrites the module with the values it holds"},
        {kExchangeMessage, "any other box of the exchange"},
    };
    return codes;
}
