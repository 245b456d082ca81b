#include "production/station_module.h"

#include "job/job_outcome.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <cmath>
#include <utility>

#include "job/settings_json.h"
#include "production/station_system.h"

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

// What a module's record says of a job's end; nothing when nothing is to be recorded (a job refused
// before anything was sent; one interrupted, which a station that lets its modules finish never
// has; one not saved, since a station keeps no settings file).
std::optional<RecordResult> RecordResultOf(JobResult result) {
    const char* word = OutcomeOf(result).record;
    return word ? RecordResultOfWord(QLatin1String(word)) : std::nullopt;
}

}  // namespace

StationModule::StationModule(Ledger& ledger, const QString& path, const QString& device, PortTarget target,
                             SettingsChoice profile, QObject* parent)
    : QObject(parent),
      ledger_(ledger),
      path_(path),
      serialNumber_(AdapterSerialNumber(device)),
      job_(std::move(target), WriteRequest(std::move(profile)), nullptr),
      id_(ledger) {
    end_.path = path_;
    end_.serialNumber = serialNumber_;
    job_.SetPlan(this);
    connect(&job_, &ModuleJob::done, this, &StationModule::OnJobDone);
    connect(&job_, &ModuleJob::stepChanged, this, &StationModule::stepChanged);
}

void StationModule::Start() {
    end_.startedAt = QDateTime::currentDateTimeUtc();
    // The reservation is durable before it is answered: asked for now, its flush overlaps the read.
    id_.Ask(path_, std::nullopt, /*early=*/true,
            [self = QPointer<StationModule>(this)](const IdAnswer& answer) {
                if (self) self->OnEarlyAnswer(answer);
            });
    job_.Start();
}

void StationModule::OnEarlyAnswer(const IdAnswer& answer) {
    id_.Answered(answer);
    // Granted, it counts as taken: it is not in the range's free IDs any more.
    if (answer.kind == IdAnswer::Kind::kGranted) idDecided_ = true;
    earlyAnswer_ = answer;
    if (idWanted_) TakeEarlyIdOrAsk();
}

void StationModule::TakeEarlyIdOrAsk() {
    idWanted_ = false;
    const std::optional<IdAnswer> early = std::exchange(earlyAnswer_, std::nullopt);
    // An ID, or the database's failure, is the answer; a range used up then may have room now.
    if (early && early->kind != IdAnswer::Kind::kUsedUp && early->kind != IdAnswer::Kind::kNoLease) {
        if (early->kind == IdAnswer::Kind::kGranted) id_.Take();
        Decide(*early);
        return;
    }
    AskForId(std::nullopt);
}

void StationModule::DropEarlyId() {
    if (id_.spare()) id_.GiveBack();
    earlyAnswer_.reset();
    idWanted_ = false;
}

void StationModule::Abort() {
    if (finished_) return;
    aborted_ = true;
    DropEarlyId();
    // A frame that went out leaves its ID reserved in the journal: spent when the station starts next.
    id_.GiveBack();
    job_.Abort();
    // Interrupted, unless the exchange had ended and its record was on its way to the database.
    const ModuleReport& report = job_.report();
    end_.result = report.result;
    end_.messages = report.messages;
    end_.elapsedMs = report.elapsedMs;
    end_.id = SentId();  // the ID its frame carried, if it went out
    Finish(ModuleVerdict::kUntouched);
}

void StationModule::LocalIdWanted(const RFReadBack& current, const RFSettings& toWrite) {
    // A module that holds the profile already, under an ID that passed here, may have been plugged
    // in again: the database says.
    RFSettings asItIs = toWrite;
    asItIs.localId = current.localId;
    if (DifferingFields(asItIs, current).empty()) {
        // The early ID would only be in the way of the answer that may skip it.
        DropEarlyId();
        idDecided_ = false;
        AskForId(qint64(current.localId));
        return;
    }
    if (id_.state() == ModuleId::State::kAsked) {  // the early ask, not yet answered
        idWanted_ = true;
        return;
    }
    TakeEarlyIdOrAsk();
}

void StationModule::AskForId(std::optional<qint64> heldId) {
    id_.Ask(path_, heldId, /*early=*/false, [self = QPointer<StationModule>(this)](const IdAnswer& answer) {
        if (self) self->OnIdAnswer(answer);
    });
}

void StationModule::OnIdAnswer(const IdAnswer& answer) {
    id_.Answered(answer);
    Decide(answer);
}

void StationModule::Decide(const IdAnswer& answer) {
    idDecided_ = true;
    switch (answer.kind) {
        case IdAnswer::Kind::kGranted:
            job_.WriteWithLocalId(static_cast<uint32_t>(answer.id));
            return;
        case IdAnswer::Kind::kSkip:
            skipped_ = true;
            currentId_ = answer.id;
            break;
        case IdAnswer::Kind::kUsedUp:
            rangeUsedUp_ = true;
            break;
        case IdAnswer::Kind::kNoLease:
            leaseUsedUp_ = true;
            break;
        case IdAnswer::Kind::kFailed:
            end_.databaseFailure = answer.reason;
            end_.databaseFailedAt = DatabaseStep::kAskingForId;
            break;
    }
    job_.EndWithoutWriting();
}

void StationModule::WriteFrameSent() {
    // Not waited for: the ID was durable before the frame went out; this only tells a later run
    // that it certainly did.
    id_.Sent();
}

void StationModule::OnJobDone() {
    if (aborted_) return;
    idDecided_ = true;
    // The port closed before the ID came, or before the module took it, or the frame never went
    // out: nobody holds the ID asked for.
    DropEarlyId();
    id_.GiveBack();
    Conclude(job_.report());
}

void StationModule::Conclude(const ModuleReport& report) {
    end_.result = report.result;
    end_.differing = report.differing;
    end_.messages = report.messages;
    end_.received = report.received;
    end_.elapsedMs = report.elapsedMs;
    end_.id = Id();
    end_.rangeUsedUp = rangeUsedUp_;
    end_.leaseUsedUp = leaseUsedUp_;
    if (rangeUsedUp_ || leaseUsedUp_) {
        Finish(ModuleVerdict::kUntouched);
        return;
    }
    if (!end_.databaseFailure.isEmpty()) {
        Finish(ModuleVerdict::kFail);  // no ID came: nothing was written
        return;
    }
    const std::optional<RecordResult> result =
        skipped_ ? RecordResult::kSkipped : RecordResultOf(report.result);
    // A refused write sent nothing and took no ID: there is nothing to record.
    if (!result) {
        Finish(ModuleVerdict::kFail);
        return;
    }
    pendingRecord_ = RecordOf(report, *result);
    emit stepChanged(ModuleStep::kCommitting);
    ledger_.Commit(*pendingRecord_, [self = QPointer<StationModule>(this)](const CommitAnswer& answer) {
        if (self) self->OnCommitted(self->job_.report(), answer);
    });
}

void StationModule::OnCommitted(const ModuleReport& report, const CommitAnswer& answer) {
    if (!answer.committed) {
        // A module that holds an ID without a record must not pass unnoticed.
        end_.databaseFailure = answer.reason;
        end_.databaseFailedAt = DatabaseStep::kCommitting;
        Finish(ModuleVerdict::kFail);
        return;
    }
    id_.Recorded();
    committed_ = std::exchange(pendingRecord_, std::nullopt);
    committed_->recordedAt = answer.recordedAt;
    end_.recorded = true;
    if (skipped_) {
        Finish(ModuleVerdict::kSkip);
    } else {
        Finish(report.result == JobResult::kVerified ? ModuleVerdict::kPass : ModuleVerdict::kFail);
    }
}

void StationModule::Finish(ModuleVerdict verdict) {
    if (finished_) return;
    finished_ = true;
    end_.verdict = verdict;
    end_.finishedAt = QDateTime::currentDateTimeUtc();
    emit done();
}

StationRecord StationModule::RecordOf(const ModuleReport& report, RecordResult result) const {
    StationRecord record;
    record.finishedAt = QDateTime::currentDateTimeUtc();  // the module's end
    record.port = path_;
    record.serialNumber = serialNumber_;
    record.localId = Id();
    record.result = result;
    for (const Field field : report.differing)
        record.differing.append(QString::fromLatin1(NamesOf(field).jsonKey));
    if (report.writeSent && report.written) record.written = JsonText(SettingsJson(*report.written));
    if (report.readBack) record.readBack = JsonText(ReadBackJson(*report.readBack));
    record.ms = std::llround(report.elapsedMs);
    // Why it failed, as its FAIL line says: the first message that is not a note, and the bytes of a
    // bad reply, so that a busy port and a module that answers wrongly read apart in the records.
    if (report.result != JobResult::kVerified) {
        if (const JobMessage* problem = FirstProblem(report.messages)) {
            record.messageCode = QString::fromStdString(problem->code);
            record.messageText = QString::fromStdString(problem->text);
        }
        record.received = QByteArray(reinterpret_cast<const char*>(report.received.data()),
                                     qsizetype(report.received.size()));
    }
    return record;
}
