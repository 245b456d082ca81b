#include "tools/cli/module_job.h"

#include <QFileInfo>

#include "serial/comm_error.h"

namespace {

// The baud list's "9600" entry: the module's line is 9600 8N1 and the window never changes it.
constexpr int kBaudEntry9600 = 5;

}  // namespace

void ModuleJob::AcknowledgedSet::Save(const RFSettings& settings) {
    taken = true;
    if (forward_) forward_->Save(settings);
}

ModuleJob::ModuleJob(PortTarget target, Command command, SettingsChoice choice, SettingsStore* saveTo,
                     std::ostream& errors, QObject* parent)
    : QObject(parent),
      target_(std::move(target)),
      command_(command),
      choice_(std::move(choice)),
      errors_(errors),
      comm_(target_.settingsPath),
      acknowledged_(saveTo),
      exchange_(*this, sender_, timer_, acknowledged_),
      link_(comm_, *this, exchange_) {
    sender_.link = &link_;
    report_.port = target_.name;
    report_.command = command_;
    connect(&comm_, &CMSComm::OnComm, this, &ModuleJob::OnComm);
    connect(&timer_, &QtReplyTimer::timeout, this, &ModuleJob::OnReplyTimeout);
}

int ModuleJob::SelectedBaudEntry() const { return kBaudEntry9600; }

template <typename Step>
bool ModuleJob::Guarded(Step step) {
    try {
        step();
        return true;
    } catch (const CommError& error) {
        Finish(kExitPortError, error.description());
        return false;
    }
}

void ModuleJob::Start() {
    clock_.start();
    // Said here, not by the control: it would name the COM entry that carries the path.
    if (!target_.device.empty() && !QFileInfo::exists(QString::fromStdString(target_.device))) {
        Finish(kExitPortError,
               "the device " + target_.device +
                   " does not exist; check that the adapter is plugged in and the path is right");
        return;
    }
    if (!Guarded([this] { link_.Open(); })) return;
    if (command_ == Command::kWrite && choice_.Complete()) {
        BeginWrite();
        return;
    }
    // Read first: to print it, or to keep what the command line does not change.
    phase_ = Phase::kReadingCurrent;
    Guarded([this] { exchange_.StartRead(); });
}

void ModuleJob::BeginWrite() {
    phase_ = Phase::kAwaitingAcknowledgement;
    report_.written = choice_.settings();
    messageShown_ = false;
    if (!Guarded([this] { exchange_.StartWrite(); })) return;
    // A box while starting a write is the exchange refusing the values; nothing was sent.
    if (messageShown_) {
        report_.written.reset();
        Finish(kExitUsage);
    }
}

void ModuleJob::OnComm() {
    if (phase_ == Phase::kDone) return;  // a late reply, or a second name of the same device
    shownReadBack_.reset();
    messageShown_ = false;
    if (!Guarded([this] { link_.OnNotification(); })) return;

    // A box while a reply is evaluated is the exchange rejecting a read response (checksum or
    // first byte). A timeout shows the same status but no box, and comes from the timer instead.
    if (messageShown_) {
        Finish(kExitBadResponse);
        return;
    }
    switch (phase_) {
        case Phase::kReadingCurrent:
        case Phase::kReadingBack:
            if (shownReadBack_) AfterRead(*shownReadBack_);
            break;
        case Phase::kAwaitingAcknowledgement:
            if (acknowledged_.taken) {
                // The exchange has already sent the read request for the read-back.
                report_.acknowledged = true;
                phase_ = Phase::kReadingBack;
            }
            break;
        default:
            break;
    }
    if (phase_ != Phase::kDone && !comm_.GetPortOpen())
        Finish(kExitPortError, "the port closed: the device went away");
}

void ModuleJob::AfterRead(const RFReadBack& readBack) {
    if (phase_ == Phase::kReadingBack) {
        report_.readBack = readBack;
        report_.differing = DifferingFields(*report_.written, readBack);
        Finish(report_.differing.empty() ? kExitVerified : kExitDiffers);
        return;
    }
    if (command_ == Command::kRead) {
        report_.readBack = readBack;
        Finish(kExitVerified);
        return;
    }
    std::string problem;
    if (!choice_.CompleteFrom(readBack, problem)) {
        Finish(kExitUsage, problem);
        return;
    }
    BeginWrite();
}

void ModuleJob::OnReplyTimeout() {
    if (phase_ == Phase::kDone) return;
    exchange_.OnTimeout();
    const char* awaited = phase_ == Phase::kAwaitingAcknowledgement ? "the write frame" : "the read request";
    Finish(kExitNoReply, std::string("no complete reply to ") + awaited + " within " +
                             std::to_string(CModuleExchange::kReplyTimeoutMs) + " ms");
}

void ModuleJob::ShowMessage(const std::string& text, const std::string& /*caption*/) {
    messageShown_ = true;
    Complain(text);
}

void ModuleJob::Complain(const std::string& text) {
    report_.messages.push_back(text);
    errors_ << target_.name << ": " << text << std::endl;
}

void ModuleJob::Finish(int status, const std::string& message) {
    if (phase_ == Phase::kDone) return;
    phase_ = Phase::kDone;
    timer_.Stop();
    if (!message.empty()) Complain(message);
    report_.status = status;
    report_.elapsedMs = static_cast<double>(clock_.nsecsElapsed() / 100000) / 10;  // tenths of a ms
    emit done();
}
