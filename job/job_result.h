// How a module's job ended, in the job's own terms. The command line turns it into an exit status
// (ExitStatusOf in tools/cli/exit_status.h), a station into a record's result; neither mapping is
// made anywhere else.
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

// The result as programs read it in --json: "ok", "differs", "no-reply", "bad-response",
// "port-error", "refused", "interrupted", "not-saved". Words of two parts are hyphenated, as a
// station's records spell theirs; people read ExitStatusWord()'s prose instead.
const char* JobResultWord(JobResult result);
