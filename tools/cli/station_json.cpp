/*
 * Turns the engine's signals into JSON objects, one printed per signal. The constructor connects a
 * lambda to each signal it reports; the lambda builds the object, inline or through one of the
 * helpers above it, and hands it to Print with an event name. Print adds that name and writes to
 * the stream. Nothing is kept from one event to the next, so each line has to make sense on its
 * own. The lambdas hold a pointer to the printer, which therefore has to live as long as the
 * engine can emit.
 */
#include "tools/cli/station_json.h"

#include <QJsonArray>
#include <cmath>

#include "job/echo_text.h"
#include "job/job_outcome.h"
#include "production/station_engine.h"
#include "station/record_store.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/json_output.h"
#include "tools/cli/station.h"
#include "tools/cli/station_line.h"

namespace {

// Empty text becomes JSON null, which is what QJsonValue() holds, so the key stays in the object
// and a reader need not tell "" from a missing value.
QJsonValue TextOrNull(const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

// Converted to UTC before printing, so the text does not depend on the machine's time zone:
// 14:00:00.250 at UTC+2 comes out as T12:00:00.250Z.
QString TimeText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

// The switch has no default, so a compiler that checks enum switches can point at a verdict added
// later. The last case breaks out to the return below, which gives every path a value; the other
// word functions here are built the same way.
const char* VerdictWord(ModuleVerdict verdict) {
    switch (verdict) {
        case ModuleVerdict::kPass:
            return "pass";
        case ModuleVerdict::kFail:
            return "fail";
        case ModuleVerdict::kSkip:
            return "skip";
        case ModuleVerdict::kUntouched:
            break;
    }
    return "untouched";
}

// Returns a QJsonValue rather than a plain word because kNone has no word: it becomes null.
QJsonValue DatabaseStepWord(DatabaseStep step) {
    switch (step) {
        case DatabaseStep::kAskingForId:
            return "asking-for-id";
        case DatabaseStep::kCommitting:
            return "committing";
        case DatabaseStep::kNone:
            break;
    }
    return QJsonValue();
}

const char* StopWord(StopReason reason) {
    switch (reason) {
        case StopReason::kAsked:
            return "asked";
        case StopReason::kAskedAgain:
            return "asked-again";
        case StopReason::kLimitReached:
            return "limit-reached";
        case StopReason::kLeaseUsedUp:
            return "lease-used-up";
        case StopReason::kRangeUsedUp:
            break;
    }
    return "range-used-up";
}

// The kind of a notice becomes the event name itself, so the single notice signal shows up in the
// output as six different events.
const char* NoticeEvent(NoticeKind kind) {
    switch (kind) {
        case NoticeKind::kUnusableName:
            return "unusable_name";
        case NoticeKind::kPortProblem:
            return "port_problem";
        case NoticeKind::kResultHookProblem:
            return "on_result_problem";
        case NoticeKind::kResultHookSaid:
            return "on_result_said";
        case NoticeKind::kDatabaseTrouble:
            return "database_trouble";
        case NoticeKind::kDatabaseRecovered:
            break;
    }
    return "database_recovered";
}

QJsonObject StartJson(const StationStart& start) {
    QJsonArray patterns;
    // Folder and glob are joined into one path: folder "/dev" with glob "ttyUSB*" gives
    // "/dev/ttyUSB*".
    for (const WatchPattern& p : start.patterns) patterns.append(p.folder + u'/' + p.glob);
    QJsonArray interrupted;
    for (const qint64 id : start.interrupted) interrupted.append(id);
    QJsonArray overlapping;
    for (const RegisteredStation& other : start.overlapping) {
        overlapping.append(QJsonObject{{"station", other.name},
                                       {"pid", other.pid},
                                       {"patterns", QJsonArray::fromStringList(other.patterns)}});
    }
    return {{"station", start.station},   {"id_range", start.range.Text()}, {"ids_left", start.idsLeft},
            {"database", start.database}, {"patterns", patterns},           {"interrupted_ids", interrupted},
            {"journal", start.journal},   {"watching", start.watching},     {"overlapping", overlapping}};
}

QJsonObject ModuleEndJson(const ModuleEnd& end) {
    // The reason, as the record keeps it: the first message that is not a note.
    QJsonValue reason;
    // A verified module gets a null reason even if it has messages; those still appear under
    // "messages". For other results the reason also stays null when FirstProblem finds nothing,
    // hence the pointer check before it is read.
    const JobMessage* problem = end.result != JobResult::kVerified ? FirstProblem(end.messages) : nullptr;
    if (problem) {
        reason = QJsonObject{{"code", QString::fromStdString(problem->code)},
                             {"text", QString::fromStdString(problem->text)}};
    }
    QJsonArray differing;
    // Uses the field's JSON key, not the FieldName that the text line prints, so programs match on
    // keys and people read names.
    for (const Field field : end.differing) differing.append(QString::fromLatin1(NamesOf(field).jsonKey));
    // QByteArray takes const char* and a signed size, hence both casts; this constructor copies
    // the bytes.
    const QByteArray received(reinterpret_cast<const char*>(end.received.data()),
                              qsizetype(end.received.size()));
    // The same line that ResultLine makes for people, carried inside the event. It is empty for an
    // untouched module and then printed as null.
    const std::string line = ResultLine(end);
    // Keys without a value are kept and set to null, so each module_finished object has the same
    // set of keys. The ID is read only when it is there, and the elapsed time is rounded to whole
    // milliseconds: 411.6 gives 412.
    return {{"port", end.path},
            {"serial_number", TextOrNull(end.serialNumber)},
            {"verdict", VerdictWord(end.verdict)},
            {"result", JobResultWord(end.result)},
            {"id", end.id ? QJsonValue(*end.id) : QJsonValue()},
            {"recorded", end.recorded},
            {"reason", reason},
            {"messages", MessagesJson(end.messages)},
            {"differing", differing},
            {"received", TextOrNull(ReceivedText(received))},
            {"database_failure", TextOrNull(end.databaseFailure)},
            {"database_failed_at", DatabaseStepWord(end.databaseFailedAt)},
            {"started_at", TimeText(end.startedAt)},
            {"finished_at", TimeText(end.finishedAt)},
            {"ms", qint64(std::llround(end.elapsedMs))},
            {"line", line.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(line))}};
}

// An invalid unreachableSince means there is no such time to report and becomes null. The cast on
// backlog picks QJsonValue's qint64 constructor outright, whatever integer type the field has.
QJsonObject CountsJson(const StationCounts& counts) {
    return {{"passed", counts.passed},
            {"failed", counts.failed},
            {"skipped", counts.skipped},
            {"in_hand", counts.inHand},
            {"ids_used", counts.usedHere},
            {"ids_left", counts.leftInRange},
            {"backlog", qint64(counts.backlog)},
            {"unreachable_since", counts.unreachableSince.isValid()
                                      ? QJsonValue(counts.unreachableSince.toString(Qt::ISODateWithMs))
                                      : QJsonValue()}};
}

QJsonObject StoppingJson(const StationStopping& stopping) {
    return {{"reason", StopWord(stopping.reason)},
            {"programs_running", stopping.programsRunning},
            {"in_hand", stopping.inHand},
            {"module_turned_away", stopping.moduleTurnedAway}};
}

// The tally uses the same key names as CountsJson, so a reader can handle both events with the
// same code.
QJsonObject SummaryJson(const ShiftSummary& summary) {
    return {{"passed", summary.passed},
            {"failed", summary.failed},
            {"skipped", summary.skipped},
            {"ids_used", summary.usage.usedHere},
            {"ids_left", summary.usage.leftInRange},
            {"id_range", summary.range.Text()},
            {"not_configured", QJsonArray::fromStringList(summary.notConfigured)}};
}

// The status comes from StationExitStatus, the function that also decides the exit status, so the
// last event and the process cannot disagree. A taken name, a used-up lease and a database failure
// on a module have no key of their own here; they can show only through the status.
QJsonObject EndJson(const StationEnd& end) {
    const int status = StationExitStatus(end);
    return {{"status", status},
            {"status_word", ExitStatusWord(status)},
            {"database_failure", TextOrNull(end.databaseUnopened)},
            {"range_used_up", end.rangeUsedUp},
            {"interrupted", end.interrupted},
            {"unforwarded", qint64(end.unforwarded)}};
}

}  // namespace

// The printer is not a QObject, so the engine itself serves as the context object of each
// connection. Build the printer before the engine starts: a signal emitted earlier reaches no
// lambda and its event is lost.
StationJsonPrinter::StationJsonPrinter(StationEngine& engine, std::ostream& out) : out_(out) {
    QObject::connect(&engine, &StationEngine::started, &engine,
                     [this](const StationStart& start) { Print("started", StartJson(start)); });
    QObject::connect(&engine, &StationEngine::openFailed, &engine, [this](const QString& reason) {
        Print("open_failed", {{"reason", reason}});
    });
    QObject::connect(&engine, &StationEngine::moduleAppeared, &engine,
                     [this](const ModuleAppearance& module) {
                         Print("module_appeared",
                               {{"port", module.path}, {"serial_number", TextOrNull(module.serialNumber)}});
                     });
    QObject::connect(&engine, &StationEngine::stepChanged, &engine, [this](const ModuleStepChange& change) {
        Print("step", {{"port", change.path},
                       {"step", JobStepWord(change.step)},
                       {"at", change.at.toString(Qt::ISODateWithMs)}});
    });
    // Only kForId is told as "id"; any other reason is told as "port".
    QObject::connect(&engine, &StationEngine::moduleQueued, &engine, [this](const ModuleQueued& queued) {
        Print("module_queued",
              {{"port", queued.path}, {"waits_for", queued.reason == QueueReason::kForId ? "id" : "port"}});
    });
    QObject::connect(&engine, &StationEngine::portGone, &engine, [this](const PortGone& gone) {
        Print("port_gone", {{"port", gone.path}, {"module_in_hand", gone.moduleInHand}});
    });
    QObject::connect(&engine, &StationEngine::moduleFinished, &engine,
                     [this](const ModuleEnd& end) { Print("module_finished", ModuleEndJson(end)); });
    QObject::connect(&engine, &StationEngine::countsChanged, &engine,
                     [this](const StationCounts& counts) { Print("counts", CountsJson(counts)); });
    QObject::connect(&engine, &StationEngine::stopping, &engine,
                     [this](const StationStopping& stopping) { Print("stopping", StoppingJson(stopping)); });
    QObject::connect(&engine, &StationEngine::notice, &engine, [this](const StationNotice& notice) {
        // Unlike the other events, a notice leaves out keys that have no value instead of setting
        // them to null.
        QJsonObject object;
        if (!notice.path.isEmpty()) object["port"] = notice.path;
        if (!notice.text.isEmpty())
            object[notice.kind == NoticeKind::kResultHookSaid ? "line" : "reason"] = notice.text;
        // These figures go out only with a recovery. With 3 failures, no path and no text, the
        // object holds "event", "failures", "ms" and "backlog" and nothing else.
        if (notice.kind == NoticeKind::kDatabaseRecovered) {
            object["failures"] = notice.failures;
            object["ms"] = notice.ms;
            object["backlog"] = qint64(notice.backlog);
        }
        Print(NoticeEvent(notice.kind), object);
    });
    QObject::connect(&engine, &StationEngine::summary, &engine,
                     [this](const ShiftSummary& summary) { Print("summary", SummaryJson(summary)); });
    QObject::connect(&engine, &StationEngine::finished, &engine,
                     [this](const StationEnd& end) { Print("finished", EndJson(end)); });
}

// The object is taken by value so that the event name can be added here and the whole moved on.
// QJsonObject orders its keys itself, so readers should look "event" up by key, not by its place
// in the line.
void StationJsonPrinter::Print(const char* event, QJsonObject object) {
    object["event"] = QString::fromLatin1(event);
    PrintJsonLine(std::move(object), out_);
    out_.flush();  // a factory system follows the station live
}
