/*
 * Turns a record filter into the named values that the shared WHERE clause expects, with NULL
 * standing for a condition left open.
 */
#include "station/record_filter.h"

namespace {

QVariant NullIfEmpty(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

QVariant TimeOrNull(const QDateTime& time) {
    return time.isValid() ? QVariant(StoredTime(time)) : QVariant();
}

}  // namespace

QString StoredTime(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

StationDatabase::Bindings FilterBindings(const RecordFilter& filter) {
    StationDatabase::Bindings bindings = {
        {":station", NullIfEmpty(filter.station)},
        {":since", TimeOrNull(filter.since)},
        {":until", TimeOrNull(filter.until)},
    };
    static const char* const kPlaces[] = {":r0", ":r1", ":r2", ":r3", ":r4", ":r5"};
    static_assert(std::size(kPlaces) == kRecordResultCount);
    // Places past the last chosen result repeat it: pass and skipped give :r0 pass and :r1 to :r5
    // skipped. With no results the word stays a null QVariant, and the NULL test on :r0 then lets
    // every row through.
    for (std::size_t i = 0; i < kRecordResultCount; ++i) {
        QVariant word;
        if (!filter.results.empty()) {
            const RecordResult result = filter.results[std::min(i, filter.results.size() - 1)];
            word = QString::fromLatin1(RecordResultWord(result));
        }
        bindings.emplace_back(kPlaces[i], word);
    }
    return bindings;
}
