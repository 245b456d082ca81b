#include "tools/cli/station.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "station/record_export.h"
#include "tools/cli/argument_bytes.h"
#include "tools/cli/echo_text.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/station_module.h"
#include "tools/cli/station_system.h"

namespace {

QString Canonical(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

}  // namespace

Station::Station(StationSettings settings, SettingsChoice profile, std::ostream& out, std::ostream& errors,
                 QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      profile_(std::move(profile)),
      out_(out),
      errors_(errors),
      terminal_(StandardOutputIsTerminal()),
      targets_(std::string()) {}

Station::~Station() = default;

// How long a stopping station waits for the database to take its last writes, and, after a second
// signal, for anything at all.
constexpr int kCloseMs = 3000;
constexpr int kCloseNowMs = 1000;

int Station::Run() {
    ledger_ = std::make_unique<Ledger>(settings_.database, settings_.name, settings_.range);
    connect(ledger_.get(), &Ledger::opened, this, &Station::OnOpened);
    connect(ledger_.get(), &Ledger::openFailed, this, [this](const QString& reason) {
        Err() << "qv880: " << reason.toStdString() << std::endl;
        worst_ = WorseExitStatus(worst_, kExitDatabase);
        Finish();
    });
    connect(ledger_.get(), &Ledger::trouble, this,
            [this](const QString& reason) { Err() << "qv880: " << reason.toStdString() << std::endl; });
    connect(ledger_.get(), &Ledger::recovered, this,
            [this] { Err() << "qv880: the database answers again" << std::endl; });
    if (!settings_.onResult.isEmpty()) {
        hook_ = std::make_unique<ResultHook>(settings_.onResult);
        connect(hook_.get(), &ResultHook::finished, this,
                [this](const QString& path, std::optional<qint64>, const QString& problem) {
                    if (problem.isEmpty()) return;
                    Err() << "qv880: " << Printable(path.toStdString(), kMessageCharacters)
                          << ": --on-result: " << problem.toStdString() << std::endl;
                });
        connect(hook_.get(), &ResultHook::drained, this, &Station::QuitWhenIdle);
    }
    // Everything from here on, the database's start included, runs in this loop, so that a signal
    // is answered at once whatever the database does.
    ledger_->Open();
    if (!finished_) loop_.exec();
    for (const QString& path : waiting_) NotConfigured(path);
    watcher_.reset();
    const bool opened = !stationName_.isEmpty();
    if (opened && worst_ != kExitInterrupted) PrintSummary();
    databaseThreadStuck_ = !ledger_->Close(worst_ == kExitInterrupted ? kCloseNowMs : kCloseMs);
    if (opened && worst_ == kExitInterrupted) PrintSummary();
    return worst_;
}

void Station::OnOpened(const LedgerStart& start) {
    stationName_ = start.station;
    std::vector<std::string> interrupted;
    for (const qint64 id : start.interrupted) interrupted.push_back(std::to_string(id));
    if (!interrupted.empty()) {
        Err() << "qv880: ID " << Joined(interrupted) << (interrupted.size() == 1 ? " was" : " were")
              << " in flight when this station last stopped: spent, never handed out again" << std::endl;
    }
    const qint64 left = start.usage.leftInRange;
    Err() << "qv880: station " << Printable(stationName_.toStdString(), kMessageCharacters) << ", IDs "
          << settings_.range.Text().toStdString() << " (" << left << " left) in "
          << settings_.database.Display().toStdString() << std::endl;
    if (left == 0) {
        Err() << "qv880: the ID range " << settings_.range.Text().toStdString()
              << " is used up; give another --id-range" << std::endl;
        worst_ = kExitRangeUsedUp;
        stationName_.clear();  // no summary: nothing was started
        Finish();
        return;
    }
    if (stopping_) {  // stopped while the database opened
        Finish();
        return;
    }
    StartWatching();
}

void Station::StartWatching() {
    std::vector<std::string> watched;
    for (const WatchPattern& p : settings_.patterns)
        watched.push_back(Printable((p.folder + u'/' + p.glob).toStdString(), kMessageCharacters));
    Err() << "qv880: waiting for modules at " << Joined(watched) << std::endl;

    watcher_ = std::make_unique<StationWatcher>(settings_.patterns);
    connect(watcher_.get(), &StationWatcher::appeared, this, &Station::OnAppeared);
    connect(watcher_.get(), &StationWatcher::unusableName, this, [this](const QString& path) {
        Err() << "qv880: " << Printable(ArgumentBytes(path), kMessageCharacters)
              << ": not configured: the name is not valid UTF-8; give the device a link with a plain name"
              << std::endl;
    });
    connect(watcher_.get(), &StationWatcher::disappeared, this, [this](const QStringList& paths) {
        for (const QString& path : paths) {
            if (active_.count(path)) {
                again_[path] = false;  // gone; it counts as new when it is back
            } else {
                devices_.erase(path);
            }
            const auto waited = std::find(waiting_.begin(), waiting_.end(), path);
            if (waited != waiting_.end()) {
                NotConfigured(path);  // waited for an ID or its device, and went
                waiting_.erase(waited);
            }
        }
    });
    watcher_->Start();
}

void Station::Stop() {
    if (stopAsked_) {
        StopNow();
        return;
    }
    stopAsked_ = true;
    if (stationName_.isEmpty()) {  // the database has not opened yet: nothing is in hand
        worst_ = kExitInterrupted;
        stopping_ = true;
        Finish();
        return;
    }
    StopTaking(active_.empty() ? "stopping" : "stopping once the modules in hand are done");
}

void Station::StopNow() {
    Err() << "qv880: stopping now" << std::endl;
    stopping_ = true;
    worst_ = kExitInterrupted;
    std::vector<StationModule*> inHand;
    for (const auto& [path, module] : active_) inHand.push_back(module);
    for (StationModule* module : inHand) {
        NotConfigured(module->path());
        module->Abort();
    }
    if (hook_) hook_->KillAll();
    Finish();
}

void Station::Finish() {
    if (finished_) return;
    finished_ = true;
    loop_.quit();
}

void Station::OnAppeared(const QStringList& paths) {
    for (const QString& path : paths) {
        if (active_.count(path)) {
            again_[path] = true;  // unplugged and plugged again while its module was being handled
            continue;
        }
        if (stopping_) {
            NotConfigured(path);  // came after the stop
        } else {
            StartModule(path);
        }
    }
}

void Station::NotConfigured(const QString& path) {
    const std::string name = Printable(path.toStdString(), kMessageCharacters);
    if (std::find(untouched_.begin(), untouched_.end(), name) == untouched_.end()) untouched_.push_back(name);
}

std::ostream& Station::Err() {
    ClearTally();
    return errors_;
}

void Station::ClearTally() {
    if (!tallyShown_) return;
    tallyShown_ = false;
    out_ << "\r\033[K" << std::flush;
}

void Station::ShowTally() {
    if (!terminal_) return;
    out_ << "passed " << passed_ << "  failed " << failed_ << "  skipped " << skipped_ << "  in hand "
         << active_.size() << "  IDs left " << ledger_->usage().leftInRange << std::flush;
    tallyShown_ = true;
}

Station::IdRoom Station::IdRoomForOneMore() const {
    // Modules that have not yet asked for an ID may each take one, or none.
    const qint64 claims = std::count_if(active_.begin(), active_.end(),
                                        [](const auto& entry) { return !entry.second->idDecided(); });
    const qint64 left = ledger_->usage().leftInRange;
    return left == 0 ? IdRoom::kUsedUp : left > claims ? IdRoom::kFree : IdRoom::kClaimed;
}

void Station::Wait(const QString& path) {
    if (std::find(waiting_.begin(), waiting_.end(), path) == waiting_.end()) waiting_.push_back(path);
}

void Station::StartWaiting() {
    const std::vector<QString> waiting = std::exchange(waiting_, {});
    for (const QString& path : waiting) {
        if (stopping_) {
            waiting_.push_back(path);
        } else if (!active_.count(path)) {  // not started meanwhile as something new at the path
            StartModule(path);
        }
    }
}

void Station::StartModule(const QString& path) {
    // A second name of a device already handled (a link in /dev/serial/by-id and the node it
    // points to, both watched) is the same module. When that name has gone, its module is
    // finishing on a device that now stands here, under a new name: its turn comes after.
    const QString device = Canonical(path);
    for (const auto& [otherPath, otherDevice] : devices_) {
        if (otherDevice != device || otherPath == path) continue;
        if (!watcher_->IsPresent(otherPath)) Wait(path);
        return;
    }
    const IdRoom room = IdRoomForOneMore();
    if (room == IdRoom::kClaimed) {
        Wait(path);  // the modules in hand may leave it an ID
        return;
    }
    if (room == IdRoom::kUsedUp) {
        NotConfigured(path);
        worst_ = WorseExitStatus(worst_, kExitRangeUsedUp);
        StopTaking("the ID range " + settings_.range.Text().toStdString() +
                   " is used up: no further module is configured");
        return;
    }
    std::string problem;
    const std::optional<PortTarget> target = targets_.Resolve(path.toStdString(), problem);
    if (!target) {
        Err() << "qv880: " << Printable(path.toStdString(), kMessageCharacters) << ": " << problem
              << std::endl;
        NotConfigured(path);
        return;
    }

    devices_[path] = device;
    auto* module = new StationModule(*ledger_, path, device, *target, profile_, this);
    active_[path] = module;
    again_[path] = false;
    ++started_;
    if (settings_.limit > 0 && started_ >= settings_.limit) StopTaking();
    connect(module, &StationModule::done, this, [this, module] { OnModuleDone(module); });
    module->Start();
}

void Station::OnModuleDone(StationModule* module) {
    const QString path = module->path();
    active_.erase(path);
    module->deleteLater();
    if (module->aborted()) return;

    if (!module->line().empty()) {
        ClearTally();
        // The bell only on FAIL: an operator hears the module to take aside.
        const bool bell = terminal_ && module->verdict() == StationModule::Verdict::kFail;
        out_ << module->line() << (bell ? "\a" : "") << std::endl;
    }
    switch (module->verdict()) {
        case StationModule::Verdict::kPass:
            ++passed_;
            break;
        case StationModule::Verdict::kFail:
            ++failed_;
            break;
        case StationModule::Verdict::kSkip:
            ++skipped_;
            break;
        case StationModule::Verdict::kUntouched:
            NotConfigured(path);
            break;
    }
    worst_ = WorseExitStatus(worst_, module->status());
    if (hook_ && module->committed()) {
        const StationRecord& record = *module->committed();
        hook_->Run(path, record.localId, RecordObject(record, stationName_));
    }
    if (module->rangeUsedUp()) ReportRangeUsedUp();

    const bool again = std::exchange(again_[path], false);
    if (again && watcher_->IsPresent(path) && !stopping_) {
        StartModule(path);  // a new module at the same path
    }
    // The modules that wait, for an ID this one may have left or for its device, are started once
    // its port is closed, which the module does as it goes.
    connect(module, &QObject::destroyed, this, [this, path] {
        if (!watcher_) return;  // the station has stopped
        if (!active_.count(path) && !watcher_->IsPresent(path)) devices_.erase(path);
        if (!stopping_) StartWaiting();
    });
    if (!stopping_ && ledger_->usage().leftInRange == 0) ReportRangeUsedUp();
    if (!module->line().empty()) ShowTally();
    QuitWhenIdle();
}

void Station::ReportRangeUsedUp() {
    if (!waiting_.empty()) worst_ = WorseExitStatus(worst_, kExitRangeUsedUp);  // they get no ID
    StopTaking("the ID range " + settings_.range.Text().toStdString() + " is used up: the station stops");
}

void Station::StopTaking(const std::string& why) {
    if (stopping_) return;
    stopping_ = true;
    if (!why.empty()) Err() << "qv880: " << why << std::endl;
    QuitWhenIdle();
}

void Station::QuitWhenIdle() {
    // The operator's programs still running finish first, each within its time limit.
    if (!stopping_ || !active_.empty() || (hook_ && !hook_->idle())) return;
    Finish();
}

void Station::PrintSummary() {
    ClearTally();
    const IdAllocator::Usage usage = ledger_->usage();
    out_ << "passed " << passed_ << ", failed " << failed_ << ", skipped " << skipped_ << "; IDs used "
         << usage.usedHere << ", left " << usage.leftInRange << " of " << settings_.range.Text().toStdString()
         << std::endl;
    if (!untouched_.empty()) {
        Err() << "qv880: not configured: " << Joined(untouched_) << std::endl;
    }
}
