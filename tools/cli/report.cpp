/*
 * Renders a finished module report for people or for scripts, without changing it. The table opens
 * with a headline that condenses result and progress, then gives a row per field when there are
 * values to show. The JSON object carries the same outcome under fixed keys, along with messages
 * and elapsed time.
 */
#include "tools/cli/report.h"

#include <QJsonArray>
#include <algorithm>
#include <iomanip>

#include "job/echo_text.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/json_output.h"

namespace {

bool Differs(const ModuleReport& report, Field field) {
    return std::find(report.differing.begin(), report.differing.end(), field) != report.differing.end();
}

// Success and an unsaved success return early. Another failed write also says how far it got,
// testing `acknowledged` first because it is the stronger fact: sent without an answer ends in
// "(sent, not acknowledged)".
std::string Headline(const ModuleReport& r) {
    if (r.result == JobResult::kVerified) return r.kind == JobKind::kWrite ? "written and verified" : "read";
    if (r.result == JobResult::kNotSaved) return "written and verified, but the settings were not saved";
    std::string line = ExitStatusWord(ExitStatusOf(r.result));
    // Replaces the status word and gets no suffix below, since the text already says that the set
    // was written.
    if (r.result == JobResult::kDiffers) line = "written, but the read-back differs";
    if (r.kind == JobKind::kWrite && r.result != JobResult::kDiffers) {
        line += r.acknowledged ? " (written, not verified)"
                : r.written    ? " (sent, not acknowledged)"
                               : " (nothing written)";
    }
    return line;
}

}  // namespace

void PrintTable(const ModuleReport& r, std::ostream& out) {
    out << Printable(r.port) << ": " << Headline(r) << "\n";
    const bool writes = r.kind == JobKind::kWrite && r.written;
    // With neither a written set nor a read-back there are no values, and the headline stands
    // alone.
    if (!writes && !r.readBack) return;

    constexpr int kNameWidth = 13;
    constexpr int kValueWidth = 13;
    if (writes) {
        // setw holds for the next item only, so it is repeated for each cell; a longer value
        // pushes the row over and is not cut.
        out << "  " << std::left << std::setw(kNameWidth) << "" << std::setw(kValueWidth) << "written"
            << "read back\n";
    }
    for (const Field field : kAllFields) {
        out << "  " << std::left << std::setw(kNameWidth) << FieldName(field);
        // A write without a read-back leaves this column empty but still lists what was sent.
        const std::string readBack = r.readBack ? ReadBackText(*r.readBack, field, ListText::kCompact) : "";
        if (writes) {
            out << std::setw(kValueWidth) << SettingsText(*r.written, field, ListText::kCompact) << readBack;
            if (Differs(r, field)) out << "   <- differs";
        } else {
            out << readBack;
        }
        out << "\n";
    }
}

QJsonObject ReportJson(const ModuleReport& r) {
    QJsonArray differing;
    for (const Field field : r.differing) differing.append(NamesOf(field).jsonKey);
    QJsonObject object;
    object["port"] = QString::fromStdString(r.port);
    object["command"] = r.kind == JobKind::kWrite ? "write" : "read";
    // "written" and "read_back" are present in each object, null when there is none, whereas
    // "saved" appears only if a save was reported.
    object["written"] = r.written ? QJsonValue(SettingsJson(*r.written)) : QJsonValue::Null;
    object["acknowledged"] = r.acknowledged;
    // With --save, once the module acknowledged: whether the settings file kept the set, and why not.
    if (r.saved) {
        object["saved"] = r.saved->kept;
        if (!r.saved->kept) object["save_error"] = QString::fromStdString(r.saved->reason);
    }
    object["read_back"] = r.readBack ? QJsonValue(ReadBackJson(*r.readBack)) : QJsonValue::Null;
    object["differing"] = differing;
    object["result"] = JobResultWord(r.result);
    object["status"] = ExitStatusOf(r.result);
    object["messages"] = MessagesJson(r.messages);
    object["elapsed_ms"] = r.elapsedMs;
    return object;
}

void PrintJson(const ModuleReport& r, std::ostream& out) { PrintJsonLine(ReportJson(r), out); }
