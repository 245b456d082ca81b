#include "tools/cli/summary_table.h"

#include <QJsonArray>
#include <algorithm>
#include <string>

#include "job/echo_text.h"

namespace {

std::string Number(std::optional<qint64> value) { return value ? std::to_string(*value) : "-"; }

std::string Rate(std::optional<double> value) {
    return value ? QString::number(*value, 'f', 1).toStdString() : "-";
}

// To the second: the table is read, not parsed.
std::string TableTime(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + "Z"
                          : "-";
}

std::string IdsLeft(const RecordSummary& summary) {
    if (!summary.idsLeft || !summary.range) return "-";
    return std::to_string(*summary.idsLeft) + " of " + summary.range->Text().toStdString();
}

// Characters a terminal shows one column wide each; a station's name may hold any UTF-8.
std::size_t Columns(const std::string& text) {
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

QJsonValue OrNull(std::optional<qint64> value) { return value ? QJsonValue(*value) : QJsonValue(); }

QJsonValue TimeOrNull(const QDateTime& time) {
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

}  // namespace

void PrintSummaryTable(const std::vector<RecordSummary>& summaries, std::ostream& out) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header = {"station"};
    for (const RecordResult result : kRecordResults) header.push_back(RecordResultWord(result));
    for (const char* title : {"first", "last", "an hour", "median ms", "IDs used", "IDs left"})
        header.push_back(title);
    rows.push_back(header);
    for (const RecordSummary& s : summaries) {
        std::vector<std::string> row = {Printable(s.station.toStdString(), kEchoCharacters)};
        for (const qint64 count : s.results) row.push_back(std::to_string(count));
        for (const std::string& cell : {TableTime(s.first), TableTime(s.last), Rate(s.modulesPerHour),
                                        Number(s.medianMs), std::to_string(s.idsUsed), IdsLeft(s)})
            row.push_back(cell);
        rows.push_back(row);
    }
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Columns(row[i]));
    }
    // The station's name and the times read left to right, the counts line up on their last digit.
    const auto leftAligned = [&header](std::size_t i) {
        return i == 0 || i == kRecordResultCount + 1 || i == kRecordResultCount + 2 || i + 1 == header.size();
    };
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string padding(widths[i] - Columns(row[i]), ' ');
            line += (i ? "  " : "") + (leftAligned(i) ? row[i] + padding : padding + row[i]);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
}

QJsonObject SummaryJson(const std::vector<RecordSummary>& summaries) {
    QJsonArray stations;
    for (const RecordSummary& s : summaries) {
        QJsonObject results;
        for (std::size_t i = 0; i < kRecordResultCount; ++i)
            results[QLatin1String(RecordResultWord(kRecordResults[i]))] = s.results[i];
        stations.append(QJsonObject{
            {"station", s.station},
            {"results", results},
            {"modules", s.modules},
            {"first_at", TimeOrNull(s.first)},
            {"last_at", TimeOrNull(s.last)},
            {"modules_per_hour", s.modulesPerHour ? QJsonValue(*s.modulesPerHour) : QJsonValue()},
            {"median_ms", OrNull(s.medianMs)},
            {"ids_used", s.idsUsed},
            {"id_range", s.range ? QJsonValue(s.range->Text()) : QJsonValue()},
            {"ids_left", OrNull(s.idsLeft)},
        });
    }
    return QJsonObject{{"stations", stations}};
}
