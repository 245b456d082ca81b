/*
 * Maps each job result to a fixed word for programs through a switch without a default, so a
 * compiler can warn when a new result has no word; the strings are literals and never need
 * freeing.
 */
#include "job/job_result.h"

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
