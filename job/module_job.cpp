#include "job/module_job.h"

#include <QTimer>
#include <cstdio>
#include <utility>

#include "job/echo_text.h"
#include "protocol/exchange_messages.h"
#include "serial/comm_error.h"

namespace {

// How long a station lets the line settle before it reads once more: the rest of a reply that
// spoiled the first read (a restarted station's module still answering the request of the one that
// was ended) is over by then, at 9600 baud, even if it began at the limit.
constexpr int kSettleMs = 50;

bool Malformed(const ExchangeOutcome& end) {
    return end.end == ExchangeEnd::kBadChecksum || end.end == ExchangeEnd::kBadHead ||
           (end.end == ExchangeEnd::kTimedOut && !end.received.empty());
}

}  // namespace

ModuleJob::ModuleJob(PortTarget target, JobRequest request, CSettingsFile* saveTo, QObject* parent)
    : QObject(parent),
      HeadlessPanel(target.comNumber - 1),
      target_(std::move(target)),
      request_(std::move(request)),
      saveTo_(saveTo),
      session_(target_.resolver,
               ModuleSession::Parts{static_cast<HeadlessDisplay&>(*this), static_cast<HeadlessPanel&>(*this),
                                    saveTo ? static_cast<SettingsStore&>(*saveTo) : noStore_, this}) {
    report_.port = target_.name;
    report_.kind = request_.kind;
    // Standard error has said so once for every module (RunModules); a program reading JSON learns
    // it here.
    if (request_.kind == JobKind::kWrite && !request_.choice.AnyGiven()) {
        report_.messages.push_back({message_code::kNoParameterGiven,
                                    "no parameter given; written with the values the module held", true});
    }
    if (request_.trace) {
        session_.SetTracer([this](TracedControl::Direction direction, const std::vector<uint8_t>& bytes) {
            emit traced(static_cast<double>(clock_.nsecsElapsed()) / 1e6, direction == TracedControl::Direction::kSent,
                        bytes);
        });
    }
    connect(&session_, &ModuleSession::commFailed, this,
            [this](SessionStep, const std::string& description) { OnPortFailed(description); });
    connect(&session_, &ModuleSession::stepEnded, this, &ModuleJob::OnStepEnded);
}

template <typename Step>
bool ModuleJob::EndingJobOnPortError(Step step) {
    try {
        step();
        return true;
    } catch (const CommError& error) {
        OnPortFailed(error.description());
        return false;
    }
}

void ModuleJob::OnPortFailed(const std::string& description) {
    Finish(JobResult::kPortError, {message_code::kPortError, description});
}

void ModuleJob::Start() {
    clock_.start();
    emit stepChanged(JobStep::kOpening);
    if (!EndingJobOnPortError([this] { session_.link().Open(); })) return;
    if (request_.kind == JobKind::kWrite && request_.choice.Complete() && !plan_) {
        BeginWrite();
        return;
    }
    // Read first: to print it, or to keep what the command line does not change.
    phase_ = Phase::kReadingCurrent;
    readMessagesFrom_ = report_.messages.size();
    emit stepChanged(JobStep::kReading);
    if (EndingJobOnPortError([this] { session_.exchange().StartRead(); })) HandleEnds();
}

void ModuleJob::BeginWrite() {
    phase_ = Phase::kAwaitingAcknowledgement;
    emit stepChanged(JobStep::kWriting);
    report_.written = request_.choice.settings();
    if (const auto note = FrequencyFinerThanStep(*report_.written))
        Tell({message_code::kFrequencyFinerThanStep, *note, true});
    if (EndingJobOnPortError([this] { session_.exchange().StartWrite(); })) HandleEnds();
}

void ModuleJob::FrameTaken(ExchangeRequest request) {
    if (request != ExchangeRequest::kWrite) return;
    report_.writeSent = true;
    if (plan_) plan_->WriteFrameSent();
}

void ModuleJob::OnStepEnded(SessionStep step) {
    HandleEnds();
    if (step == SessionStep::kNotification && phase_ != Phase::kDone && !session_.comm().GetPortOpen())
        Finish(JobResult::kPortError, {message_code::kPortClosed, "the port closed: the device went away"});
}

void ModuleJob::HandleEnds() {
    const std::vector<ExchangeOutcome> ends = std::exchange(ends_, {});
    for (const ExchangeOutcome& end : ends) {
        // While the line settles, what comes is the rest of a spoiled reply: the read made again
        // drops it.
        // While the plan chooses the ID nothing is asked: what comes is not a reply of ours.
        if (phase_ == Phase::kDone || phase_ == Phase::kSettling || phase_ == Phase::kAwaitingLocalId) return;
        if (ReadAgainAfterMalformedReply(end)) return;
        switch (end.end) {
            case ExchangeEnd::kRefused:
                // The values must not be sent; the exchange has said why, and nothing went out.
                report_.written.reset();
                Finish(JobResult::kRefused);
                break;
            case ExchangeEnd::kAcknowledged:
                // The exchange has already sent the read request for the read-back.
                report_.acknowledged = true;
                if (saveTo_) report_.saved = end.saved;
                if (report_.saved && !report_.saved->kept) {
                    Tell({message_code::kNotSaved, "the settings could not be saved to " + saveTo_->path() +
                                                       ": " + report_.saved->reason});
                }
                phase_ = Phase::kReadingBack;
                readMessagesFrom_ = report_.messages.size();
                emit stepChanged(JobStep::kVerifying);
                break;
            case ExchangeEnd::kReadBack:
                AfterRead(*end.readBack);
                break;
            case ExchangeEnd::kBadChecksum:
            case ExchangeEnd::kBadHead:
                report_.received = end.received;
                Finish(JobResult::kBadResponse);  // the exchange's message has gone to standard error
                break;
            case ExchangeEnd::kTimedOut:
                // Silence is no reply; bytes that never made a reply are a bad response.
                if (end.received.empty()) {
                    Finish(JobResult::kNoReply, {message_code::kNoReply, NoReplyMessage(end)});
                } else {
                    report_.received = end.received;
                    Finish(JobResult::kBadResponse, {message_code::kIncompleteReply, NoReplyMessage(end)});
                }
                break;
            case ExchangeEnd::kSendFailed:
                break;  // the port's error ends the job where it is caught
        }
    }
}

void ModuleJob::AfterRead(const RFReadBack& readBack) {
    if (phase_ == Phase::kReadingBack) {
        report_.readBack = readBack;
        report_.differing = DifferingFields(*report_.written, readBack);
        if (report_.differing.empty()) {
            Finish(JobResult::kVerified);
        } else {
            // Said like every other failure, so that a record, a JSON reader and a quiet run see why.
            std::string fields;
            for (const Field field : report_.differing) fields += (fields.empty() ? "" : ", ") + std::string(FieldName(field));
            Finish(JobResult::kDiffers, {message_code::kReadBackDiffers, "read back differs: " + fields});
        }
        return;
    }
    if (request_.kind == JobKind::kRead) {
        report_.readBack = readBack;
        Finish(JobResult::kVerified);
        return;
    }
    std::string problem;
    if (!request_.choice.CompleteFrom(readBack, problem)) {
        Finish(JobResult::kRefused, {message_code::kUnknownModuleValue, problem});
        return;
    }
    if (plan_) {
        phase_ = Phase::kAwaitingLocalId;
        current_ = readBack;
        emit stepChanged(JobStep::kWaitingForId);
        plan_->LocalIdWanted(readBack, request_.choice.settings());
        return;
    }
    BeginWrite();
}

void ModuleJob::WriteWithLocalId(uint32_t localId) {
    if (phase_ != Phase::kAwaitingLocalId) return;
    request_.choice.SetAddress(Field::kLocalId, localId);
    current_.reset();
    BeginWrite();
}

void ModuleJob::EndWithoutWriting() {
    if (phase_ != Phase::kAwaitingLocalId) return;
    report_.readBack = std::exchange(current_, std::nullopt);
    Finish(JobResult::kVerified);
}

bool ModuleJob::ReadAgainAfterMalformedReply(const ExchangeOutcome& end) {
    // Only the station, whose own earlier run may have left a module answering: the command line
    // reports what it saw, as the window does. A malformed read-back is read again too; the second
    // read still decides whether the module passes.
    if (!plan_ || readAgain_ || !Malformed(end)) return false;
    if (phase_ != Phase::kReadingCurrent && phase_ != Phase::kReadingBack) return false;
    readAgain_ = true;
    settledPhase_ = phase_;
    phase_ = Phase::kSettling;
    QTimer::singleShot(kSettleMs, this, &ModuleJob::ReadAgain);
    return true;
}

void ModuleJob::ReadAgain() {
    if (phase_ != Phase::kSettling) return;  // ended meanwhile
    phase_ = settledPhase_;
    // The spoiled reply's messages would only confuse the record of a module that then reads well.
    report_.messages.resize(readMessagesFrom_);
    if (!EndingJobOnPortError([this] {
            session_.comm().DiscardInput();
            session_.exchange().StartRead();
        }))
        return;
    HandleEnds();
}

std::string ModuleJob::NoReplyMessage(const ExchangeOutcome& end) {
    const bool write = end.request == ExchangeRequest::kWrite;
    std::string message = std::string("no complete reply to ") +
                          (write ? "the write frame" : "the read request") + " within " +
                          std::to_string(CModuleExchange::kReplyTimeoutMs) + " ms";
    if (end.received.empty()) return message;

    // What did arrive, e.g. "3 bytes: 4f 4b 00, expected 2"; a noisy line is cut short.
    constexpr std::size_t kMaxShown = 32;
    const std::size_t count = end.received.size();
    message += ": " + std::to_string(count) + (count == 1 ? " byte:" : " bytes:");
    for (std::size_t i = 0; i < count && i < kMaxShown; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", end.received[i]);
        message += hex;
    }
    if (count > kMaxShown) message += " ...";
    const std::size_t expected = write ? kAcknowledgement.size() : kFrameLength;
    // Two bytes that are not "OK": the count was right, the bytes were not.
    message += write && count == expected ? ", expected 4f 4b" : ", expected " + std::to_string(expected);
    return message;
}

void ModuleJob::ShowMessage(const std::string& text, const std::string& /*caption*/) {
    const char* code = ExchangeMessageCode(text);
    JobMessage message{code ? code : message_code::kExchangeMessage, text};
    message.english = ExchangeMessageInEnglish(message.code, CurrentSettings());
    Tell(message);
}

void ModuleJob::Tell(const JobMessage& message) {
    report_.messages.push_back(message);
    emit told(message);
}

double ModuleJob::ElapsedMs() const {
    return static_cast<double>(clock_.nsecsElapsed() / 100000) / 10;  // tenths of a ms
}

void ModuleJob::Abort() {
    if (phase_ == Phase::kDone) return;
    phase_ = Phase::kDone;
    session_.StopHandling();
    try {
        session_.comm().SetPortOpen(false);
    } catch (const CommError&) {
        // Closing a port that is already gone: nothing is held any more.
    }
    report_.messages.push_back({message_code::kInterrupted, "interrupted before the exchange ended"});
    report_.result = JobResult::kInterrupted;
    report_.elapsedMs = ElapsedMs();
}

void ModuleJob::Finish(JobResult result, const JobMessage& message) {
    if (phase_ == Phase::kDone) return;
    phase_ = Phase::kDone;
    session_.StopHandling();
    if (!message.text.empty()) Tell(message);
    // Below any module result: a module that differs says so whatever became of the file.
    const bool notSaved = report_.saved && !report_.saved->kept;
    report_.result = result == JobResult::kVerified && notSaved ? JobResult::kNotSaved : result;
    report_.elapsedMs = ElapsedMs();
    emit done();
}
