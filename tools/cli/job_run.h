// Running a set of module jobs side by side on one event loop, as read, write and scan do.
#pragma once

#include <ostream>
#include <vector>

#include "job/module_job.h"

// Starts every job and returns once all are done. Ctrl-C or SIGTERM ends the exchanges still in
// flight, so their ports close and no lock file stays, and names those jobs on one line of
// `errors`; their reports say "interrupted" (status 130).
void RunJobs(const std::vector<ModuleJob*>& jobs, std::ostream& errors);

// Says on `errors` what `job` tells as it goes, a line each, led by its port: its messages (notes
// left out when `quiet`) and, when it traces, every byte with its time.
void PrintAsItGoes(ModuleJob& job, bool quiet, std::ostream& errors);
