/*
 * Carries one command line from its words to the process's exit status. RunCli refuses an empty or
 * unparsable line, then hands each command to the function that does its work; read and write end
 * in RunModules. That one resolves every port first, runs all the jobs together, and only then
 * prints the reports and folds their results into one status.
 */
#include "tools/cli/cli_app.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "job/echo_text.h"
#include "job/module_job.h"
#include "job/port_target.h"
#include "qv880_version.h"
#include "settings/settings_file.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/cli_usage.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/job_run.h"
#include "tools/cli/port_list.h"
#include "tools/cli/records.h"
#include "tools/cli/report.h"
#include "tools/cli/scan.h"
#include "tools/cli/station.h"
#include "tools/cli/station_options.h"

namespace {

// A port that does not resolve ends the call with kExitUsage before RunJobs, so even the ports
// named ahead of it are left without a run.
int RunModules(const CliOptions& options, std::ostream& out, std::ostream& errors) {
    PortTargets targets(kSettingsFileName);
    // With --save every acknowledged write goes to the working directory's settings file, as in
    // the window; with several modules the last acknowledged set stays.
    std::optional<CSettingsFile> settingsFile;
    // Declared before `jobs`, so it is destroyed after them and the pointer handed to each job
    // stays valid while that job exists. Without --save the jobs get null.
    if (options.save) settingsFile.emplace(kSettingsFileName);

    JobRequest request;
    request.kind = options.command == Command::kWrite ? JobKind::kWrite : JobKind::kRead;
    request.choice = options.choice;
    request.trace = options.verbose;
    std::vector<std::unique_ptr<ModuleJob>> jobs;
    for (const std::string& port : options.ports) {
        std::string problem;
        const auto target = targets.Resolve(port, problem);
        if (!target) {
            errors << Printable(port) << ": " << problem << std::endl;
            return kExitUsage;
        }
        jobs.push_back(std::make_unique<ModuleJob>(*target, request, settingsFile ? &*settingsFile : nullptr));
        PrintAsItGoes(*jobs.back(), options.quiet, errors);
    }
    if (options.command == Command::kWrite && !options.choice.AnyGiven() && !options.quiet) {
        errors << "qv880: note: no parameter given; each module is written with the values it holds now"
               << std::endl;
    }

    // Plain pointers for the run; `jobs` keeps ownership, as the reports are read from the same
    // objects afterwards.
    std::vector<ModuleJob*> running;
    for (const auto& job : jobs) running.push_back(job.get());
    RunJobs(running, errors);

    // Reports come out in the order the ports were given, whichever module finished first. A quiet
    // run prints none but still counts each result in the status.
    int worst = kExitVerified;
    for (const auto& job : jobs) {
        if (options.json) {
            PrintJson(job->report(), out);
        } else if (!options.quiet) {
            PrintTable(job->report(), out);
        }
        worst = WorseExitStatus(worst, ExitStatusOf(job->report().result));
    }
    return worst;
}

}  // namespace

// `arguments` leaves out the program name; ParseCommandLine puts one in front itself.
int RunCli(const QStringList& arguments, std::ostream& out, std::ostream& errors) {
    // Called with nothing: how to call it, as a refusal.
    if (arguments.isEmpty()) {
        errors << UsageText() << "(qv880 --help describes every command and option)" << std::endl;
        return kExitUsage;
    }
    std::string problem;
    const auto options = ParseCommandLine(arguments, problem);
    if (!options) {
        // The problem can quote what the user typed, so it goes through Printable before it is
        // shown.
        errors << "qv880: " << Printable(problem, kMessageCharacters)
               << "\n(qv880 --help shows how to call it)" << std::endl;
        return kExitUsage;
    }
    switch (options->command) {
        case Command::kHelp:
            // `helpCommand` is set only when the word beside help names a command: "help write"
            // prints that command's text, "help xyz" the general one.
            out << (options->helpCommand ? CommandHelpText(*options->helpCommand) : HelpText());
            return FinishOutput(kExitVerified, out, errors);
        case Command::kVersion:
            out << "qv880 " << kQv880Version << "\n";
            return FinishOutput(kExitVerified, out, errors);
        case Command::kPorts:
            ListPorts(kSettingsFileName, options->json, out);
            return FinishOutput(kExitVerified, out, errors);
        case Command::kStation:
            // Checked before the station starts, so a program that fails the check is refused as a
            // usage error with no module handled.
            if (std::string problem; !CheckOnResultProgram(options->station.onResult, problem)) {
                errors << "qv880: " << problem << std::endl;
                return kExitUsage;
            }
            return RunStation(options->station, options->choice, options->json, out, errors);
        case Command::kScan:
            return FinishOutput(RunScan(kSettingsFileName, options->json, options->allPorts, out, errors),
                                out, errors);
        case Command::kRecords:
            if (!options->spendRun.isEmpty())
                return SpendUnaccountedIds(options->station.database, options->spendRun, out, errors);
            // kBurnt has to be tested before kIds: the parser also sets `ids` when --burnt is
            // given, so the other order would print every taken ID.
            return PrintRecords(options->station.database,
                                {options->summary    ? RecordsTable::kSummary
                                 : options->burnt    ? RecordsTable::kBurnt
                                 : options->ids      ? RecordsTable::kIds
                                 : options->failures ? RecordsTable::kFailures
                                                     : RecordsTable::kModules,
                                 options->json ? RecordsFormat::kJsonLines : RecordsFormat::kCsv,
                                 options->filter, options->utc ? TimesShown::kUtc : TimesShown::kLocal},
                                out, errors);
        // Read and write arrive here. A new Command without a case of its own would be run as a
        // read.
        default:
            return FinishOutput(RunModules(*options, out, errors), out, errors);
    }
}
