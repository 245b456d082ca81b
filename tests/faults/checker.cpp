/*
 * Judges a finished history of station runs, module writes, ID rows and stored records against a
 * set of rules and returns what it found. Judge makes one Checker, whose constructor builds lookup
 * tables over the history. Its Run method then walks the history once per rule, and each rule adds
 * violations for broken promises or notes for things worth telling. Counting comes last because it
 * turns the tallies gathered by the rules into named figures. The resulting Judgement can look up
 * a figure by name or print itself as text.
 */
#include "tests/faults/checker.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace {

QString ModuleName(int module) { return ModuleRack::Name(module); }

QString RunText(const RunHistory& run) { return QStringLiteral("%1 (pid %2)").arg(run.name).arg(run.pid); }

// The run ID is cut to its first 8 characters to keep the line short, and a record without a local
// ID shows "-" in its place.
QString RecordText(const RecordRow& record) {
    return QStringLiteral("record %1 (run %2, seq %3, %4, ID %5, port %6)")
        .arg(record.recordId)
        .arg(record.runId.left(8))
        .arg(record.seq)
        .arg(record.result)
        .arg(record.localId ? QString::number(*record.localId) : QStringLiteral("-"))
        .arg(record.port);
}

// An empty list gives "none", so that a message ending in "it took: ..." still reads as a sentence
// for a module that kept nothing.
QString IdsText(const std::vector<KeptWrite>& kept) {
    QStringList ids;
    for (const KeptWrite& write : kept) ids << QString::number(write.id);
    return ids.isEmpty() ? QStringLiteral("none") : ids.join(u' ');
}

// Holds the history by reference and keeps raw pointers into its containers, so the history must
// stay alive and unchanged while a Checker is in use. Each rule is a separate method that reads
// the history and the tables and writes only to the judgement and its tallies.
class Checker {
public:
    // Fills the tables the rules look things up in. Assigning through the map's index means that a
    // later entry with the same key replaces an earlier one, so a port leads to the last plug
    // listed for it.
    explicit Checker(const History& history) : h_(history) {
        for (std::size_t i = 0; i < h_.plugs.size(); ++i) plugOfPort_[h_.plugs[i].port] = &h_.plugs[i];
        for (const IdRow& row : h_.ids) idRow_[row.localId] = &row;
        for (const RunRow& run : h_.stationRuns) runRow_[run.runId] = &run;
        for (const FaultHistory& fault : h_.faults) {
            // A negative start time marks a fault that never took place. The flag covers the whole
            // history: one filled journal disk sets it, whenever it happened.
            if (fault.beganMs >= 0 && fault.fault.kind == FaultKind::kFillJournalDisk) journalFaulted_ = true;
        }
    }

    // The rules do not depend on each other's results, but Count must follow them all, since it
    // reads the tallies that Violate fills. The judgement is moved out at the end, so a Checker
    // can be run only once.
    Judgement Run() {
        NoIdWentToTwoModules();
        EveryPassAndSkipIsRecorded();
        EveryRecordIsItsModules();
        NoRecordIsStoredTwice();
        EveryIdIsAccounted();
        NoModuleFailedForTheDatabase();
        NoRangeWasClaimedUsedUp();
        StandardErrorSaysLittle();
        EveryMessageIsOneLine();
        NoNameIsRefusedForADeadRun();
        Count();
        return std::move(j_);
    }

private:
    // Both ends belong to the range, which is why its size is worked out elsewhere as last minus
    // first plus one.
    bool InRange(qint64 id) const { return id >= h_.firstId && id <= h_.lastId; }

    // Gives null for a port where nothing was plugged; a caller must check for that unless it
    // already knows that the port has a plug.
    const PlugHistory* PlugOf(const QString& port) const {
        const auto found = plugOfPort_.find(port);
        return found == plugOfPort_.end() ? nullptr : found->second;
    }

    // The module number is used directly as an index into the history's modules, without a bounds
    // check, so it must be a valid one.
    bool Kept(int module, qint64 id) const {
        const auto& kept = h_.modules[std::size_t(module)].kept;
        return std::any_of(kept.begin(), kept.end(), [id](const KeptWrite& w) { return w.id == id; });
    }

    // An ID whose frame a module kept is that module's for good: no other module may ever get it.
    void NoIdWentToTwoModules() {
        // A set per ID makes repeated writes to one module count once: an ID kept twice by module
        // 3 gives {3} and passes, while one kept by modules 3 and 5 gives {3, 5} and is reported.
        std::map<qint64, std::set<int>> modulesOfId;
        for (std::size_t m = 0; m < h_.modules.size(); ++m) {
            for (const KeptWrite& write : h_.modules[m].kept) modulesOfId[write.id].insert(int(m));
        }
        for (const auto& [id, modules] : modulesOfId) {
            if (modules.size() < 2) continue;
            QStringList names;
            for (const int m : modules) names << ModuleName(m);
            Violate("ID to two modules", QStringLiteral("ID %1 went to %2 modules: %3")
                                             .arg(id)
                                             .arg(modules.size())
                                             .arg(names.join(", ")));
        }
    }

    // A PASS or SKIP a station reported has its record in the shared database once healed.
    void EveryPassAndSkipIsRecorded() {
        for (const RunHistory& run : h_.runs) {
            for (const StationEvent& event : run.events) {
                if (event.name() != QLatin1String("module_finished")) continue;
                const QString verdict = event.object[QStringLiteral("verdict")].toString();
                if (verdict != QLatin1String("pass") && verdict != QLatin1String("skip")) continue;
                const QString port = event.object[QStringLiteral("port")].toString();
                // A missing ID becomes -1, so a verdict that names no ID does not match a record
                // by accident of a zero default.
                const qint64 id = event.object[QStringLiteral("id")].toInteger(-1);
                // The event and the record use different words for the same outcome: "skip" in the
                // event is "skipped" in the database.
                const QString result =
                    verdict == QLatin1String("pass") ? QStringLiteral("pass") : QStringLiteral("skipped");
                // Port, result and ID must all agree in one record. The run is not compared, and a
                // record without an ID never matches.
                const bool stored =
                    std::any_of(h_.records.begin(), h_.records.end(), [&](const RecordRow& r) {
                        return r.port == port && r.result == result && r.localId && *r.localId == id;
                    });
                if (!stored) {
                    Violate("verdict without record",
                            QStringLiteral("%1 of %2 with ID %3 by %4 has no record in the shared database")
                                .arg(verdict.toUpper(), port)
                                .arg(id)
                                .arg(RunText(run)));
                }
            }
        }
    }

    // Whether the shared database was held up (paused, stopped, locked, its disk full) at `ms` or
    // shortly before: a station then configures a module plugged again as a new one (it costs an ID,
    // nothing else) rather than wait for the database to tell it the module passed elsewhere. The
    // margin after a fault ends covers the station's back-off and a call given up for lost.
    bool SharedDatabaseFaultedNear(qint64 ms) const {
        // The margins widen the fault's span at both ends. A fault from 10000 to 20000 ms covers
        // moments from 8000 to 45000 ms, both included.
        constexpr qint64 kBefore = 2000;
        constexpr qint64 kAfter = 25000;
        for (const FaultHistory& fault : h_.faults) {
            const FaultKind kind = fault.fault.kind;
            // Faults that never began are passed over, and so are a killed station and a full
            // journal disk, as neither holds up the shared database.
            if (fault.beganMs < 0 || kind == FaultKind::kKillStation || kind == FaultKind::kFillJournalDisk)
                continue;
            // A fault with no end counts as still going on. Half of the largest value is used
            // rather than the whole, because adding kAfter to the maximum would overflow.
            const qint64 ended = fault.endedMs < 0 ? std::numeric_limits<qint64>::max() / 2 : fault.endedMs;
            if (fault.beganMs <= ms + kBefore && ended + kAfter >= ms) return true;
        }
        return false;
    }

    // A record that says a module took an ID names a module that kept that ID's frame; a module
    // passed twice is passed once per ID, and a second time only when its first pass was not yet
    // in the shared database as it was plugged again, or the database was held up then.
    void EveryRecordIsItsModules() {
        std::map<int, std::vector<const RecordRow*>> passesOfModule;
        for (const RecordRow& record : h_.records) {
            // Only these two results with an ID claim that a module took it; other records say
            // nothing this rule can check.
            if (!record.localId ||
                (record.result != QLatin1String("pass") && record.result != QLatin1String("skipped")))
                continue;
            const PlugHistory* plug = PlugOf(record.port);
            if (!plug) {
                j_.violations
                    << QStringLiteral("%1 names a port no module was plugged at").arg(RecordText(record));
                continue;
            }
            // This holds for skipped records as well as passes: the ID named must be among those
            // the module at that port kept.
            if (!Kept(plug->module, *record.localId)) {
                Violate("record not its module's",
                        QStringLiteral("%1: module %2 never took ID %3 (it took: %4)")
                            .arg(RecordText(record), ModuleName(plug->module))
                            .arg(*record.localId)
                            .arg(IdsText(h_.modules[std::size_t(plug->module)].kept)));
            }
            // Skips stay out of the list, because a module that is plugged again and skipped is
            // the wanted outcome, not a second pass.
            if (record.result == QLatin1String("pass")) passesOfModule[plug->module].push_back(&record);
        }
        for (auto& [module, passes] : passesOfModule) {
            // Sorting by finish time makes neighbours consecutive passes, which the loop below
            // compares in pairs. For passes with IDs 5, 5 and 9, the first pair is left alone and
            // the second is examined.
            std::sort(passes.begin(), passes.end(),
                      [](const RecordRow* a, const RecordRow* b) { return a->finishedAt < b->finishedAt; });
            for (std::size_t i = 1; i < passes.size(); ++i) {
                const RecordRow& first = *passes[i - 1];
                const RecordRow& again = *passes[i];
                if (*first.localId == *again.localId) continue;  // told as stored twice
                // This cannot be null here: a record enters the list only after its port was found
                // to have a plug.
                const PlugHistory* plug = PlugOf(again.port);
                const QString text =
                    QStringLiteral("module %1 passed twice with two IDs: %2, then %3 (plugged at %4)")
                        .arg(ModuleName(module), RecordText(first), RecordText(again),
                             plug->pluggedAt.toString(Qt::ISODateWithMs));
                // It is a violation only if the earlier pass had reached the shared database
                // before the module was plugged again and no fault was near that moment. Forwarded
                // at 10:00:05 and plugged at 10:00:09 is a violation on a healthy database;
                // forwarded at 10:00:12, it is a note.
                if (first.forwardedAt.isValid() && first.forwardedAt < plug->pluggedAt &&
                    !SharedDatabaseFaultedNear(plug->pluggedMs)) {
                    Violate("module passed twice",
                            text + QStringLiteral(": its first pass was in the shared database before, so it "
                                                  "should have been skipped"));
                } else {
                    j_.notes << text + QStringLiteral(": its first pass was not yet in the shared database");
                }
            }
        }
    }

    // Looks for two kinds of duplicate: the same run and sequence number on more than one row, and
    // one ID with more than one pass record, whichever runs those came from.
    void NoRecordIsStoredTwice() {
        std::map<std::pair<QString, qint64>, int> byKey;
        std::map<qint64, std::vector<const RecordRow*>> passesOfId;
        for (const RecordRow& record : h_.records) {
            // Testing for exactly 2 reports a key once, at its second row; a third or fourth copy
            // adds nothing. Records with an empty run ID have no usable key and are not counted.
            if (!record.runId.isEmpty() && ++byKey[{record.runId, record.seq}] == 2)
                j_.violations
                    << QStringLiteral("%1 is stored twice under its run and number").arg(RecordText(record));
            // Only passes are grouped, so an ID with one pass and any number of skipped records is
            // in order.
            if (record.result == QLatin1String("pass") && record.localId)
                passesOfId[*record.localId].push_back(&record);
        }
        for (const auto& [id, passes] : passesOfId) {
            if (passes.size() < 2) continue;
            QStringList texts;
            for (const RecordRow* record : passes) texts << RecordText(*record);
            Violate("stored twice", QStringLiteral("ID %1 has %2 pass records: %3")
                                        .arg(id)
                                        .arg(passes.size())
                                        .arg(texts.join("; ")));
        }
    }

    // Once healed, an ID is spent, returned (no row) or leased to a live run; an ID a module kept
    // is spent, or it could be handed out again.
    void EveryIdIsAccounted() {
        for (const IdRow& row : h_.ids) {
            if (row.state == QLatin1String("spent")) continue;
            const auto run = runRow_.find(row.runId);
            // Only a run that the database knows and that has not stopped may still hold an ID. An
            // unknown run is treated like a stopped one, and the message below tells the two
            // apart.
            if (run != runRow_.end() && !run->second->stopped) {
                j_.notes << QStringLiteral("ID %1 is still leased to live run %2 of %3")
                                .arg(row.localId)
                                .arg(row.runId.left(8), row.station);
                continue;
            }
            Violate("ID unaccounted",
                    QStringLiteral("ID %1 is %2 by run %3 of %4, which %5: neither spent nor returned")
                        .arg(row.localId)
                        .arg(row.state, row.runId.left(8), row.station,
                             run == runRow_.end() ? QStringLiteral("the database does not know")
                                                  : QStringLiteral("has stopped")));
        }
        // The first loop starts from the database rows, so it cannot see an ID that has no row.
        // This one starts from what the modules kept, and the set makes an ID kept by several
        // writes or modules be reported once.
        std::set<qint64> reported;
        for (std::size_t m = 0; m < h_.modules.size(); ++m) {
            for (const KeptWrite& write : h_.modules[m].kept) {
                // IDs outside the history's range are not judged here.
                if (!InRange(write.id) || reported.count(write.id)) continue;
                const auto row = idRow_.find(write.id);
                if (row != idRow_.end() && row->second->state == QLatin1String("spent")) continue;
                reported.insert(write.id);
                j_.violations
                    << QStringLiteral("ID %1 was written to module %2, but the shared database has it %3")
                           .arg(write.id)
                           .arg(ModuleName(int(m)),
                                row == idRow_.end()
                                    ? QStringLiteral("free (no row): it may be handed out again")
                                    : QStringLiteral("reserved by run %1").arg(row->second->runId.left(8)));
            }
        }
    }

    // A module that answers fails for itself only: while the journal works, the database never
    // fails a module, whether it is slow, locked, paused or gone.
    void NoModuleFailedForTheDatabase() {
        for (const RunHistory& run : h_.runs) {
            for (const StationEvent& event : run.events) {
                if (event.name() != QLatin1String("module_finished")) continue;
                const QJsonObject& o = event.object;
                const QString verdict = o[QStringLiteral("verdict")].toString();
                // A missing field reads as an empty string, so a fail without this field counts as
                // the module's own and ends up as a note.
                const QString failure = o[QStringLiteral("database_failure")].toString();
                const QString port = o[QStringLiteral("port")].toString();
                if (verdict == QLatin1String("fail") && !failure.isEmpty()) {
                    const QString text =
                        QStringLiteral("%1 FAILed %2 at %3 for the database: %4")
                            .arg(RunText(run), port, o[QStringLiteral("database_failed_at")].toString(),
                                 failure);
                    // Both conditions are needed for the milder note: a journal disk was filled at
                    // some time in the history, and the failure text itself names the journal. Any
                    // other database failure remains a violation.
                    if (journalFaulted_ && failure.contains(QLatin1String("journal"))) {
                        j_.notes << text + QStringLiteral(" (its journal's disk was full)");
                    } else {
                        Violate("FAIL for the database", text);
                    }
                } else if (verdict == QLatin1String("fail")) {
                    j_.notes << QStringLiteral("%1 FAILed %2: %3")
                                    .arg(RunText(run), port, o[QStringLiteral("line")].toString());
                }
            }
        }
    }

    void NoRangeWasClaimedUsedUp() {
        // Every row in the range counts as taken, whether spent or reserved, because only an ID
        // without a row is free.
        const qint64 taken = std::count_if(h_.ids.begin(), h_.ids.end(),
                                           [this](const IdRow& r) { return InRange(r.localId); });
        // With all IDs taken, the claim is true and no run needs checking. For the range 100 to
        // 109 that takes 10 rows; with 9, each run that made the claim is reported with 1 of 10
        // IDs free.
        if (taken >= h_.lastId - h_.firstId + 1) return;
        for (const RunHistory& run : h_.runs) {
            // A run can make the claim in three ways: by exit status 7, by its reason for
            // stopping, or by a flag in its finished event. The variable stays true once set, so a
            // run that does all three is reported once.
            bool claimed = run.exitStatus == 7;
            for (const StationEvent& event : run.events) {
                claimed =
                    claimed ||
                    (event.name() == QLatin1String("stopping") &&
                     event.object[QStringLiteral("reason")].toString() == QLatin1String("range-used-up")) ||
                    (event.name() == QLatin1String("finished") &&
                     event.object[QStringLiteral("range_used_up")].toBool());
            }
            if (claimed) {
                Violate(
                    "range claimed used up",
                    QStringLiteral("%1 said its range was used up (exit status %2) with %3 of %4 IDs free")
                        .arg(RunText(run))
                        .arg(run.exitStatus)
                        .arg(h_.lastId - h_.firstId + 1 - taken)
                        .arg(h_.lastId - h_.firstId + 1));
            }
        }
    }

    // With --json everything is an event; standard error keeps only the line of a station that
    // leaves its database behind.
    void StandardErrorSaysLittle() {
        for (const RunHistory& run : h_.runs) {
            for (const StampedLine& line : run.errors) {
                // This line is expected from a station that leaves early. Whatever else is said
                // becomes a note and not a violation.
                if (line.text.contains(QLatin1String("leaving without waiting for it"))) continue;
                j_.notes << QStringLiteral("%1 said on standard error: %2").arg(RunText(run), line.text);
            }
        }
    }

    // A database's words reach an operator's line, a FAIL line or a field of an event as one line.
    void EveryMessageIsOneLine() {
        for (const RunHistory& run : h_.runs) {
            for (const StationEvent& event : run.events) {
                // The fields are checked on events of all names; an event without one of them
                // yields an empty string, which has no line break.
                for (const char* key : {"reason", "database_failure", "line"}) {
                    const QString text = event.object[QLatin1String(key)].toString();
                    if (text.contains(u'\n'))
                        Violate("message over lines",
                                QStringLiteral("%1's %2 has a %3 over several lines: %4")
                                    .arg(RunText(run), event.name(), QLatin1String(key), text));
                }
            }
            for (const StampedLine& line : run.errors) {
                // A message broken over lines shows here as a further line without the program's
                // prefix, since a line break starts a new line of standard error.
                if (!line.text.startsWith(QLatin1String("qv880: ")))
                    Violate("message over lines",
                            QStringLiteral("%1 said a line of standard error that is not its own: %2")
                                .arg(RunText(run), line.text));
            }
        }
    }

    // One run of a name on a host at a time; a run that died leaves the name free at once, so a
    // station started again after a kill is never told that the dead run still has it.
    void NoNameIsRefusedForADeadRun() {
        // The captured digits are the process that the refusal says holds the name. A failure to
        // open for another reason does not match and is left alone.
        static const QRegularExpression kTaken(
            QStringLiteral("already runs on this host \\(process (\\d+)\\)"));
        for (const RunHistory& run : h_.runs) {
            for (const StationEvent& event : run.events) {
                if (event.name() != QLatin1String("open_failed")) continue;
                const QRegularExpressionMatch taken =
                    kTaken.match(event.object[QStringLiteral("reason")].toString());
                if (!taken.hasMatch()) continue;
                const qint64 pid = taken.captured(1).toLongLong();
                for (const RunHistory& earlier : h_.runs) {
                    // The process number alone is not enough, as systems reuse them, so the name
                    // must agree too. The run must also have a known end no later than the start
                    // of the refused one: ended at 5000 and started at 5000 is reported, ended at
                    // 5001 is not.
                    if (earlier.pid != pid || earlier.name != run.name || earlier.endedMs < 0 ||
                        earlier.endedMs > run.startedMs)
                        continue;
                    Violate(
                        "name refused for a dead run",
                        QStringLiteral("%1 was refused its name: it says process %2 has it, but that run of "
                                       "%3 had ended%4 before it started: %5")
                            .arg(RunText(run))
                            .arg(pid)
                            .arg(run.name, earlier.killed ? QStringLiteral(" (killed)") : QString(),
                                 event.object[QStringLiteral("reason")].toString()));
                }
            }
        }
    }

    void Count() {
        std::map<QString, qint64> verdicts;
        qint64 trouble = 0;
        qint64 recovered = 0;
        for (const RunHistory& run : h_.runs) {
            for (const StationEvent& event : run.events) {
                if (event.name() == QLatin1String("module_finished"))
                    ++verdicts[event.object[QStringLiteral("verdict")].toString()];
                // The comparison adds 1 when true and 0 when false.
                trouble += event.name() == QLatin1String("database_trouble");
                recovered += event.name() == QLatin1String("database_recovered");
            }
        }
        std::map<int, qint64> exits;
        // Killed runs are gathered under -9 instead of their exit status, and the listing below
        // gives that key its own wording.
        for (const RunHistory& run : h_.runs) ++exits[run.killed ? -9 : run.exitStatus];
        std::map<QString, qint64> spent;
        qint64 reserved = 0;
        for (const IdRow& row : h_.ids) {
            // A state other than "spent" counts as reserved; IDs that were returned have no row
            // and so appear in neither figure.
            if (row.state == QLatin1String("spent")) {
                ++spent[row.reason];
            } else {
                ++reserved;
            }
        }
        std::map<QString, qint64> results;
        for (const RecordRow& record : h_.records) ++results[record.result];
        const auto faults = std::count_if(h_.faults.begin(), h_.faults.end(),
                                          [](const FaultHistory& f) { return f.beganMs >= 0; });

        // The order of these additions is the order in which Text prints them. Figures taken from
        // a map have an entry only for keys that occurred, so a rule without a tally is absent
        // rather than listed with 0.
        auto& c = j_.counts;
        for (const auto& [rule, n] : byRule_) c.emplace_back(QStringLiteral("violations: %1").arg(rule), n);
        c.emplace_back(QStringLiteral("faults done"), faults);
        c.emplace_back(QStringLiteral("station runs"), qint64(h_.runs.size()));
        for (const auto& [status, n] : exits)
            c.emplace_back(status == -9 ? QStringLiteral("runs killed")
                                        : QStringLiteral("runs ended with status %1").arg(status),
                           n);
        c.emplace_back(QStringLiteral("plugs"), qint64(h_.plugs.size()));
        for (const auto& [verdict, n] : verdicts)
            c.emplace_back(QStringLiteral("verdict %1").arg(verdict), n);
        c.emplace_back(QStringLiteral("database_trouble events"), trouble);
        c.emplace_back(QStringLiteral("database_recovered events"), recovered);
        c.emplace_back(QStringLiteral("records"), qint64(h_.records.size()));
        for (const auto& [result, n] : results) c.emplace_back(QStringLiteral("records %1").arg(result), n);
        for (const auto& [reason, n] : spent) c.emplace_back(QStringLiteral("IDs spent %1").arg(reason), n);
        c.emplace_back(QStringLiteral("IDs reserved"), reserved);
    }

    // Keeps the message and adds one to the rule's tally, which Count later lists as "violations:
    // " and the rule's name. Changing a rule's wording therefore changes the name its figure is
    // looked up by.
    void Violate(const char* rule, const QString& text) {
        j_.violations << text;
        ++byRule_[QLatin1String(rule)];
    }

    const History& h_;
    Judgement j_;
    std::map<QString, qint64> byRule_;
    // The pointers in these three tables lead into the history's own containers and own nothing.
    std::map<QString, const PlugHistory*> plugOfPort_;
    std::map<qint64, const IdRow*> idRow_;
    std::map<QString, const RunRow*> runRow_;
    bool journalFaulted_ = false;
};

}  // namespace

// A name that is not listed gives 0, so asking for the violations of a rule that was never broken
// works without a special case.
qint64 Judgement::Count(const QString& name) const {
    for (const auto& [counted, n] : counts) {
        if (counted == name) return n;
    }
    return 0;
}

QString Judgement::Text() const {
    QStringList lines;
    lines << (ok() ? QStringLiteral("verdict: no promise broken")
                   : QStringLiteral("verdict: %1 violation(s)").arg(violations.size()));
    // A long run may break one promise many times: the first few tell it, the counts the rest.
    constexpr int kShown = 25;
    // Violations and notes are each cut at the limit separately. With 30 violations, 25 are
    // printed and the next line says that 5 more exist, while the verdict line above still gives
    // the full 30.
    for (int i = 0; i < violations.size() && i < kShown; ++i)
        lines << QStringLiteral("  VIOLATION ") + violations[i];
    if (violations.size() > kShown)
        lines << QStringLiteral("  ... and %1 more violation(s)").arg(violations.size() - kShown);
    for (int i = 0; i < notes.size() && i < kShown; ++i) lines << QStringLiteral("  note: ") + notes[i];
    if (notes.size() > kShown)
        lines << QStringLiteral("  ... and %1 more note(s)").arg(notes.size() - kShown);
    for (const auto& [name, n] : counts) lines << QStringLiteral("  %1: %2").arg(name).arg(n);
    return lines.join(u'\n');
}

// The Checker lives only for this call, so its pointers into the history are gone before the
// caller can change or destroy it.
Judgement Judge(const History& history) { return Checker(history).Run(); }
