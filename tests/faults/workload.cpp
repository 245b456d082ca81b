/*
 * Runs stations against simulated modules while the schedule's faults strike, then undoes the
 * faults, lets the stations settle and gathers the history of it all. Prepare must have returned
 * kReady before Run, which uses the folders, modules and injector it makes. Everything happens on
 * one thread: Run's loop alternates between the event loop, where stations' events mark plugs and
 * fire armed kills, and steps that do due faults, restart ended stations and change rounds. Each
 * start of a station adds a child that is kept to the end, because plugs point to it and the
 * history is made from it.
 */
#include "tests/faults/workload.h"

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "tests/support/postgres_cluster.h"

namespace {

// The profile every station of a fault run writes.
const QStringList kProfile = {QStringLiteral("--band"),  QStringLiteral("433M"),     QStringLiteral("--freq"),
                              QStringLiteral("433.5"),   QStringLiteral("--target"), QStringLiteral("7"),
                              QStringLiteral("--power"), QStringLiteral("11dBm")};

// The longest waits for stations to start, to become quiet and to end after SIGTERM. Heal adds the
// first two together, as it may have to start a station before that can become quiet.
constexpr int kStartMs = 30000;
constexpr int kQuietMs = 30000;
constexpr int kStopMs = 20000;
// A station that ended on its own (no lease, a database it could not open) is started again this
// long after, once the database's faults are over.
constexpr int kRestartAfterMs = 2000;
// A module that makes a station ask for its next lease: its first lease is eight IDs, the next is
// asked for when two are left.
constexpr int kModulesBeforeNextLease = 6;

// Both the URL a station connects with and the injector's targets take the name from here; if they
// differed, a fault meant for one station's connection could not be matched to it.
QString Application(int station) { return QStringLiteral("qv880-fault-%1").arg(station); }

}  // namespace

Workload::Workload(WorkloadSettings settings, QString folder)
    : settings_(std::move(settings)), folder_(std::move(folder)) {}

Workload::~Workload() {
    children_.clear();  // kills the stations still running
    // The injector goes after the stations but before the disks are unmounted, since undoing a
    // fault may still need them. The lazy unmount below works even while something has a file open
    // there.
    injector_.reset();
    rack_.reset();
    for (const QString& disk : mounted_) ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
}

QString Workload::StationName(int station) { return QStringLiteral("fault-%1").arg(station); }

QString Workload::DatabaseArgument(int station) const {
    return settings_.cluster ? postgresUrl_ + QStringLiteral("?application_name=") + Application(station)
                             : QStringLiteral("sqlite:") + sqlitePath_;
}

// The schedule is checked before anything is created or mounted. kSkip means that this user may
// not mount file systems, which says nothing about the stations; kFailed stands for the other
// reasons.
Workload::Readiness Workload::Prepare(QString& problem) {
    for (const Fault& fault : settings_.schedule.faults) {
        if (NeedsPostgresql(fault.kind) && !settings_.cluster) {
            problem = QStringLiteral("the schedule's \"%1\" needs PostgreSQL").arg(Describe(fault));
            return Readiness::kFailed;
        }
        if (NeedsOwnDisks(fault.kind) && !settings_.ownDisks) {
            problem =
                QStringLiteral("the schedule's \"%1\" needs disks of the run's own").arg(Describe(fault));
            return Readiness::kFailed;
        }
    }
    const QDir folder(folder_);
    if (settings_.ownDisks) {
        if (geteuid() != 0) {
            problem = QStringLiteral(
                "a full disk needs a memory file system of its own, which only root may mount");
            return Readiness::kSkip;
        }
        // The order of the two counts: they are told apart below by their place in mounted_.
        for (const auto& [name, size] :
             {std::pair<QString, const char*>{QStringLiteral("shared-disk"), "size=32m"},
              std::pair<QString, const char*>{QStringLiteral("journal-disk"), "size=16m"}}) {
            const QString disk = folder.filePath(name);
            folder.mkpath(name);
            if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", MS_NOSUID | MS_NODEV, size) !=
                0) {
                problem = QStringLiteral("cannot mount a memory file system at %1: %2")
                              .arg(disk, QString::fromLocal8Bit(std::strerror(errno)));
                return errno == EPERM ? Readiness::kSkip : Readiness::kFailed;
            }
            // Noted as soon as it is mounted, so that the destructor unmounts the first disk even
            // when the second fails.
            mounted_.push_back(disk);
        }
        sharedDisk_ = mounted_[0];
        journalDisk_ = mounted_[1];
    }
    const QDir shared(settings_.ownDisks ? sharedDisk_ : folder_);
    const QDir journals(settings_.ownDisks ? journalDisk_ : folder_);
    sqlitePath_ = shared.filePath(QStringLiteral("station.db"));
    if (settings_.cluster) {
        postgresUrl_ = settings_.cluster->CreateDatabase(problem);
        if (postgresUrl_.isEmpty()) return Readiness::kFailed;
        // The name is what follows the last slash of the URL, so this relies on the URL carrying
        // no parameters yet; DatabaseArgument adds those later.
        database_ = postgresUrl_.section(u'/', -1);
    }
    // Only the state folders go to the journals' disk. The watched folders stay in the run's
    // folder beside the shelf, so a full disk does not get in the way of plugging, and a link is
    // moved by a rename within one file system.
    for (int s = 0; s < settings_.stations; ++s) {
        Slot slot;
        slot.dev = folder.filePath(QStringLiteral("dev-%1").arg(s));
        slot.state = journals.filePath(QStringLiteral("state-%1").arg(s));
        folder.mkpath(slot.dev);
        slots_.push_back(slot);
    }
    folder.mkpath(QStringLiteral("shelf"));
    rack_ = std::make_unique<ModuleRack>(folder.filePath(QStringLiteral("shelf")));
    if (!rack_->Add(settings_.modules, problem)) return Readiness::kFailed;

    InjectorTargets targets;
    targets.cluster = settings_.cluster;
    targets.database = database_;
    targets.sqlitePath = sqlitePath_;
    targets.sharedDisk = sharedDisk_;
    targets.journalDisk = journalDisk_;
    targets.application = Application;
    injector_ = std::make_unique<Injector>(targets);

    // "100-199" gives 100 and 199; a part that is absent or not a number gives 0.
    const QStringList bounds = settings_.idRange.split(u'-');
    history_.firstId = bounds.value(0).toLongLong();
    history_.lastId = bounds.value(1).toLongLong();
    // One entry for each fault, in the schedule's order: index i means the same fault here, in
    // faultBegun_ and in faultEnded_, and a slot's armedFault is such an index too.
    for (const Fault& fault : settings_.schedule.faults) history_.faults.push_back({fault, -1, -1, {}, {}});
    faultBegun_.assign(history_.faults.size(), false);
    faultEnded_.assign(history_.faults.size(), false);
    return Readiness::kReady;
}

void Workload::Step(const QString& text) {
    history_.steps.push_back(QStringLiteral("%1 s: %2").arg(Now() / 1000.0, 0, 'f', 2).arg(text));
}

StationChild* Workload::StartStation(int station, bool healing) {
    Slot& slot = slots_[std::size_t(station)];
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The state folder belongs to the slot and not to the run, so a station started again finds
    // the journal its last run left.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), slot.state);
    // Set in the station's environment alone, so the library is not loaded into this process. It
    // takes both a delay and a library.
    if (settings_.slowFlushMs > 0 && !settings_.slowFlushLibrary.isEmpty()) {
        environment.insert(QStringLiteral("LD_PRELOAD"), settings_.slowFlushLibrary);
        environment.insert(QStringLiteral("QV880_SLOW_FSYNC_MS"), QString::number(settings_.slowFlushMs));
        environment.insert(QStringLiteral("QV880_SLOW_FSYNC_UNDER"), QFileInfo(folder_).canonicalFilePath());
    }
    const QStringList arguments =
        QStringList{
            QStringLiteral("--json"),     QStringLiteral("--watch"),   slot.dev + QStringLiteral("/m*"),
            QStringLiteral("--id-range"), settings_.idRange,           QStringLiteral("--db"),
            DatabaseArgument(station),    QStringLiteral("--station"), StationName(station)} +
        kProfile;
    // Appended and never replaced. The three lists grow together, and Run later reads them by one
    // index.
    children_.push_back(
        std::make_unique<StationChild>(settings_.program, arguments, environment, folder_, clock_));
    childStation_.push_back(station);
    childHealing_.push_back(healing);
    StationChild* child = children_.back().get();
    // The callbacks carry their own child, so that what an older run still reports is not taken
    // for the word of the one now in the slot.
    child->onEvent = [this, station, child](const StationEvent& event) { OnEvent(station, child, event); };
    child->onExit = [this, station, child] { OnExit(station, child); };
    slot.current = child;
    Step(QStringLiteral("started %1 (pid %2)%3")
             .arg(StationName(station))
             .arg(child->pid())
             .arg(healing ? QStringLiteral(" to heal") : QString()));
    return child;
}

void Workload::OnEvent(int station, StationChild* child, const StationEvent& event) {
    const QString name = event.name();
    // Port names carry the round and plugs_ is emptied between rounds, so a late event about an
    // earlier round's port finds nothing here and leaves the new round's plugs alone.
    const auto plug = plugs_.find(event.object[QStringLiteral("port")].toString());
    if (plug != plugs_.end() && name == QLatin1String("module_appeared")) plug->second.inHand.insert(child);
    if (plug != plugs_.end() && name == QLatin1String("module_finished")) {
        plug->second.inHand.erase(child);
        plug->second.finishedBy.insert(child);
    }
    Slot& slot = slots_[std::size_t(station)];
    // A kill is aimed at the run now in the slot; events of an earlier run must not set it off.
    if (!slot.armed || slot.current != child) return;
    bool moment = false;
    switch (slot.moment) {
        case KillMoment::kMidExchange:
            moment = name == QLatin1String("step") &&
                     event.object[QStringLiteral("step")].toString() == QLatin1String("writing");
            break;
        case KillMoment::kMidForward:
            moment =
                name == QLatin1String("module_finished") && event.object[QStringLiteral("recorded")].toBool();
            break;
        case KillMoment::kMidLease:
            // The event being handled is already among the child's events, so the sixth module to
            // appear fires the kill. Later ones do as well, which lets a kill armed after the
            // sixth still find its moment.
            moment = name == QLatin1String("module_appeared") &&
                     std::count_if(child->events().begin(), child->events().end(), [](const StationEvent& e) {
                         return e.name() == QLatin1String("module_appeared");
                     }) >= kModulesBeforeNextLease;
            break;
        case KillMoment::kAnyTime:
            break;
    }
    if (moment) FireKill(station, QStringLiteral("after its event %1").arg(name));
}

void Workload::OnExit(int station, StationChild* child) {
    // A dead station has nothing in hand. If it stayed in the set, RoundDone would hold the round
    // open until its limit.
    for (auto& [port, plug] : plugs_) plug.inHand.erase(child);
    Step(QStringLiteral("%1 (pid %2) ended: %3")
             .arg(StationName(station))
             .arg(child->pid())
             .arg(child->killed()    ? QStringLiteral("killed")
                  : child->crashed() ? QStringLiteral("by a signal")
                                     : QStringLiteral("exit status %1").arg(child->exitStatus())));
}

void Workload::FireKill(int station, const QString& why) {
    Slot& slot = slots_[std::size_t(station)];
    // Disarmed before anything else, so one arming gives at most one kill, even when more fitting
    // events come during the delay.
    slot.armed = false;
    FaultHistory& fault = history_.faults[slot.armedFault];
    StationChild* child = slot.current;
    if (!child || !child->running()) {
        fault.problem = QStringLiteral("%1 was not running").arg(StationName(station));
        return;
    }
    slot.everKilled = true;
    // This is when the moment came; the signal follows after the delay. A moment at 12000 with a
    // delay of 40 is recorded as 12000 and the kill lands at about 12040.
    fault.beganMs = fault.endedMs = Now();
    fault.done = QStringLiteral("killed %1 (pid %2) %3, %4 ms later")
                     .arg(StationName(station))
                     .arg(child->pid())
                     .arg(why)
                     .arg(slot.delayMs);
    Step(fault.done);
    if (slot.delayMs <= 0) {
        child->Kill();
    } else {
        // The child is the timer's context, so the timer is dropped if the child is destroyed
        // first. If the station has ended by itself meanwhile, Kill does nothing.
        QTimer::singleShot(slot.delayMs, child, [child] { child->Kill(); });
    }
}

// Kills do not count, nor do faults that could not be done, as DoFaults marks those ended at once.
// RestartStations waits on this for stations that ended on their own.
bool Workload::DatabaseFaultActive() const {
    for (std::size_t i = 0; i < history_.faults.size(); ++i) {
        if (history_.faults[i].fault.kind != FaultKind::kKillStation && faultBegun_[i] && !faultEnded_[i])
            return true;
    }
    return false;
}

// Takes each fault from waiting to begun to ended, by its two flags, on every pass of Run's loop.
// A fault is therefore done at the first pass after its time, not exactly on it.
void Workload::DoFaults() {
    for (std::size_t i = 0; i < history_.faults.size(); ++i) {
        FaultHistory& entry = history_.faults[i];
        const Fault& fault = entry.fault;
        if (!faultBegun_[i] && Now() >= zeroMs_ + fault.atMs) {
            faultBegun_[i] = true;
            if (fault.kind == FaultKind::kKillStation) {
                // From here on the slot carries the kill. Marking it ended keeps the injector,
                // which knows no kills, from being asked to undo it here or in Heal.
                faultEnded_[i] = true;
                Slot& slot = slots_[std::size_t(fault.station)];
                slot.armed = true;
                slot.moment = fault.moment;
                slot.delayMs = fault.delayMs;
                slot.armedUntilMs = Now() + fault.forMs;
                slot.armedFault = i;
                if (fault.moment == KillMoment::kAnyTime)
                    FireKill(fault.station, QStringLiteral("at any time"));
                continue;
            }
            if (injector_->Begin(fault, entry.done, entry.problem)) {
                entry.beganMs = Now();
                Step(QStringLiteral("%1: %2").arg(Describe(fault), entry.done));
            } else {
                // Nothing was done, so End must not be called for it, and it must not hold back
                // restarts.
                faultEnded_[i] = true;
                Step(QStringLiteral("%1: not done: %2").arg(Describe(fault), entry.problem));
            }
        }
        // The end is counted from the schedule and not from when the fault took hold: one at 5000
        // for 3000 ms is undone at 8000 even if doing it took a second. If doing it took longer
        // than that, it is undone in this same pass.
        if (faultBegun_[i] && !faultEnded_[i] && Now() >= zeroMs_ + fault.atMs + fault.forMs) {
            injector_->End(fault);
            faultEnded_[i] = true;
            entry.endedMs = Now();
            Step(QStringLiteral("ended: %1").arg(Describe(fault)));
        }
    }
    // A kill goes ahead even without its moment, so a moment that is rare in a run does not
    // quietly leave the kill out.
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (slots_[s].armed && Now() >= slots_[s].armedUntilMs)
            FireKill(int(s), QStringLiteral("as its moment never came"));
    }
}

void Workload::RestartStations() {
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        const StationChild* current = slots_[s].current;
        // For example, a station that gave up at 10.0 s while a lock was held until 14.0 s starts
        // at 14.0 s, its two seconds being long over; if the lock had gone at 11.0 s, it would
        // start at 12.0 s.
        if (!current || current->running()) continue;
        // A killed station is started again at once, by the operator who saw it die; one that ended
        // on its own once the database is back.
        if (current->killed() || (!DatabaseFaultActive() && Now() - current->endedMs() >= kRestartAfterMs))
            StartStation(int(s));
    }
}

void Workload::StartRound() {
    ++round_;
    roundStartMs_ = Now();
    plugs_.clear();
    std::vector<int> modules(std::size_t(settings_.modules));
    std::iota(modules.begin(), modules.end(), 0);
    QString problem;
    // The first settings_.modules modules come back in each round. Fresh ones are added behind
    // them and take part in this round only, then stay on the shelf.
    if (settings_.freshModules > 0) {
        if (!rack_->Add(settings_.freshModules, problem)) Step(problem);
        for (int m = rack_->size() - settings_.freshModules; m < rack_->size(); ++m) modules.push_back(m);
    }
    for (const int m : modules) {
        // Each round moves a module on to the next station: with three stations, module 4 is at
        // station 2 in round 1 and at station 0 in round 2.
        const int station = (m + round_) % settings_.stations;
        // Module 7 in round 3 becomes "m07-r3", a name its station has not seen before and one
        // that fits the "m*" pattern it watches.
        const QString port = QDir(slots_[std::size_t(station)].dev)
                                 .filePath(ModuleRack::Name(m) + QStringLiteral("-r%1").arg(round_));
        QString problem;
        // A module that could not be plugged gets no entry in plugs_, so the round does not wait
        // for it.
        if (!rack_->Plug(m, port, problem)) {
            Step(problem);
            continue;
        }
        // The station may notice the port at once, but its events are only read when the event
        // loop runs next, so the entry is there in time. plugs_ keeps an index, because a pointer
        // would not survive the growth of history_.plugs.
        history_.plugs.push_back({m, station, round_, port, Now(), QDateTime::currentDateTimeUtc(), -1});
        plugs_[port].plug = history_.plugs.size() - 1;
    }
}

// A round lasts at least roundMs, even when all its modules are finished early, and ends at
// roundLimitMs whatever is still open. In between it ends as soon as no plug is waited for.
bool Workload::RoundDone() const {
    const qint64 age = Now() - roundStartMs_;
    if (age >= settings_.roundLimitMs) return true;
    if (age < settings_.roundMs) return false;
    return std::all_of(plugs_.begin(), plugs_.end(), [this](const auto& entry) {
        // finishedBy holds runs and not stations: when a run finishes a module and is then killed,
        // the run that takes its place has to finish it again before the round may end. A station
        // that is down is not waited for.
        const PlugState& plug = entry.second;
        const StationChild* current = slots_[std::size_t(history_.plugs[plug.plug].station)].current;
        return plug.inHand.empty() && (!current || !current->running() || plug.finishedBy.count(current));
    });
}

void Workload::EndRound() {
    for (const auto& [port, plug] : plugs_) {
        PlugHistory& history = history_.plugs[plug.plug];
        QString problem;
        if (!rack_->Unplug(history.module, problem)) Step(problem);
        history.unpluggedMs = Now();
        // Any run will do here, even one that has since been killed; only a module that no run
        // finished is noted.
        if (plug.finishedBy.empty())
            Step(QStringLiteral("round %1: %2 was not handled").arg(round_).arg(port));
    }
    plugs_.clear();
}

void Workload::Collect() { rack_->Collect(); }

bool Workload::Quiet(const StationChild* child) const {
    // A run that has not reported its start is not quiet, however empty it looks; one that has
    // started but sent no counts yet is taken as having nothing to do.
    if (!child->Last(QStringLiteral("started"))) return false;
    const std::optional<QJsonObject> counts = child->Last(QStringLiteral("counts"));
    return !counts || (counts->value(QStringLiteral("backlog")).toInteger() == 0 &&
                       counts->value(QStringLiteral("in_hand")).toInteger() == 0);
}

bool Workload::Run(QString& problem) {
    clock_.start();
    for (int s = 0; s < settings_.stations; ++s) StartStation(s);
    const auto allStarted = [this] {
        // A station that has ended also stops the wait, so one that cannot start is reported at
        // once and not after the full 30 s.
        return std::all_of(slots_.begin(), slots_.end(), [](const Slot& slot) {
            return slot.current->Last(QStringLiteral("started")) || !slot.current->running();
        });
    };
    RunEventLoopUntil(allStarted, kStartMs);
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (slots_[s].current->Last(QStringLiteral("started"))) continue;
        problem = QStringLiteral("%1 did not start:").arg(StationName(int(s)));
        for (const StampedLine& line : slots_[s].current->errors()) problem += u' ' + line.text;
        for (const StationEvent& event : slots_[s].current->events())
            problem += u' ' + event.object[QStringLiteral("reason")].toString();
        return false;
    }
    // Fault times count from here and not from the clock's start, so a slow start takes nothing
    // from the schedule: with a start-up of 1800 ms, a fault at 5000 comes at 6800 on the clock.
    zeroMs_ = Now();
    Step(QStringLiteral("every station started: the schedule begins"));
    const int end = settings_.schedule.EndMs();
    qint64 collectedMs = 0;
    StartRound();
    for (;;) {
        // Wakes for output, and at least every 20 ms for the schedule's times.
        RunEventLoopUntil([this] { return RoundDone(); }, 20);
        // Faults come before restarts, so that a fault undone in this pass no longer holds a
        // station back.
        DoFaults();
        RestartStations();
        if (Now() - collectedMs > 1000) {
            Collect();
            collectedMs = Now();
        }
        // Asked afresh, since the calls above may have killed a station or started one that must
        // now finish its modules.
        if (!RoundDone()) continue;
        EndRound();
        const bool killArmed =
            std::any_of(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.armed; });
        // The run ends only between rounds, when enough have been played, the last fault's time is
        // past and no kill still waits for its moment. With minRounds at 3, that is round 2 at the
        // earliest.
        if (round_ + 1 >= settings_.minRounds && Now() >= zeroMs_ + end && !killArmed) break;
        StartRound();
    }
    Heal();

    // Read only after Heal, as that may add runs and the earlier ones have their end times and
    // last events by then.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        const StationChild& child = *children_[i];
        RunHistory run;
        run.station = childStation_[i];
        run.name = StationName(run.station);
        run.pid = child.pid();
        run.startedMs = child.startedMs();
        run.endedMs = child.endedMs();
        run.exitStatus = child.exitStatus();
        run.killed = child.killed();
        run.healing = childHealing_[i];
        run.events = child.events();
        run.errors = child.errors();
        history_.runs.push_back(std::move(run));
    }
    // Written before the database is read, so that the files are there even when that fails.
    KeepHistory();
    // The stations have stopped and write no more, so this last look brings in the final bytes
    // before the frames are counted.
    Collect();
    for (int m = 0; m < rack_->size(); ++m)
        history_.modules.push_back({rack_->KeptWrites(m), rack_->HeldId(m)});
    SharedDatabase database;
    database.sqlitePath = sqlitePath_;
    database.cluster = settings_.cluster;
    database.database = database_;
    return ReadSharedDatabase(database, history_, problem);
}

// What each run said and what the workload did, as files in the run's folder, for whoever keeps the
// folder to read (QV880_FAULTS_KEEP).
void Workload::KeepHistory() const {
    const QDir folder(folder_);
    folder.mkpath(QStringLiteral("history"));
    QFile steps(folder.filePath(QStringLiteral("history/steps.txt")));
    if (steps.open(QIODevice::WriteOnly)) {
        for (const QString& step : history_.steps) steps.write(step.toUtf8() + '\n');
    }
    for (const RunHistory& run : history_.runs) {
        // The process number keeps the runs of one station apart, as in "fault-1-4242.jsonl". A
        // file that cannot be opened is passed over, and the run's result does not depend on it.
        QFile file(folder.filePath(QStringLiteral("history/%1-%2.jsonl").arg(run.name).arg(run.pid)));
        if (!file.open(QIODevice::WriteOnly)) continue;
        for (const StationEvent& event : run.events) {
            // The time is added to a copy, so the events in the history stay as the station sent
            // them.
            QJsonObject object = event.object;
            object[QStringLiteral("ms")] = event.ms;
            file.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
        }
        // These lines follow all the events instead of standing among them by time; the
        // milliseconds in front tell where they belong.
        for (const StampedLine& line : run.errors)
            file.write(QStringLiteral("%1 stderr: %2\n").arg(line.ms).arg(line.text).toUtf8());
    }
}

// Brings the run to rest in a fixed order: faults first, since a station cannot settle against a
// database that is held or stopped, then the kills still armed, then the stations. EndRound has
// already taken the modules home, so the stations get no new work meanwhile.
void Workload::Heal() {
    for (std::size_t i = 0; i < history_.faults.size(); ++i) {
        if (!faultBegun_[i] || faultEnded_[i]) continue;
        injector_->End(history_.faults[i].fault);
        faultEnded_[i] = true;
        history_.faults[i].endedMs = Now();
    }
    injector_->EndAll();
    // Otherwise an event of a healing run could fire a kill left over from the schedule.
    for (Slot& slot : slots_) slot.armed = false;
    Step(QStringLiteral("healed: every fault undone"));

    // Every station of `which` runs (started again if it is not) until it is quiet, and stops.
    const auto stopCleanly = [this](const std::vector<std::size_t>& which) {
        for (const std::size_t s : which) {
            if (!slots_[s].current || !slots_[s].current->running()) StartStation(int(s), true);
        }
        // A station that ends by itself stops counting, so it does not use up the whole 60 s for
        // the others.
        RunEventLoopUntil(
            [&] {
                return std::all_of(which.begin(), which.end(), [this](std::size_t s) {
                    return !slots_[s].current->running() || Quiet(slots_[s].current);
                });
            },
            kStartMs + kQuietMs);
        for (const std::size_t s : which) {
            StationChild* child = slots_[s].current;
            if (child->running() && !Quiet(child))
                Step(QStringLiteral("%1 (pid %2) is stopped before it is quiet")
                         .arg(StationName(int(s)))
                         .arg(child->pid()));
            // All are told to stop before any is waited for, so that they share one time limit.
            // For a station that has already ended this does nothing.
            child->Signal(SIGTERM);
        }
        RunEventLoopUntil(
            [&] {
                return std::none_of(which.begin(), which.end(),
                                    [this](std::size_t s) { return slots_[s].current->running(); });
            },
            kStopMs);
        for (const std::size_t s : which) {
            StationChild* child = slots_[s].current;
            if (!child->running()) continue;
            Step(QStringLiteral("%1 (pid %2) did not stop within %3 s of SIGTERM: killed")
                     .arg(StationName(int(s)))
                     .arg(child->pid())
                     .arg(kStopMs / 1000));
            child->Kill();
            // Kill only sends the signal. The wait lets the end be recorded, so that the checks
            // below see a killed run and the database is not read while the station still lives.
            child->WaitForExit(kStopMs);
        }
    };
    std::vector<std::size_t> all(slots_.size());
    for (std::size_t s = 0; s < all.size(); ++s) all[s] = s;
    stopCleanly(all);
    // A station whose last run did not end cleanly, or left records in its journal, starts once
    // more and stops, so that it settles what that run left.
    std::vector<std::size_t> again;
    for (const std::size_t s : all) {
        const StationChild* child = slots_[s].current;
        // Without this event the run did not get to its orderly end. A kill whose delay was still
        // running when healing began shows up here as well, as a killed run.
        const std::optional<QJsonObject> finished = child->Last(QStringLiteral("finished"));
        if (child->killed() || child->crashed() || !finished ||
            finished->value(QStringLiteral("unforwarded")).toInteger() > 0)
            again.push_back(s);
    }
    if (!again.empty()) stopCleanly(again);
    for (const std::size_t s : again) {
        // Once is all it gets: what it still leaves is the checker's to find.
        if (!slots_[s].current->Last(QStringLiteral("finished")))
            Step(QStringLiteral("%1 did not settle").arg(StationName(int(s))));
    }
}
