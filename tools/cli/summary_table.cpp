/*
 * Formats the stations' summaries and their total, as an aligned text table or as one JSON object.
 * The figures arrive ready in RecordSummary; a value that is unknown becomes "-" in the table and
 * null in the JSON. The table is built as rows of text first, since a column's width is known only
 * after its last cell, and printed in a second pass. Its column order is written down in three
 * places that have to change together: the header, TableRow and the alignment rule in
 * PrintSummaryTable.
 */
#include "tools/cli/summary_table.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <string>

#include "job/echo_text.h"

namespace {

std::string Number(std::optional<qint64> value) { return value ? std::to_string(*value) : "-"; }

std::string Rate(std::optional<double> value) {
    return value ? QString::number(*value, 'f', 1).toStdString() : "-";
}

// To the second: the table is read, not parsed. "2026-12-17 09:02:11+01:00", or "...Z" in UTC.
std::string TableTime(const QDateTime& time, TimesShown times) {
    if (!time.isValid()) return "-";
    const QString shown = ShownTime(time, times);  // ISO 8601 with milliseconds and the zone
    // In "2026-12-17T09:02:11.345+01:00" the date is characters 0 to 9, the time 11 to 18 and the
    // zone 23 onwards; the "T" and the milliseconds at 19 to 22 drop out.
    return (shown.left(10) + u' ' + shown.mid(11, 8) + shown.mid(23)).toStdString();
}

std::string IdsLeft(const RecordSummary& summary) {
    // The cell needs both the count and the range it is out of, so one alone still gives "-".
    if (!summary.idsLeft || !summary.range) return "-";
    return std::to_string(*summary.idsLeft) + " of " + summary.range->Text().toStdString();
}

// Characters a terminal shows one column wide each; a station's name may hold any UTF-8.
std::size_t Columns(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "Köln" is five
    // bytes and four columns.
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A default QJsonValue is null, so the key stays in the object even when its value is unknown.
QJsonValue OrNull(std::optional<qint64> value) { return value ? QJsonValue(*value) : QJsonValue(); }

QJsonValue TimeOrNull(const QDateTime& time, TimesShown times) {
    return time.isValid() ? QJsonValue(ShownTime(time, times)) : QJsonValue();
}

// Two decimals are plenty for a rate, and read the same wherever the JSON is shown.
QJsonValue RateOrNull(std::optional<double> rate) {
    // 41.666 goes through 4166.6 and 4167 to 41.67.
    return rate ? QJsonValue(std::round(*rate * 100) / 100) : QJsonValue();
}

// The cells must come in the header's order. `idsLeft` is passed in as text because the total has
// none to work out.
std::vector<std::string> TableRow(const RecordSummary& s, const std::string& name, const std::string& idsLeft,
                                  TimesShown times) {
    std::vector<std::string> row = {name};
    for (const qint64 count : s.results) row.push_back(std::to_string(count));
    for (const std::string& cell :
         {TableTime(s.first, times), TableTime(s.last, times), Rate(s.modulesPerHour), Number(s.medianMs),
          std::to_string(s.idsUsed), idsLeft})
        row.push_back(cell);
    return row;
}

QJsonObject SummaryObject(const RecordSummary& s, TimesShown times) {
    QJsonObject results;
    // results[i] is the count for kRecordResults[i]; the table relies on the same order.
    for (std::size_t i = 0; i < kRecordResultCount; ++i)
        results[QLatin1String(RecordResultWord(kRecordResults[i]))] = s.results[i];
    // Holds just the keys that stations and the total share; SummaryJson adds a station's own.
    return QJsonObject{
        {"results", results},
        {"modules", s.modules},
        {"first_at", TimeOrNull(s.first, times)},
        {"last_at", TimeOrNull(s.last, times)},
        {"modules_per_hour", RateOrNull(s.modulesPerHour)},
        {"median_ms", OrNull(s.medianMs)},
        {"ids_used", s.idsUsed},
    };
}

}  // namespace

void PrintSummaryTable(const std::vector<RecordSummary>& summaries, const RecordSummary& total,
                       TimesShown times, std::ostream& out) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header = {"station"};
    for (const RecordResult result : kRecordResults) header.push_back(RecordResultWord(result));
    for (const char* title : {"first", "last", "an hour", "median ms", "IDs used", "IDs left"})
        header.push_back(title);
    rows.push_back(header);
    // Names go through Printable() before the widths are measured, so the padding fits what is
    // really printed.
    for (const RecordSummary& s : summaries)
        rows.push_back(TableRow(s, Printable(s.station.toStdString(), kEchoCharacters), IdsLeft(s), times));
    // The stations' ranges may differ or overlap: the total has no IDs left of its own.
    rows.push_back(TableRow(total, "total", "-", times));
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& row : rows) {
        // The header is a row like the others, so its titles widen columns too. No row may have
        // more cells than the header, which sets the size of `widths`.
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Columns(row[i]));
    }
    // The station's name and the times read left to right, the counts line up on their last digit.
    const auto leftAligned = [&header](std::size_t i) {
        // Column 0 is the name and the counts follow, so "first" and "last" come right after them:
        // with three results, columns 4 and 5.
        return i == 0 || i == kRecordResultCount + 1 || i == kRecordResultCount + 2 || i + 1 == header.size();
    };
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Never negative, as widths[i] is the largest Columns() of its column. Padding by
            // bytes would shift a row whose name has letters outside ASCII.
            const std::string padding(widths[i] - Columns(row[i]), ' ');
            line += (i ? "  " : "") + (leftAligned(i) ? row[i] + padding : padding + row[i]);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
}

QJsonObject SummaryJson(const std::vector<RecordSummary>& summaries, const RecordSummary& total,
                        TimesShown times) {
    QJsonArray stations;
    for (const RecordSummary& s : summaries) {
        QJsonObject object = SummaryObject(s, times);
        object["station"] = s.station;
        object["id_range"] = s.range ? QJsonValue(s.range->Text()) : QJsonValue();
        object["ids_left"] = OrNull(s.idsLeft);
        stations.append(object);
    }
    return QJsonObject{{"stations", stations}, {"total", SummaryObject(total, times)}};
}
