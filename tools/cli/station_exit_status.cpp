/*
 * Folds what happened to a station into one exit status, starting from kExitVerified, which stands
 * when nothing failed.
 */
#include "tools/cli/station_exit_status.h"

#include "tools/cli/exit_status.h"

int StationExitStatus(const StationEnd& end) {
    int status = kExitVerified;
    for (const JobResult result : end.results) status = WorseExitStatus(status, ExitStatusOf(result));
    // A taken name decides alone: kExitUsage is returned whatever the results above gave.
    if (end.nameTaken) return kExitUsage;
    if (!end.databaseUnopened.isEmpty() || end.databaseFailedModule)
        status = WorseExitStatus(status, kExitDatabase);
    if (end.leaseUsedUp) status = WorseExitStatus(status, kExitNoLease);
    if (end.rangeUsedUp) status = WorseExitStatus(status, kExitRangeUsedUp);
    if (end.interrupted) status = WorseExitStatus(status, kExitInterrupted);
    return status;
}
