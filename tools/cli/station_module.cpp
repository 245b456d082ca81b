#include "tools/cli/station_module.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <utility>

#include "tools/cli/echo_text.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/json_output.h"
#include "tools/cli/station_system.h"

namespace {

// A set as the command line's JSON prints it, for the record.
QString JsonText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The job a station runs on a module: a write of the profile.
JobRequest WriteRequest(SettingsChoice profile) {
    JobRequest request;
    request.kind = JobKind::kWrite;
    request.choice = std::move(profile);
    return request;
}

// What a module's record says of a job's end; nothing when nothing is to be recorded.
std::optional<RecordResult> RecordResultOf(JobResult result) {
    switch (result) {
        case JobResult::kVerified:
            return RecordResult::kPass;
        case JobResult::kDiffers:
            return RecordResult::kDiffers;
        case JobResult::kNoReply:
            return RecordResult::kNoReply;
        case JobResult::kBadResponse:
            return RecordResult::kBadResponse;
        case JobResult::kPortError:
            return RecordResult::kPortError;
        case JobResult::kRefused:      // refused before anything was sent
        case JobResult::kInterrupted:  // the station lets its modules finish: not reached
        case JobResult::kNotSaved:     // a station keeps no settings file: not reached
            break;
    }
    return std::nullopt;
}

}  // namespace

StationModule::StationModule(StationBooks books, const QString& path, const QString& device,
                             PortTarget target, SettingsChoice profile, QObject* parent)
    : QObject(parent),
      books_(books),
      path_(path),
      serialNumber_(AdapterSerialNumber(device)),
      job_(std::move(target), WriteRequest(std::move(profile)), nullptr, discard_) {
    job_.SetPlan(this);
    connect(&job_, &ModuleJob::done, this, &StationModule::OnJobDone);
}

void StationModule::Start() { job_.Start(); }

template <typename Step>
bool StationModule::RecordingDatabaseFailure(Step step) {
    try {
        step();
        return true;
    } catch (const StationError& error) {
        if (databaseFailure_.empty()) databaseFailure_ = error.what();
        return false;
    }
}

void StationModule::LocalIdWanted(const RFReadBack& current, const RFSettings& toWrite) {
    idDecided_ = true;
    // A module that holds the profile already, under an ID that passed here, was plugged again.
    RFSettings asItIs = toWrite;
    asItIs.localId = current.localId;
    bool passed = false;
    if (DifferingFields(asItIs, current).empty() &&
        !RecordingDatabaseFailure([&] { passed = books_.records.IsPassed(current.localId); })) {
        job_.EndWithoutWriting();
        return;
    }
    if (passed) {
        skipped_ = true;
        currentId_ = current.localId;
        job_.EndWithoutWriting();
        return;
    }
    if (!RecordingDatabaseFailure([&] { id_ = books_.ids.Allocate(); }) || !id_) {
        rangeUsedUp_ = databaseFailure_.empty();
        job_.EndWithoutWriting();
        return;
    }
    job_.WriteWithLocalId(static_cast<uint32_t>(*id_));
}

void StationModule::WriteFrameSent() {
    // Nothing to write: the ID stays reserved until the record spends it, is never handed out
    // meanwhile, and is spent at the next start should the station stop first. The job's report
    // says the frame went out, so the ID is not released.
}

void StationModule::OnJobDone() {
    idDecided_ = true;
    const ModuleReport& report = job_.report();
    if (id_ && !report.writeSent) {
        // The frame never went out: nobody holds this ID.
        const qint64 unused = *std::exchange(id_, std::nullopt);
        RecordingDatabaseFailure([&] { books_.ids.Release(unused); });
    }
    Conclude(report);
    emit done();
}

void StationModule::Conclude(const ModuleReport& report) {
    if (rangeUsedUp_) {
        status_ = kExitRangeUsedUp;
        return;
    }
    const std::string where = Printable(path_.toStdString(), kMessageCharacters) + " " + IdText();
    const std::optional<RecordResult> result =
        skipped_ ? RecordResult::kSkipped : RecordResultOf(report.result);
    // A refused write sent nothing and took no ID: there is nothing to record.
    if (result && databaseFailure_.empty())
        RecordingDatabaseFailure([&] { books_.records.Commit(RecordOf(report, *result)); });
    if (!databaseFailure_.empty()) {
        // The station says what failed and stops; a module that holds an ID without a record
        // must not pass unnoticed.
        status_ = kExitDatabase;
        if (report.writeSent) {
            verdict_ = Verdict::kFail;
            line_ = "FAIL " + where + " not recorded: " + databaseFailure_;
        }
        return;
    }
    status_ = ExitStatusOf(report.result);
    if (skipped_) {
        verdict_ = Verdict::kSkip;
        line_ = "SKIP " + where + " already configured";
    } else if (report.result == JobResult::kVerified) {
        verdict_ = Verdict::kPass;
        line_ = "PASS " + where + " " + std::to_string(std::lround(report.elapsedMs)) + " ms";
    } else {
        verdict_ = Verdict::kFail;
        line_ = "FAIL " + where + " " + Printable(FailureReason(report), kMessageCharacters);
    }
}

StationRecord StationModule::RecordOf(const ModuleReport& report, RecordResult result) const {
    StationRecord record;
    record.port = path_;
    record.serialNumber = serialNumber_;
    record.localId = skipped_ ? currentId_ : id_;
    record.result = result;
    for (const Field field : report.differing)
        record.differing.append(QString::fromLatin1(NamesOf(field).jsonKey));
    if (report.writeSent && report.written) record.written = JsonText(SettingsJson(*report.written));
    if (report.readBack) record.readBack = JsonText(ReadBackJson(*report.readBack));
    record.ms = std::llround(report.elapsedMs);
    return record;
}

std::string StationModule::FailureReason(const ModuleReport& report) const {
    if (report.result == JobResult::kDiffers) {
        std::string fields;
        for (const Field field : report.differing)
            fields += (fields.empty() ? "" : ", ") + std::string(FieldName(field));
        return "read back differs: " + fields;
    }
    std::string reason = ExitStatusWord(ExitStatusOf(report.result));
    bool first = true;
    for (const CliMessage& message : report.messages) {
        if (message.note) continue;
        reason += (first ? ": " : "; ") + message.text;
        first = false;
    }
    return reason;
}

std::string StationModule::IdText() const {
    const std::optional<qint64> id = skipped_ ? currentId_ : id_;
    return "id=" + (id ? std::to_string(*id) : std::string("-"));
}
