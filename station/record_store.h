// The record of every handled module: one row each, never changed once committed.
//
// Every function throws StationError when the database fails.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <iterator>
#include <optional>
#include <vector>

#include "station/station_database.h"

enum class RecordResult { kPass, kDiffers, kNoReply, kBadResponse, kPortError, kSkipped };

// Every result, in the order above.
inline constexpr RecordResult kRecordResults[] = {RecordResult::kPass,      RecordResult::kDiffers,
                                                  RecordResult::kNoReply,   RecordResult::kBadResponse,
                                                  RecordResult::kPortError, RecordResult::kSkipped};
inline constexpr std::size_t kRecordResultCount = std::size(kRecordResults);

// "pass", "differs", "no-reply", "bad-response", "port-error", "skipped": as stored and exported.
const char* RecordResultWord(RecordResult result);
// The result a word names, or nothing.
std::optional<RecordResult> RecordResultOfWord(const QString& word);

struct StationRecord {
    // The run that made it and its number in that run: the key under which it is stored once,
    // however often it is forwarded. Empty for a record stored directly.
    QString runId;
    qint64 seq = 0;
    QDateTime finishedAt;  // the module's end; invalid: the moment it is stored
    QDateTime recordedAt;  // when its station's journal committed it; invalid: the moment it is stored
    QString port;
    QString serialNumber;  // the USB adapter's; empty when unknown (stored as NULL)
    // The ID the module was given, or for a skip the ID it already had; none when it got none
    // (its ID went back to the pool).
    std::optional<qint64> localId;
    RecordResult result = RecordResult::kPass;
    QStringList differing;  // names of the fields that read back differently
    QString written;        // JSON text, as the command line prints it; empty when nothing was
    QString readBack;       // JSON text; empty when nothing was read back
    qint64 ms = 0;
    // Why it failed, as the command line tells it: the first message's code ("bad_checksum") and
    // text, and the bytes of a reply that was bad; empty when it did not fail or nothing came.
    QString messageCode;
    QString messageText;
    QByteArray received;
};

// Bytes as records keep them: lowercase hex, a blank between bytes ("4f 4b 00").
QString ReceivedText(const QByteArray& bytes);

class RecordStore {
public:
    explicit RecordStore(StationDatabase& db) : db_(db) {}

    // Stores the record in a transaction of its own (see Insert()).
    void Commit(const StationRecord& record);
    // Stores the record within the caller's transaction, stamped with this station's name and the
    // moment it reached this database. A record whose run and number are stored already is not
    // stored again. An ID other than a skip's is spent with the result as its reason: the run's
    // lease of it ends there, and an ID with no row at all (returned by a line lead, say) gets one,
    // so that the range never hands out again an ID a module holds.
    void Insert(const StationRecord& record);

    // Whether a module that read back `id` was recorded as passed: a re-plugged module needs
    // nothing more.
    bool IsPassed(qint64 id);
    // The IDs of `first`..`last` recorded as passed in records numbered above `after`, and the
    // highest record number seen (`after` when none is new): a station keeps the set, so that
    // telling a re-plugged module needs no round trip.
    std::vector<qint64> PassedIds(qint64 first, qint64 last, qint64& after);

private:
    StationDatabase& db_;
};
