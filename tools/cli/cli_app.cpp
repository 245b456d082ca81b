#include "tools/cli/cli_app.h"

#include <QEventLoop>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "qv880_version.h"
#include "serial/termination_signal.h"
#include "settings/settings_file.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/cli_usage.h"
#include "tools/cli/echo_text.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/module_job.h"
#include "tools/cli/port_list.h"
#include "tools/cli/port_target.h"
#include "tools/cli/records.h"
#include "tools/cli/report.h"
#include "tools/cli/scan.h"
#include "tools/cli/station_run.h"

namespace {

// Ends the jobs still running and names them on one line. When every job has ended already (the
// signal came as the last one finished), the run ends as it would have, without that line.
void Interrupt(const std::vector<std::unique_ptr<ModuleJob>>& jobs, std::ostream& errors) {
    std::string unfinished;
    for (const auto& job : jobs) {
        if (job->isDone()) continue;
        job->Abort();
        unfinished += (unfinished.empty() ? "" : ", ") + Printable(job->report().port);
    }
    if (unfinished.empty()) return;
    errors << "qv880: interrupted; unfinished: " << unfinished << std::endl;
}

int RunStation(const CliOptions& options, std::ostream& out, std::ostream& errors) {
    const StationOptions& o = options.station;
    Station station({o.patterns, o.range, o.database, o.name, o.limit, options.choice}, out, errors);
    // Ctrl+C and SIGTERM let the modules in hand finish, so none is left without its record.
    TerminationSignal endSignal;
    QObject::connect(&endSignal, &TerminationSignal::received, &station, &Station::Stop);
    return station.Run();
}

int RunModules(const CliOptions& options, std::ostream& out, std::ostream& errors) {
    PortTargets targets(kSettingsFileName);
    // With --save every acknowledged write goes to the working directory's settings file, as in
    // the window; with several modules the last acknowledged set stays.
    std::optional<CSettingsFile> settingsFile;
    if (options.save) settingsFile.emplace(kSettingsFileName);

    std::vector<std::unique_ptr<ModuleJob>> jobs;
    for (const std::string& port : options.ports) {
        std::string problem;
        const auto target = targets.Resolve(port, problem);
        if (!target) {
            errors << Printable(port) << ": " << problem << std::endl;
            return kExitUsage;
        }
        jobs.push_back(
            std::make_unique<ModuleJob>(*target, options, settingsFile ? &*settingsFile : nullptr, errors));
    }
    if (options.command == Command::kWrite && !options.choice.AnyGiven() && !options.quiet) {
        errors << "qv880: note: no parameter given; each module is written with the values it holds now"
               << std::endl;
    }

    QEventLoop loop;
    // Ctrl-C or SIGTERM: the exchanges in flight end and their ports close, so no lock file stays.
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, &loop, [&] {
        Interrupt(jobs, errors);
        loop.quit();
    });
    std::size_t running = jobs.size();
    for (const auto& job : jobs) {
        QObject::connect(job.get(), &ModuleJob::done, &loop, [&] {
            if (--running == 0) loop.quit();
        });
    }
    for (const auto& job : jobs) job->Start();
    // A job that fails at once (a port that does not open) is done before the loop runs.
    if (running > 0) loop.exec();

    int worst = kExitVerified;
    for (const auto& job : jobs) {
        if (options.json) {
            PrintJson(job->report(), out);
        } else if (!options.quiet) {
            PrintTable(job->report(), out);
        }
        worst = WorseExitStatus(worst, job->report().status);
    }
    return worst;
}

}  // namespace

int RunCli(const QStringList& arguments, std::ostream& out, std::ostream& errors) {
    std::string problem;
    const auto options = ParseCommandLine(arguments, problem);
    if (!options) {
        errors << "qv880: " << Printable(problem, kMessageCharacters)
               << "\n(qv880 --help shows how to call it)" << std::endl;
        return kExitUsage;
    }
    switch (options->command) {
        case Command::kHelp:
            out << HelpText();
            return kExitVerified;
        case Command::kVersion:
            out << "qv880 " << kQv880Version << "\n";
            return kExitVerified;
        case Command::kPorts:
            ListPorts(kSettingsFileName, options->json, out);
            return kExitVerified;
        case Command::kStation:
            return RunStation(*options, out, errors);
        case Command::kScan:
            return RunScan(kSettingsFileName, options->json, out);
        case Command::kRecords:
            return PrintRecords(options->station.database,
                                options->json ? RecordsFormat::kJsonLines : RecordsFormat::kCsv, out, errors);
        default:
            return RunModules(*options, out, errors);
    }
}
