// Every way a module's job can end, one row each: what programs read, what people read in English
// and in Chinese, the command line's exit status and what a station's record says. Nothing else maps
// a JobResult: a front end that needs a new thing said of an end adds a column here.
#pragma once

#include <string>
#include <vector>

#include "job/job_message.h"
#include "job/job_result.h"

struct JobOutcome {
    JobResult result;
    const char* code;     // for programs and filters: JSON's `result`, "no-reply"
    const char* word;     // for people, short: "no reply"
    int exitStatus;       // of the command line for this one module (tools/cli/exit_status.h)
    const char* record;   // the station record's result ("no-reply"); nullptr: no record is kept of it
    const char* english;  // a sentence for people: "nothing came back within the reply limit"
    const char* chinese;  // the same for the Chinese window
};

// Every row, in the order of JobResult.
const std::vector<JobOutcome>& JobOutcomes();
const JobOutcome& OutcomeOf(JobResult result);

// What a failed job is told by: the first of its messages that is not a note; null when it has none.
const JobMessage* FirstProblem(const std::vector<JobMessage>& messages);
