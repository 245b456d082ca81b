// How a module's job ended, in the job's own terms, and where it is in its exchange. Everything
// said of an end (its code, its words for people, the command line's exit status, a station
// record's result) is in one table: job/job_outcome.h.
#pragma once

enum class JobResult {
    kVerified,     // written and read back equal (read: a good response)
    kDiffers,      // the module reads back other values than it acknowledged
    kNoReply,      // nothing came back within the reply limit
    kBadResponse,  // a wrong checksum or first byte, or bytes that made no whole reply
    kPortError,    // the port could not be opened or failed
    kRefused,      // values the module must not be sent; nothing was sent
    kInterrupted,  // ended from outside before the exchange did
    kNotSaved,     // all went well, but the acknowledged set could not be kept
};

// The steps of a module's exchange, in order. A job goes through the first five; a station's module
// has its record committed after.
enum class JobStep { kOpening, kReading, kWaitingForId, kWriting, kVerifying, kCommitting };

// The result as programs read it in --json: "ok", "differs", "no-reply", ... (the table's `code`).
const char* JobResultWord(JobResult result);
// A step as programs read it: "opening", "reading", "waiting-for-id", "writing", "verifying",
// "committing".
const char* JobStepWord(JobStep step);
