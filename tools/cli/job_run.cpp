#include "tools/cli/job_run.h"

#include <QEventLoop>
#include <string>

#include "job/echo_text.h"
#include "serial/termination_signal.h"

namespace {

// Ends the jobs still running and names them on one line. When every job has ended already (the
// signal came as the last one finished), the run ends as it would have, without that line.
void Interrupt(const std::vector<ModuleJob*>& jobs, std::ostream& errors) {
    std::string unfinished;
    for (ModuleJob* job : jobs) {
        if (job->isDone()) continue;
        job->Abort();
        unfinished += (unfinished.empty() ? "" : ", ") + Printable(job->report().port);
    }
    if (unfinished.empty()) return;
    errors << "qv880: interrupted; unfinished: " << unfinished << std::endl;
}

}  // namespace

void RunJobs(const std::vector<ModuleJob*>& jobs, std::ostream& errors) {
    QEventLoop loop;
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, &loop, [&] {
        Interrupt(jobs, errors);
        loop.quit();
    });
    std::size_t running = jobs.size();
    for (ModuleJob* job : jobs) {
        QObject::connect(job, &ModuleJob::done, &loop, [&] {
            if (--running == 0) loop.quit();
        });
    }
    for (ModuleJob* job : jobs) job->Start();
    // A job that fails at once (a port that does not open) is done before the loop runs.
    if (running > 0) loop.exec();
}
