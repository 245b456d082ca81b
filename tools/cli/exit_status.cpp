/*
 * Holds the one table of exit statuses that the help texts and the status words are read from, and
 * the rule for merging several statuses into one. FinishOutput uses that rule to fold a failed
 * write into the status a command already has.
 */
#include "tools/cli/exit_status.h"

#include <cerrno>
#include <cstring>

#include "job/job_outcome.h"

// Only the comparison uses the rank; the status itself is returned unchanged. Not saved (6) ranks
// as 1, so 6 against 0 gives 6, but 6 against 2 gives 2.
int WorseExitStatus(int a, int b) {
    auto rank = [](int status) { return status == kExitNotSaved ? 1 : status; };
    return rank(a) >= rank(b) ? a : b;
}

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<ExitStatusInfo>& ExitStatuses() {
    // A module's end is also the end of a scan and a station that handled it.
    constexpr unsigned kForModuleEnds = kForRead | kForWrite | kForScan | kForStation;
    static const std::vector<ExitStatusInfo> statuses = {
        {kExitVerified, "ok", "written and verified (read: a good response)", kForAll},
        {kExitNoReply, "no reply", "nothing came back in time", kForModuleEnds},
        {kExitDiffers, "differs", "the module reads back other values than it acknowledged",
         kForWrite | kForStation},
        {kExitBadResponse, "bad response",
         "a reply with a wrong checksum or first byte, or bytes that made no whole reply in time",
         kForModuleEnds},
        {kExitPortError, "port error", "the port could not be opened, or failed", kForModuleEnds},
        {kExitNotSaved, "not saved", "written and verified, but --save could not keep the set", kForWrite},
        {kExitRangeUsedUp, "no ID left",
         "station: no ID left in the range, at the start or for a module that waited", kForStation},
        {kExitDatabase, "database failed", "station, records: the station database failed",
         kForStation | kForRecords},
        {kExitNoLease, "no lease",
         "station: its lease of IDs ran out while the shared database could not lease more", kForStation},
        {kExitUsage, "refused", "bad command line, or values the module must not be sent", kForAll},
        {kExitOutput, "output failed", "standard output could not be written; standard error says why",
         kForAll},
        {kExitInterrupted, "interrupted", "Ctrl-C or SIGTERM came before every module was done",
         kForModuleEnds},
    };
    return statuses;
}

// A status that is not in the table gives "failed", so the result is never null.
const char* ExitStatusWord(int status) {
    for (const ExitStatusInfo& info : ExitStatuses()) {
        if (info.status == status) return info.word;
    }
    return "failed";
}

int FinishOutput(int status, std::ostream& out, std::ostream& errors) {
    out.flush();
    // The stream keeps its error state, so a write that failed before this flush is caught too.
    if (out) return status;
    // Taken before `errors` is written to, since that write may change errno.
    const int reason = errno;
    errors << "qv880: cannot write the output: " << (reason != 0 ? std::strerror(reason) : "the write failed")
           << std::endl;
    // An interrupted run keeps 130, which is higher than 74; a verified one becomes 74.
    return WorseExitStatus(status, kExitOutput);
}

int ExitStatusOf(JobResult result) { return OutcomeOf(result).exitStatus; }
