/*
 * Draws a random schedule of faults from a seed, tells when a schedule is over and puts a fault
 * into words. The database's faults are laid one after another; the kills are then scattered over
 * the same span without regard to them, so that a kill may land in the middle of a database fault.
 */
#include "tests/faults/schedule.h"

#include <algorithm>
#include <random>

int Schedule::EndMs() const {
    int end = 0;
    // A kill waits at most its while for its moment, and is over once it has landed.
    for (const Fault& fault : faults)
        end = std::max(end, fault.atMs + (fault.kind == FaultKind::kKillStation ? 0 : fault.forMs));
    return end;
}

bool Schedule::Has(FaultKind kind) const {
    return std::any_of(faults.begin(), faults.end(),
                       [kind](const Fault& fault) { return fault.kind == kind; });
}

namespace {

const char* KindText(FaultKind kind) {
    switch (kind) {
        case FaultKind::kPauseBackend:
            return "pause the backend of station %1";
        case FaultKind::kPauseServer:
            return "pause the whole server";
        case FaultKind::kStopServer:
            return "stop the server";
        case FaultKind::kHoldAllocatorLock:
            return "hold the allocator lock";
        case FaultKind::kFillSharedDisk:
            return "fill the shared database's disk";
        case FaultKind::kFillJournalDisk:
            return "fill the journals' disk";
        case FaultKind::kKillStation:
            break;
    }
    return "kill station %1";
}

const char* MomentText(KillMoment moment) {
    switch (moment) {
        case KillMoment::kMidLease:
            return "mid-lease";
        case KillMoment::kMidExchange:
            return "mid-exchange";
        case KillMoment::kMidForward:
            return "mid-forward";
        case KillMoment::kAnyTime:
            break;
    }
    return "at any time";
}

}  // namespace

QString Describe(const Fault& fault) {
    QString kind = QString::fromLatin1(KindText(fault.kind));
    // Only some of the texts have a place for the station, and arg() on a text without one would
    // print a warning.
    if (kind.contains(QLatin1String("%1"))) kind = kind.arg(fault.station);
    QString text = QStringLiteral("at %1 s: ").arg(fault.atMs / 1000.0, 0, 'f', 1) + kind;
    if (fault.kind == FaultKind::kKillStation) {
        text +=
            QStringLiteral(" %1 (+%2 ms)").arg(QLatin1String(MomentText(fault.moment))).arg(fault.delayMs);
    } else {
        text += QStringLiteral(" for %1 s").arg(fault.forMs / 1000.0, 0, 'f', 1);
    }
    return text;
}

bool NeedsPostgresql(FaultKind kind) {
    return kind == FaultKind::kPauseBackend || kind == FaultKind::kPauseServer ||
           kind == FaultKind::kStopServer;
}

bool NeedsOwnDisks(FaultKind kind) {
    return kind == FaultKind::kFillSharedDisk || kind == FaultKind::kFillJournalDisk;
}

Schedule RandomSchedule(const RandomScheduleSettings& settings) {
    std::mt19937 random(settings.seed);
    // Both ends are included. Each call takes from the one generator, so adding, removing or
    // reordering calls changes the schedule that a given seed makes.
    const auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::vector<FaultKind> kinds = {FaultKind::kHoldAllocatorLock};
    if (settings.postgresql) {
        kinds.insert(kinds.end(),
                     {FaultKind::kPauseBackend, FaultKind::kPauseServer, FaultKind::kStopServer});
    } else if (settings.ownDisks) {
        kinds.push_back(FaultKind::kFillSharedDisk);
    }
    if (settings.ownDisks) kinds.push_back(FaultKind::kFillJournalDisk);

    Schedule schedule;
    // The database's faults one at a time; a paused backend sometimes outlasts the station's patience
    // with a call (15 s), so that it is given up for lost and answers late.
    for (int at = between(1000, 3000); at < settings.durationMs - 4000;) {
        // A run too short for the loop gets no database fault: with 5000 ms, a start would have to
        // come before 1000, the earliest one drawn.
        Fault fault;
        fault.kind = kinds[std::size_t(between(0, int(kinds.size()) - 1))];
        fault.atMs = at;
        fault.station = between(0, settings.stations - 1);
        const int longest = fault.kind == FaultKind::kPauseBackend ? 18000 : 12000;
        // Cut off at the run's end: at 55000 of 60000 ms, a fault drawn for 9000 lasts 5000. The
        // loop's condition leaves more than 4000 ms, so the cut never goes below the shortest
        // length drawn.
        fault.forMs = std::min(between(1500, longest), settings.durationMs - at);
        schedule.faults.push_back(fault);
        // Counts from this fault's end, so two never overlap: one at 2000 for 3000 ms, with a gap
        // of 1500, puts the next at 6500.
        at += fault.forMs + between(1500, 6000);
    }
    const KillMoment moments[] = {KillMoment::kAnyTime, KillMoment::kMidLease, KillMoment::kMidExchange,
                                  KillMoment::kMidForward};
    // One kill for each full 12 s, and at least one: 60000 ms gives five, 8000 ms gives one.
    const int kills = std::max(1, settings.durationMs / 12000);
    for (int i = 0; i < kills; ++i) {
        Fault kill;
        kill.kind = FaultKind::kKillStation;
        // The inner max keeps the upper bound from falling below the lower, which the distribution
        // does not allow: a run of 4000 ms has its kill at exactly 2000.
        kill.atMs = between(2000, std::max(2000, settings.durationMs - 3000));
        kill.forMs = 5000;
        kill.station = between(0, settings.stations - 1);
        kill.moment = moments[between(0, 3)];
        kill.delayMs = between(0, 40);
        schedule.faults.push_back(kill);
    }
    // The kills were appended after the database's faults; this mixes them in by start time.
    std::sort(schedule.faults.begin(), schedule.faults.end(),
              [](const Fault& a, const Fault& b) { return a.atMs < b.atMs; });
    return schedule;
}
