/*
 * Builds the line of text that tells how a module ended. ResultLine looks at the verdict first,
 * then, for a failure, at the database step that failed, and only then at the exchange itself
 * through FailureReason. Paths and messages pass through Printable, with kMessageCharacters as its
 * limit.
 */
#include "tools/cli/station_line.h"

#include <cmath>

#include "job/echo_text.h"
#include "job/job_outcome.h"

namespace {

// A module without an ID shows "id=-", so the field is always present.
std::string Where(const ModuleEnd& end) {
    return Printable(end.path.toStdString(), kMessageCharacters) +
           " id=" + (end.id ? std::to_string(*end.id) : std::string("-"));
}

// Why the exchange failed: the fields that differ, or the result and every message that is not a note.
std::string FailureReason(const ModuleEnd& end) {
    if (end.result == JobResult::kDiffers) {
        std::string fields;
        for (const Field field : end.differing)
            fields += (fields.empty() ? "" : ", ") + std::string(FieldName(field));
        return "read back differs: " + fields;
    }
    std::string reason = OutcomeOf(end.result).word;
    bool first = true;
    for (const JobMessage& message : end.messages) {
        // Notes are passed over without touching the separator: word "no reply" with messages "a",
        // a note and "b" gives "no reply: a; b".
        if (message.note) continue;
        reason += (first ? ": " : "; ") + message.text;
        first = false;
    }
    return reason;
}

}  // namespace

std::string ResultLine(const ModuleEnd& end) {
    const std::string failure = Printable(end.databaseFailure.toStdString(), kMessageCharacters);
    switch (end.verdict) {
        case ModuleVerdict::kUntouched:
            return {};
        case ModuleVerdict::kSkip:
            return "SKIP " + Where(end) + " already configured";
        case ModuleVerdict::kPass:
            return "PASS " + Where(end) + " " + std::to_string(std::lround(end.elapsedMs)) + " ms";
        case ModuleVerdict::kFail:
            break;
    }
    // A failed database step outranks the exchange's result, whatever end.result says.
    switch (end.databaseFailedAt) {
        case DatabaseStep::kAskingForId:
            return "FAIL " + Where(end) + " not configured: " + failure;
        case DatabaseStep::kCommitting:
            return "FAIL " + Where(end) + " not recorded: " + failure;
        case DatabaseStep::kNone:
            break;
    }
    return "FAIL " + Where(end) + " " + Printable(FailureReason(end), kMessageCharacters);
}
