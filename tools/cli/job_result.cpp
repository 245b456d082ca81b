/*
 * Maps each job result to the process's exit status and to the word that stands for it in text.
 */
#include "tools/cli/job_result.h"

#include "tools/cli/exit_status.h"

int ExitStatusOf(JobResult result) {
    // There is no default label, so compilers that warn about unhandled enumerators can point here
    // when a result is added. Refused values share the status of a bad command line.
    switch (result) {
        case JobResult::kVerified:
            return kExitVerified;
        case JobResult::kDiffers:
            return kExitDiffers;
        case JobResult::kNoReply:
            return kExitNoReply;
        case JobResult::kBadResponse:
            return kExitBadResponse;
        case JobResult::kPortError:
            return kExitPortError;
        case JobResult::kRefused:
            return kExitUsage;
        case JobResult::kInterrupted:
            return kExitInterrupted;
        case JobResult::kNotSaved:
            return kExitNotSaved;
    }
    return kExitPortError;  // not reached: every result is named above
}

// These words are hyphenated, unlike those of ExitStatusWord ("no reply"). FailureReason compares
// against the same spellings, so a change here must be made there too.
const char* JobResultWord(JobResult result) {
    switch (result) {
        case JobResult::kVerified:
            return "ok";
        case JobResult::kDiffers:
            return "differs";
        case JobResult::kNoReply:
            return "no-reply";
        case JobResult::kBadResponse:
            return "bad-response";
        case JobResult::kPortError:
            return "port-error";
        case JobResult::kRefused:
            return "refused";
        case JobResult::kInterrupted:
            return "interrupted";
        case JobResult::kNotSaved:
            return "not-saved";
    }
    return "port-error";  // not reached: every result is named above
}
