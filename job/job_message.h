// What the tool tells the operator about a module: a stable code by which programs recognise it,
// the text as shown (the window's own text where the window has one) and the same in English.
#pragma once

#include <string>
#include <vector>

struct RFSettings;

struct JobMessage {
    std::string code;  // "no_reply"
    std::string text;
    bool note = false;  // says how something was done, not that something went wrong
    // What was wrong and what is allowed, in English, where `text` is one of the window's boxes;
    // empty where `text` is the tool's own (English) sentence.
    std::string english = {};

    // The sentence for people: the English one where there is one.
    const std::string& sentence() const { return english.empty() ? text : english; }
};

// The English sentence for a box of the exchange with `code`, refusing or reading `settings`:
// "frequency 500.0 MHz is outside band 915M (860.0-960.0 MHz)". Empty for a code it does not know.
std::string ExchangeMessageInEnglish(const std::string& code, const RFSettings& settings);

struct MessageCodeInfo {
    const char* code;
    const char* meaning;  // for the README's table
};

// Every code a message can carry, the exchange's included.
const std::vector<MessageCodeInfo>& MessageCodes();

// The codes of the tool's own messages.
namespace message_code {
inline constexpr const char* kNoReply = "no_reply";
inline constexpr const char* kIncompleteReply = "incomplete_reply";
inline constexpr const char* kPortError = "port_error";
inline constexpr const char* kPortClosed = "port_closed";
inline constexpr const char* kNotSaved = "not_saved";
inline constexpr const char* kReadBackDiffers = "read_back_differs";
inline constexpr const char* kUnknownModuleValue = "unknown_module_value";
inline constexpr const char* kFrequencyFinerThanStep = "frequency_finer_than_step";
inline constexpr const char* kInterrupted = "interrupted";
inline constexpr const char* kNoParameterGiven = "no_parameter_given";
// A box of the exchange whose text has no code of its own (none today).
inline constexpr const char* kExchangeMessage = "exchange_message";
}  // namespace message_code
