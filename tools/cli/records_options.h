// The options of `qv880 records` that choose what it prints: --station, --since, --until and
// --result, read into a RecordFilter.
#pragma once

#include <QCommandLineParser>
#include <QDateTime>
#include <QString>
#include <optional>
#include <string>

#include "station/record_filter.h"

// Which end of a span a time given as a date alone stands for: --since a date is from the start
// of that day, --until a date up to its end (the start of the next day).
enum class TimeBound { kSince, kUntil };

// A time as an operator types it: "2026-12-17 08:00" or "2026-12-17T08:00" (seconds and
// milliseconds may follow) in the machine's local time, a date alone, or either with "Z" for UTC
// or an offset such as "+01:00"; "today" and "yesterday", days as a date is; a time of day alone
// ("06:00"), today at that local time; or a span back from `now`: "-8h", "-30m", "-2d", "-1h30m".
// Nothing, with the reason, for anything else.
std::optional<QDateTime> ParseRecordsTime(const QString& text, TimeBound bound, QString& problem,
                                          const QDateTime& now = QDateTime::currentDateTime());

// The filter the options give; nothing, with the reason, on a usage error.
std::optional<RecordFilter> ReadRecordsFilter(const QCommandLineParser& parser, std::string& problem);
