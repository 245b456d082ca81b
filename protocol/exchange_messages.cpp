/*
 * Finds the stable code of a box text by a linear search that compares contents, so a text must
 * match byte for byte, trailing blanks included.
 */
#include "protocol/exchange_messages.h"

namespace {

struct CodedText {
    const char* text;
    const char* code;
};

const CodedText kCodes[] = {
    {kFrequencyNotANumber, "frequency_not_a_number"},
    {kFrequencyOutOfRange[0], "frequency_out_of_range"},
    {kFrequencyOutOfRange[1], "frequency_out_of_range"},
    {kFrequencyOutOfRange[2], "frequency_out_of_range"},
    {kLocalIdOutOfRange, "local_id_out_of_range"},
    {kTargetOutOfRange, "target_out_of_range"},
    {kChecksumError, "bad_checksum"},
    {kHeadError, "bad_first_byte"},
};

}  // namespace

const char* ExchangeMessageCode(const std::string& text) {
    for (const CodedText& c : kCodes) {
        if (text == c.text) return c.code;
    }
    // The captions have no entry, so they end here too.
    return nullptr;
}
