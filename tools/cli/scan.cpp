#include "tools/cli/scan.h"

#include <QJsonObject>
#include <algorithm>
#include <iomanip>
#include <memory>
#include <vector>

#include "job/echo_text.h"
#include "job/module_job.h"
#include "job/port_target.h"
#include "protocol/parameter_fields.h"
#include "serial/port_names.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/job_run.h"
#include "tools/cli/json_output.h"
#include "tools/cli/port_list.h"

namespace {

struct ScannedPort {
    PortRow port;
    std::unique_ptr<ModuleJob> job;  // null when the port could not be named to the control
};

// Something that speaks the module's read response answered, even with a wrong checksum.
bool Answers(const ModuleReport& report) {
    return report.result == JobResult::kVerified || report.result == JobResult::kBadResponse;
}

// "band 433M, freq 434.0, id 12345, ...": the read-back in the compact texts the options take.
std::string ParametersText(const RFReadBack& readBack) {
    std::string text;
    for (const Field field : kAllFields) {
        const FieldNames& names = NamesOf(field);
        text += (text.empty() ? "" : ", ") + std::string(names.shortName ? names.shortName : names.name) +
                " " + ReadBackText(readBack, field, ListText::kCompact);
    }
    return text;
}

std::string Outcome(const ModuleReport& report) {
    if (report.result == JobResult::kVerified && report.readBack) return ParametersText(*report.readBack);
    std::string text = ExitStatusWord(ExitStatusOf(report.result));
    bool first = true;
    for (const JobMessage& message : report.messages) {
        // The English sentence: a box of the exchange has the window's own (Chinese) text.
        text += (first ? ": " : "; ") + message.sentence();
        first = false;
    }
    return text;
}

// A port as `qv880 ports --json` has it, and what answered there as `qv880 read --json` has it.
QJsonObject ScanJson(const ScannedPort& scanned) {
    const ModuleReport& r = scanned.job->report();
    QJsonObject object = PortJson(scanned.port);
    object["answers"] = Answers(r);
    object["result"] = JobResultWord(r.result);
    object["status"] = ExitStatusOf(r.result);
    object["read_back"] = r.readBack ? QJsonValue(ReadBackJson(*r.readBack)) : QJsonValue::Null;
    object["messages"] = MessagesJson(r.messages);
    object["elapsed_ms"] = r.elapsedMs;
    return object;
}

// 0 when a module answered well; else the worst failure; else no reply.
int ScanStatus(const std::vector<ModuleJob*>& jobs) {
    auto any = [&](JobResult result) {
        return std::any_of(jobs.begin(), jobs.end(),
                           [result](const ModuleJob* job) { return job->report().result == result; });
    };
    if (any(JobResult::kInterrupted)) return kExitInterrupted;
    if (any(JobResult::kVerified)) return kExitVerified;
    int worstFailure = kExitVerified;
    for (const ModuleJob* job : jobs) {
        if (job->report().result != JobResult::kNoReply)
            worstFailure = WorseExitStatus(worstFailure, ExitStatusOf(job->report().result));
    }
    return worstFailure != kExitVerified ? worstFailure : kExitNoReply;
}

}  // namespace

bool ScannedByDefault(const PortRow& port) {
    if (port.pinned) return true;
    // By what the device is, not by the name it was found under.
    const std::string real = RealDevicePath(port.device);
    const std::string& path = real.empty() ? port.device : real;
    return IsUsbSerialAdapter(path.substr(path.find_last_of('/') + 1));
}

int RunScan(const std::string& settingsPath, bool json, bool allPorts, std::ostream& out,
            std::ostream& errors) {
    const PortTargets targets(settingsPath);
    std::vector<ScannedPort> scanned;
    std::vector<ModuleJob*> jobs;
    for (PortRow& port : PortRows(settingsPath)) {
        if (!allPorts && !ScannedByDefault(port)) continue;
        std::string problem;
        const std::optional<PortTarget> target = targets.Resolve(port.device, problem);
        if (!target) continue;  // an empty name: nothing to open
        auto job = std::make_unique<ModuleJob>(*target, JobRequest{}, nullptr);  // its messages are in its report
        jobs.push_back(job.get());
        scanned.push_back({std::move(port), std::move(job)});
    }
    if (jobs.empty() && !allPorts) {
        errors << "qv880: no USB serial adapter is attached and no port is pinned in " << settingsPath
               << "; scan --all asks every serial port" << std::endl;
    }
    RunJobs(jobs, errors);

    // A long path pushes the last column over, never into it.
    if (!json)
        out << std::left << std::setw(6) << "COM" << ' ' << std::setw(27) << "DEVICE"
            << " MODULE\n";
    // One object per port asked; with none, an empty array, so that a reader has JSON to parse.
    if (json && scanned.empty()) out << "[]\n";
    for (const ScannedPort& s : scanned) {
        if (json) {
            PrintJsonLine(ScanJson(s), out);
        } else {
            out << std::left << std::setw(6) << (s.port.com.empty() ? "-" : s.port.com) << ' '
                << std::setw(27) << Printable(s.port.device) << ' ' << Outcome(s.job->report()) << "\n";
        }
    }
    return ScanStatus(jobs);
}
