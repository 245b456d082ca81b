#include "tools/cli/job_run.h"

#include <QEventLoop>
#include <cstdio>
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

void PrintAsItGoes(ModuleJob& job, bool quiet, std::ostream& errors) {
    // The port as given, which may hold anything.
    const std::string port = Printable(job.report().port);
    QObject::connect(&job, &ModuleJob::told, &job, [port, quiet, &errors](const JobMessage& message) {
        if (message.note && quiet) return;
        errors << port << ": " << (message.note ? "note: " : "") << Printable(message.sentence(), kMessageCharacters)
               << std::endl;
    });
    QObject::connect(&job, &ModuleJob::traced, &job,
                     [port, &errors](double ms, bool sent, const std::vector<uint8_t>& bytes) {
                         char time[32];
                         std::snprintf(time, sizeof time, "%.3f ms", ms);
                         errors << port << ": " << time << (sent ? " tx" : " rx");
                         for (const uint8_t byte : bytes) {
                             char hex[4];
                             std::snprintf(hex, sizeof hex, " %02x", byte);
                             errors << hex;
                         }
                         errors << std::endl;
                     });
}
