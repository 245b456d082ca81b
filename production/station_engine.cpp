#include "production/station_engine.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QSysInfo>
#include <algorithm>
#include <tuple>
#include <utility>

#include "production/station_defaults.h"
#include "production/station_journal.h"
#include "production/station_module.h"
#include "station/record_export.h"

namespace {

QString Canonical(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// How long a stopping station waits for the database to take its last writes, and, after a second
// stop, for anything at all.
constexpr int kCloseMs = 3000;
constexpr int kCloseNowMs = 1000;

}  // namespace

StationEngine::StationEngine(StationSettings settings, SettingsChoice profile, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      profile_(std::move(profile)),
      targets_(std::string()) {}

StationEngine::~StationEngine() = default;

StationEnd StationEngine::Run() {
    QEventLoop loop;
    loop_ = &loop;
    Start();
    if (!concluded_) loop.exec();
    loop_ = nullptr;
    return end_;
}

void StationEngine::Start() {
    if (startCalled_) return;
    startCalled_ = true;
    if (QString problem; !PrepareDefaultDatabase(settings_.database, problem)) {
        end_.databaseUnopened = problem;
        QMetaObject::invokeMethod(
            this,
            [this, problem] {
                emit openFailed(problem);
                Finish();
            },
            Qt::QueuedConnection);
        return;
    }
    LedgerSettings ledger;
    for (const WatchPattern& p : settings_.patterns) ledger.patterns.append(p.folder + u'/' + p.glob);
    ledger.database = settings_.database;
    ledger.station = StationNameOf(settings_);
    ledger.range = settings_.range;
    ledger.journalPath = settings_.journal.isEmpty()
                             ? DefaultJournalPath(ledger.station, settings_.database.Display())
                             : settings_.journal;
    ledger.nameLockPath = settings_.journal.isEmpty() ? NameLockPath(ledger.station)
                                                      : settings_.journal + QStringLiteral(".lock");
    journalPath_ = ledger.journalPath;
    ledger_ = std::make_unique<Ledger>(std::move(ledger));
    connect(ledger_.get(), &Ledger::opened, this, &StationEngine::OnOpened);
    connect(ledger_.get(), &Ledger::openFailed, this, [this](const QString& reason, bool nameTaken) {
        end_.databaseUnopened = reason;
        end_.nameTaken = nameTaken;
        emit openFailed(reason);
        Finish();
    });
    connect(ledger_.get(), &Ledger::trouble, this,
            [this](const QString& reason) { Notice(NoticeKind::kDatabaseTrouble, {}, reason); });
    connect(ledger_.get(), &Ledger::recovered, this, [this](int failures, qint64 ms) {
        StationNotice notice;
        notice.kind = NoticeKind::kDatabaseRecovered;
        notice.failures = failures;
        notice.ms = ms;
        notice.backlog = ledger_->backlog();
        emit this->notice(notice);
    });
    connect(ledger_.get(), &Ledger::backlogChanged, this, [this] {
        if (!stationName_.isEmpty()) EmitCounts();
    });
    connect(ledger_.get(), &Ledger::usageChanged, this, [this] {
        if (stationName_.isEmpty()) return;
        EmitCounts();  // counts of a station that runs
        // An ID given back may be the one a waiting module needs: looked at once the batch's
        // answers have reached the modules.
        if (waiting_.empty()) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!stopping_ && watcher_) StartWaiting();
            },
            Qt::QueuedConnection);
    });
    if (!settings_.onResult.isEmpty()) {
        hook_ = std::make_unique<ResultHook>(settings_.onResult);
        connect(hook_.get(), &ResultHook::finished, this,
                [this](const QString& path, std::optional<qint64>, const QString& problem) {
                    if (!problem.isEmpty()) Notice(NoticeKind::kResultHookProblem, path, problem);
                });
        connect(hook_.get(), &ResultHook::said, this, [this](const QString& path, const QString& line) {
            Notice(NoticeKind::kResultHookSaid, path, line);
        });
        connect(hook_.get(), &ResultHook::drained, this, &StationEngine::QuitWhenIdle);
    }
    // Everything from here on, the database's start included, runs in this thread's event loop, so
    // that a stop is answered at once whatever the database does.
    ledger_->Open();
}

void StationEngine::OnOpened(const LedgerStart& start) {
    stationName_ = start.station;
    const qint64 left = start.usage.leftInRange;
    StationStart started;
    started.station = start.station;
    started.range = settings_.range;
    started.idsLeft = left;
    started.database = settings_.database.Display();
    started.patterns = settings_.patterns;
    started.interrupted = start.interrupted;
    started.journal = journalPath_;
    started.overlapping = start.overlapping;
    started.watching = left > 0 && !stopping_;
    emit this->started(started);
    if (left == 0) {
        end_.rangeUsedUp = true;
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

void StationEngine::StartWatching() {
    watcher_ = std::make_unique<StationWatcher>(settings_.patterns);
    connect(watcher_.get(), &StationWatcher::appeared, this, &StationEngine::OnAppeared);
    connect(watcher_.get(), &StationWatcher::disappeared, this, &StationEngine::OnDisappeared);
    connect(watcher_.get(), &StationWatcher::unusableName, this, [this](const QByteArray& path) {
        StationNotice notice;
        notice.kind = NoticeKind::kUnusableName;
        notice.path = QString::fromUtf8(path);
        notice.pathBytes = path;
        emit this->notice(notice);
    });
    watcher_->Start();
}

void StationEngine::Stop() {
    if (concluded_) return;
    if (stopAsked_) {
        const bool writingLast = finishing_;
        StopNow();
        // While the last writes are made, a second stop shortens the wait for them.
        if (writingLast && ledger_) ledger_->Close(kCloseNowMs);
        return;
    }
    stopAsked_ = true;
    if (stationName_.isEmpty()) {  // the database has not opened yet: nothing is in hand
        end_.interrupted = true;
        stopping_ = true;
        Finish();
        return;
    }
    StopTaking(StopReason::kAsked);
}

void StationEngine::StopNow() {
    StationStopping now;
    now.reason = StopReason::kAskedAgain;
    now.inHand = int(active_.size());
    now.programsRunning = hook_ ? hook_->pending() : 0;
    emit stopping(now);
    stopping_ = true;
    end_.interrupted = true;
    std::vector<StationModule*> inHand;
    for (const auto& [path, module] : active_) inHand.push_back(module);
    for (StationModule* module : inHand) {
        NotConfigured(module->path());
        module->Abort();
    }
    if (hook_) hook_->KillAll();
    Finish();
}

void StationEngine::Finish() {
    if (finishing_) return;
    finishing_ = true;
    stopping_ = true;
    // Ends from the event loop, not from inside the handler that decided it.
    QMetaObject::invokeMethod(this, &StationEngine::Conclude, Qt::QueuedConnection);
}

void StationEngine::Conclude() {
    for (const QString& path : std::exchange(waiting_, {})) NotConfigured(path);
    watcher_.reset();
    const bool opened = !stationName_.isEmpty();
    // Stopped at once, the summary waits for the last writes, so that it counts them; a second
    // stop while they are written ends the wait, not the summary already given.
    const bool summaryFirst = opened && !end_.interrupted;
    if (summaryFirst) EmitSummary();
    if (!ledger_) {  // the database's folder could not be made: nothing was opened
        End();
        return;
    }
    connect(
        ledger_.get(), &Ledger::closed, this,
        [this, opened, summaryFirst](bool threadsFinished) {
            end_.databaseThreadStuck = !threadsFinished;
            if (opened && !summaryFirst) EmitSummary();
            end_.unforwarded = ledger_->backlog();
            End();
        },
        Qt::SingleShotConnection);
    ledger_->Close(end_.interrupted ? kCloseNowMs : kCloseMs);
}

void StationEngine::End() {
    concluded_ = true;
    emit finished(end_);
    if (loop_) loop_->quit();
}

void StationEngine::OnAppeared(const QStringList& paths) {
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

void StationEngine::OnDisappeared(const QStringList& paths) {
    for (const QString& path : paths) {
        const bool inHand = active_.count(path) > 0;
        if (inHand) {
            again_[path] = false;  // gone; it counts as new when it is back
        } else {
            devices_.erase(path);
        }
        emit portGone({path, inHand});
        const auto waited = std::find(waiting_.begin(), waiting_.end(), path);
        if (waited != waiting_.end()) {
            NotConfigured(path);  // waited for an ID or its device, and went
            waiting_.erase(waited);
            queuedTold_.erase(path);
        }
    }
}

void StationEngine::NotConfigured(const QString& path) {
    if (!untouched_.contains(path)) untouched_.append(path);
}

StationCounts StationEngine::Counts() const {
    const IdAllocator::Usage usage = ledger_->usage();
    StationCounts counts;
    counts.passed = passed_;
    counts.failed = failed_;
    counts.skipped = skipped_;
    counts.inHand = int(active_.size());
    counts.usedHere = usage.usedHere;
    counts.leftInRange = usage.leftInRange;
    counts.backlog = ledger_->backlog();
    counts.unreachableSince = ledger_->failingSince();
    return counts;
}

void StationEngine::EmitCounts() {
    if (summarized_) return;  // the summary has the last word; forwarding at the end is told by finished()
    const StationCounts counts = Counts();
    const auto fields = [](const StationCounts& c) {
        return std::tie(c.passed, c.failed, c.skipped, c.inHand, c.usedHere, c.leftInRange, c.backlog,
                        c.unreachableSince);
    };
    if (lastCounts_ && fields(*lastCounts_) == fields(counts)) return;
    lastCounts_ = counts;
    emit countsChanged(counts);
}

StationEngine::IdRoom StationEngine::IdRoomForOneMore() const {
    // Modules that have not yet asked for an ID may each take one, or none.
    const qint64 claims = std::count_if(active_.begin(), active_.end(),
                                        [](const auto& entry) { return !entry.second->idDecided(); });
    const qint64 left = ledger_->usage().leftInRange;
    if (left > claims) return IdRoom::kFree;
    return left == 0 && !IdsMayComeBack() ? IdRoom::kUsedUp : IdRoom::kClaimed;
}

bool StationEngine::IdsMayComeBack() const {
    // Modules take their IDs before they know they will write; one that ends without writing
    // gives its ID back.
    return std::any_of(active_.begin(), active_.end(),
                       [](const auto& entry) { return entry.second->holdsUnsentId(); });
}

bool StationEngine::RangeUsedUpForGood() const {
    return ledger_->usage().leftInRange == 0 && !IdsMayComeBack();
}

void StationEngine::Wait(const QString& path, QueueReason reason) {
    if (std::find(waiting_.begin(), waiting_.end(), path) != waiting_.end()) return;
    waiting_.push_back(path);
    // Told once: a module looked at again, and still waiting, is no news.
    if (queuedTold_.insert(path).second) emit moduleQueued({path, reason});
}

void StationEngine::StartWaiting() {
    const std::vector<QString> waiting = std::exchange(waiting_, {});
    for (const QString& path : waiting) {
        if (stopping_) {
            waiting_.push_back(path);
        } else if (!active_.count(path)) {  // not started meanwhile as something new at the path
            StartModule(path);
        }
    }
}

void StationEngine::StartModule(const QString& path) {
    // A second name of a device already handled (a link in /dev/serial/by-id and the node it
    // points to, both watched) is the same module. When that name has gone, its module is
    // finishing on a device that now stands here, under a new name: its turn comes after.
    const QString device = Canonical(path);
    for (const auto& [otherPath, otherDevice] : devices_) {
        if (otherDevice != device || otherPath == path) continue;
        if (!watcher_->IsPresent(otherPath)) Wait(path, QueueReason::kForPort);
        return;
    }
    const IdRoom room = IdRoomForOneMore();
    if (room == IdRoom::kClaimed) {
        Wait(path, QueueReason::kForId);  // the modules in hand may leave it an ID
        return;
    }
    if (room == IdRoom::kUsedUp) {
        NotConfigured(path);
        end_.rangeUsedUp = true;
        StopTaking(StopReason::kRangeUsedUp, true);
        return;
    }
    std::string problem;
    const std::optional<PortTarget> target = targets_.Resolve(path.toStdString(), problem);
    if (!target) {
        Notice(NoticeKind::kPortProblem, path, QString::fromStdString(problem));
        NotConfigured(path);
        return;
    }

    queuedTold_.erase(path);
    devices_[path] = device;
    auto* module = new StationModule(*ledger_, path, device, *target, profile_, this);
    active_[path] = module;
    again_[path] = false;
    ++started_;
    emit moduleAppeared({path, module->serialNumber()});
    if (settings_.limit > 0 && started_ >= settings_.limit) StopTaking(StopReason::kLimitReached);
    connect(module, &StationModule::stepChanged, this, [this, path](ModuleStep step) {
        emit stepChanged({path, step, QDateTime::currentDateTimeUtc()});
    });
    connect(module, &StationModule::done, this, [this, module] { OnModuleDone(module); });
    module->Start();
}

void StationEngine::OnModuleDone(StationModule* module) {
    const QString path = module->path();
    active_.erase(path);
    module->deleteLater();
    if (module->aborted()) {
        emit moduleFinished(module->end());  // untouched: ended at once by a second stop
        return;
    }

    const ModuleEnd& end = module->end();
    switch (end.verdict) {
        case ModuleVerdict::kPass:
            ++passed_;
            break;
        case ModuleVerdict::kFail:
            ++failed_;
            break;
        case ModuleVerdict::kSkip:
            ++skipped_;
            break;
        case ModuleVerdict::kUntouched:
            NotConfigured(path);
            break;
    }
    if (end.rangeUsedUp) {
        end_.rangeUsedUp = true;
    } else if (end.leaseUsedUp) {
        end_.leaseUsedUp = true;
    } else if (!end.databaseFailure.isEmpty()) {
        end_.databaseFailedModule = true;
    } else {
        end_.results.insert(end.result);
    }
    emit moduleFinished(end);
    if (hook_ && module->committed()) {
        const StationRecord& record = *module->committed();
        hook_->Run(path, record.localId, RecordObject(record, stationName_));
    }
    if (module->rangeUsedUp()) RangeUsedUp();
    if (module->leaseUsedUp()) StopTaking(StopReason::kLeaseUsedUp);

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
    if (!stopping_ && RangeUsedUpForGood()) RangeUsedUp();
    EmitCounts();
    QuitWhenIdle();
}

void StationEngine::RangeUsedUp() {
    if (!waiting_.empty()) end_.rangeUsedUp = true;  // they get no ID
    StopTaking(StopReason::kRangeUsedUp);
}

void StationEngine::StopTaking(StopReason reason, bool moduleTurnedAway) {
    if (stopping_) return;
    stopping_ = true;
    StationStopping stopping;
    stopping.reason = reason;
    stopping.inHand = int(active_.size());
    stopping.programsRunning = hook_ ? hook_->pending() : 0;
    stopping.moduleTurnedAway = moduleTurnedAway;
    emit this->stopping(stopping);
    QuitWhenIdle();
}

void StationEngine::QuitWhenIdle() {
    // The operator's programs still running finish first, each within its time limit.
    if (!stopping_ || !active_.empty() || (hook_ && !hook_->idle())) return;
    Finish();
}

void StationEngine::EmitSummary() {
    summarized_ = true;
    ShiftSummary summary;
    summary.passed = passed_;
    summary.failed = failed_;
    summary.skipped = skipped_;
    summary.usage = ledger_->usage();
    summary.range = settings_.range;
    summary.notConfigured = untouched_;
    emit this->summary(summary);
}

void StationEngine::Notice(NoticeKind kind, const QString& path, const QString& text) {
    StationNotice notice;
    notice.kind = kind;
    notice.path = path;
    notice.text = text;
    emit this->notice(notice);
}

QString StationNameOf(const StationSettings& settings) {
    if (!settings.name.isEmpty()) return settings.name;
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("station") : host;
}
