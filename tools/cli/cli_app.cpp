#include "tools/cli/cli_app.h"

#include <QEventLoop>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "qv880_version.h"
#include "settings/settings_file.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/cli_usage.h"
#include "tools/cli/echo_text.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/module_job.h"
#include "tools/cli/port_list.h"
#include "tools/cli/port_target.h"
#include "tools/cli/report.h"

namespace {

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
        jobs.push_back(std::make_unique<ModuleJob>(*target, options.command, options.choice,
                                                   settingsFile ? &*settingsFile : nullptr, errors));
    }

    QEventLoop loop;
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
        options.json ? PrintJson(job->report(), out) : PrintTable(job->report(), out);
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
            ListPorts(kSettingsFileName, out);
            return kExitVerified;
        default:
            return RunModules(*options, out, errors);
    }
}
