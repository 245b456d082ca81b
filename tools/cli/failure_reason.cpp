/*
 * Picks the most telling English explanation for a failure and falls back step by step: the
 * differing fields, the message's own text, the meaning of its code, and last the meaning of the
 * result word. The received bytes are added at the end unless the sentence already holds them.
 */
#include "tools/cli/failure_reason.h"

#include <algorithm>

#include "job/job_message.h"
#include "station/id_allocator.h"

namespace {

// The tool's own sentences are English; the window's boxes are not.
bool IsEnglish(const QString& text) {
    // Accepts printable ASCII only, so a tab, a line break or one accented letter is enough to
    // reject the text, and so is an empty one.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                          [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

std::string MeaningOfCode(const QString& code) {
    for (const MessageCodeInfo& info : MessageCodes()) {
        if (code == QLatin1String(info.code)) return info.meaning;
    }
    // Empty tells FailureReason to go on to the result word.
    return {};
}

// Where neither a message nor its code says more.
std::string MeaningOfWord(const QString& word) {
    static const std::pair<const char*, const char*> kMeanings[] = {
        {"no-reply", "the module did not answer"},
        {"bad-response", "the module's reply was wrong or incomplete"},
        {"port-error", "the port could not be opened or failed"},
        {kSpentInterrupted, "the station stopped with the module in hand, after its frame went out"},
        {kSpentNotRecorded, "the module's record could not be kept"},
        {kSpentByHand, "leased to a run that ended without settling it; spent by --spend-unaccounted"},
    };
    for (const auto& [known, meaning] : kMeanings) {
        if (word == QLatin1String(known)) return meaning;
    }
    // An unknown word is returned as it stands, so a new reason still shows up.
    return word.isEmpty() ? "spent without a record" : word.toStdString();
}

}  // namespace

std::string FailureReason(const FailureFacts& facts) {
    // Returns before the message and the received bytes are looked at, so neither appears for this
    // result.
    if (facts.result == QLatin1String("differs")) {
        return facts.differing.isEmpty()
                   ? "the module read back other values than it acknowledged"
                   : "read back differently: " + facts.differing.join(", ").toStdString();
    }
    std::string reason =
        IsEnglish(facts.messageText) ? facts.messageText.toStdString() : MeaningOfCode(facts.messageCode);
    if (reason.empty()) reason = MeaningOfWord(facts.result);
    // The tool's sentence for an incomplete reply names the bytes already.
    if (!facts.received.isEmpty() && reason.find(facts.received.toStdString()) == std::string::npos)
        reason += " (received " + facts.received.toStdString() + ")";
    return reason;
}
