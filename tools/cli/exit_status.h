// The tool's exit statuses. With several modules the tool exits with the worst of them, so a
// script sees the worst thing that happened.
#pragma once

#include <ostream>
#include <vector>

#include "job/job_result.h"
#include "tools/cli/cli_option_table.h"

enum ExitStatus : int {
    kExitVerified = 0,       // written and read back equal (read: a good response)
    kExitNoReply = 2,        // nothing came back within the reply limit
    kExitDiffers = 3,        // the module reads back other values than it acknowledged
    kExitBadResponse = 4,    // a wrong checksum or first byte, or bytes that made no whole reply
    kExitPortError = 5,      // the port could not be opened or failed
    kExitNotSaved = 6,       // all went well, but --save could not keep the acknowledged set
    kExitRangeUsedUp = 7,    // station: the ID range had none left, at the start or for a module
    kExitDatabase = 8,       // station, records: the station database failed
    kExitNoLease = 9,        // station: the lease ran out while the shared database could not lease more
    kExitUsage = 64,         // bad command line, or values the module must not be sent
    kExitOutput = 74,        // standard output could not be written
    kExitInterrupted = 130,  // Ctrl-C or SIGTERM before every module was done
};

// The worse of two statuses: the higher, except that a set not saved counts below every module
// result (a module that differs gives 3 whatever else happened).
int WorseExitStatus(int a, int b);

// The status for a job's result.
int ExitStatusOf(JobResult result);

// Ends a command's printing: flushes `out` and, when what it printed could not be written, says why
// on `errors` and makes `status` at least kExitOutput, so a script never takes a lost output for a
// whole one. Call it right after the last write, before anything else can change errno.
int FinishOutput(int status, std::ostream& out, std::ostream& errors);

struct ExitStatusInfo {
    int status;
    const char* word;     // for tables and JSON: "no reply"
    const char* meaning;  // for --help and the manual page
    unsigned commands;    // CommandSet: the commands that can end with it, for a command's --help
};

// Every status, in increasing order.
const std::vector<ExitStatusInfo>& ExitStatuses();

// A short word for a status, for tables and JSON.
const char* ExitStatusWord(int status);
