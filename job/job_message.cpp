#include "job/job_message.h"

const std::vector<MessageCodeInfo>& MessageCodes() {
    using namespace message_code;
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
        {kUnknownModuleValue, "the module reports a value no list entry stands for; give that parameter"},
        {kFrequencyFinerThanStep, "note: the frequency is finer than the module's 0.1 MHz step"},
        {kInterrupted, "Ctrl-C or SIGTERM came before the module's exchange ended"},
        {kNoParameterGiven, "note: write without a parameter rewrites the module with the values it holds"},
        {kExchangeMessage, "any other box of the exchange"},
    };
    return codes;
}
