/*
 * Reads the filter options of the records command. ReadRecordsFilter goes through station, time
 * bounds and results in turn and stops at the first bad one, so a caller gets a complete filter or
 * nothing. It hands each time to ParseRecordsTime, which tries the forms in a fixed order: day
 * words, a span back, a time of day, then a date with optional time and zone. Each failure leaves
 * its reason in `problem`.
 */
#include "tools/cli/records_options.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <tuple>

#include "job/echo_text.h"
#include "tools/cli/argument_bytes.h"

namespace {

// Completes the refusal sentence in ParseRecordsTime, after the quoted text and "is not". Keep it
// in step with the forms accepted there.
constexpr char kTimeForms[] =
    "a time such as 2026-12-17 08:00 (local time), 2026-12-17T08:00:00Z (UTC), 2026-12-17T08:00+01:00, a "
    "date alone, today, yesterday, 06:00 (today) or -8h, -30m, -2d (that long ago)";

// The zone a time's suffix names: none is the machine's local time.
std::optional<QTimeZone> ZoneOf(const QString& suffix) {
    if (suffix.isEmpty()) return QTimeZone::systemTimeZone();
    if (suffix == QLatin1String("Z")) return QTimeZone::utc();
    // With the sign and colon gone, "+01:00" leaves "0100": 1 hour, 0 minutes, 3600 seconds.
    // "-0530" gives -19800. For "+01" the minutes are an empty text, which toInt reads as 0.
    const QString digits = QString(suffix.mid(1)).remove(u':');
    const int hours = digits.left(2).toInt();
    const int minutes = digits.mid(2).toInt();
    // A suffix such as "+01:75" fits the caller's pattern but names no offset; the caller answers
    // nothing with its general refusal.
    if (hours > 23 || minutes > 59) return std::nullopt;
    const int seconds = (hours * 60 + minutes) * 60;
    return QTimeZone(suffix.startsWith(u'-') ? -seconds : seconds);
}

// A local time of `day` that the clocks did show; nothing for one they skipped.
std::optional<QDateTime> LocalMoment(const QDate& day, const QTime& time, const QString& text,
                                     QString& problem) {
    // Qt may return a skipped time as invalid or moved to a neighbouring one, 02:30 as 03:30 for
    // instance, so both validity and the time itself are compared.
    const QDateTime moment(day, time, QTimeZone::systemTimeZone());
    if (!moment.isValid() || moment.time() != time) {
        problem = QStringLiteral("\"%1\" does not exist in local time (the clocks skipped it)").arg(text);
        return std::nullopt;
    }
    return moment;
}

// "-8h", "-30m", "-2d", "-1h30m": that long before `now`. Nothing for another form.
std::optional<QDateTime> SpanBack(const QString& text, const QDateTime& now) {
    // Six digits at most keep a part far inside qint64: 999999 days are about 8.6e10 seconds.
    static const QRegularExpression kSpan(QStringLiteral("^-((?:\\d{1,6}[dhm])+)$"));
    static const QRegularExpression kPart(QStringLiteral("(\\d+)([dhm])"));
    const QRegularExpressionMatch match = kSpan.match(text);
    if (!match.hasMatch()) return std::nullopt;
    // The parts simply add up, in whatever order they come: "-1h30m" gives 3600 + 1800 = 5400
    // seconds. A day is a flat 86400 seconds, so across a clock change "-1d" lands on another time
    // of day.
    qint64 seconds = 0;
    for (const QRegularExpressionMatch& part : kPart.globalMatch(match.captured(1))) {
        const qint64 count = part.captured(1).toLongLong();
        const QChar unit = part.captured(2).front();
        seconds += count * (unit == u'd' ? 86400 : unit == u'h' ? 3600 : 60);
    }
    return now.addSecs(-seconds);
}

}  // namespace

std::optional<QDateTime> ParseRecordsTime(const QString& text, TimeBound bound, QString& problem,
                                          const QDateTime& now) {
    const QString word = text.trimmed().toLower();
    // Days as a date alone is: from its first moment, or for --until to its end.
    const QDate today = now.toLocalTime().date();
    // On 17 December "yesterday" gives the start of the 16th for --since and the start of the 17th
    // for --until, so the bound takes in the whole day.
    for (const auto& [name, day] : {std::pair{"today", today}, {"yesterday", today.addDays(-1)}}) {
        if (word == QLatin1String(name))
            return (bound == TimeBound::kUntil ? day.addDays(1) : day)
                .startOfDay(QTimeZone::systemTimeZone());
    }
    // A span names an exact moment, so `bound` plays no part here.
    if (const std::optional<QDateTime> back = SpanBack(word, now)) return back;
    static const QRegularExpression kTimeOfDay(QStringLiteral("^\\d{2}:\\d{2}(?::\\d{2})?$"));
    if (kTimeOfDay.match(word).hasMatch()) {
        const QTime time =
            QTime::fromString(word, word.size() == 5 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
        // "25:00" fits the pattern but is no time; it falls through to the date form, which
        // refuses it with the full list of forms.
        if (time.isValid()) return LocalMoment(today, time, word, problem);
    }
    // Captures the date, the optional time and the optional zone. The zone may follow a bare date
    // too, as in "2026-12-17Z".
    static const QRegularExpression kForm(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?:[T "
                       "](\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d{1,3})?)?))?(Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    // Back to the text as typed: the pattern wants a capital T and Z, which `word` has lost.
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = kForm.match(trimmed);
    const QString refused = QStringLiteral("\"%1\" is not %2").arg(trimmed, QLatin1String(kTimeForms));
    if (!match.hasMatch()) {
        problem = refused;
        return std::nullopt;
    }
    const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
    const std::optional<QTimeZone> zone = ZoneOf(match.captured(3));
    // The pattern checks digits only, so a date such as 2026-02-30 gets this far and is refused
    // here.
    if (!date.isValid() || !zone) {
        problem = refused;
        return std::nullopt;
    }
    if (!match.hasCaptured(2)) {
        // A date alone: its first moment where it is read, or for --until the next day's.
        return (bound == TimeBound::kUntil ? date.addDays(1) : date).startOfDay(*zone);
    }
    const QTime time = QTime::fromString(match.captured(2), Qt::ISODateWithMs);
    const QDateTime moment(date, time, *zone);
    // A local time the clocks skipped when they were put forward is no moment at all.
    if (!time.isValid() || !moment.isValid() || moment.time() != time) {
        problem =
            time.isValid()
                ? QStringLiteral("\"%1\" does not exist in local time (the clocks skipped it)").arg(trimmed)
                : refused;
        return std::nullopt;
    }
    return moment;
}

std::optional<RecordFilter> ReadRecordsFilter(const QCommandLineParser& parser, std::string& problem) {
    RecordFilter filter;
    if (parser.isSet("station")) {
        filter.station = parser.value("station").trimmed();
        if (filter.station.isEmpty()) {
            problem = "--station: an empty name";
            return std::nullopt;
        }
    }
    // Each tuple points at the filter member it fills, so both bounds share one path and one
    // wording of errors.
    for (const auto& [name, bound, target] : {std::tuple{"since", TimeBound::kSince, &filter.since},
                                              std::tuple{"until", TimeBound::kUntil, &filter.until}}) {
        if (!parser.isSet(QLatin1String(name))) continue;
        QString why;
        const std::optional<QDateTime> time = ParseRecordsTime(parser.value(QLatin1String(name)), bound, why);
        if (!time) {
            problem = "--" + std::string(name) + ": " + Printable(ArgumentBytes(why), kMessageCharacters);
            return std::nullopt;
        }
        *target = *time;
    }
    // An option not given leaves its time invalid and skips the check. Equal bounds are refused
    // too, yet "today" for both passes, since --until then means the start of tomorrow.
    if (filter.since.isValid() && filter.until.isValid() && filter.until <= filter.since) {
        problem = "--until is not after --since: nothing could match";
        return std::nullopt;
    }
    // The option may be repeated, and each value may be a comma-separated list; the words add up
    // to one set.
    for (const QString& list : parser.values("result")) {
        for (const QString& word : list.split(u',')) {
            const std::optional<RecordResult> result = RecordResultOfWord(word.trimmed().toLower());
            if (!result) {
                std::string allowed;
                for (const RecordResult r : kRecordResults)
                    allowed += std::string(allowed.empty() ? "" : ", ") + RecordResultWord(r);
                problem = "--result " + Quoted(ArgumentBytes(word)) + " is none of " + allowed;
                return std::nullopt;
            }
            // Keeps the first mention of a result and drops repeats.
            if (std::find(filter.results.begin(), filter.results.end(), *result) == filter.results.end())
                filter.results.push_back(*result);
        }
    }
    return filter;
}
