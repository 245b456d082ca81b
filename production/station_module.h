// One module at a production station: the command line's write job with an ID from the station's
// lease (its states and moves in module_id.h), and the record. A module that reads back the profile
// with an ID recorded as passed is skipped and takes none: the ID asked for early goes back, as does
// the one of a module that never answered.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "job/module_job.h"
#include "production/ledger.h"
#include "production/module_id.h"
#include "production/station_events.h"

class StationModule : public QObject, private WritePlan {
    Q_OBJECT
public:
    // `device`: what `path` stands for, symlinks resolved, to find the adapter's serial number while
    // it is plugged in.
    StationModule(Ledger& ledger, const QString& path, const QString& device, PortTarget target,
                  SettingsChoice profile, QObject* parent = nullptr);

    // done() follows once the record is committed (or could not be).
    void Start();
    // Ends the module's exchange at once (a second Ctrl-C): no record; done() follows.
    void Abort();

    const QString& path() const { return path_; }
    // Whether the module has taken an ID, or will take none; until then it may take one.
    bool idDecided() const { return idDecided_; }
    // Whether it holds, or is about to be given, an ID that may still go back to the pool: no frame
    // has carried it yet.
    bool holdsUnsentId() const { return id_.unsent(); }
    const QString& serialNumber() const { return serialNumber_; }
    // Valid once done.
    const ModuleEnd& end() const { return end_; }
    bool rangeUsedUp() const { return rangeUsedUp_; }
    bool leaseUsedUp() const { return leaseUsedUp_; }
    bool aborted() const { return aborted_; }
    // The record as committed; nothing when none was.
    const std::optional<StationRecord>& committed() const { return committed_; }

signals:
    void stepChanged(ModuleStep step);
    void done();

private:
    // WritePlan
    void LocalIdWanted(const RFReadBack& current, const RFSettings& toWrite) override;
    void WriteFrameSent() override;

    void OnEarlyAnswer(const IdAnswer& answer);
    // Takes the early answer when it gave an ID, or asks (again) for one.
    void TakeEarlyIdOrAsk();
    // Gives back what was asked for early and not taken.
    void DropEarlyId();
    void AskForId(std::optional<qint64> heldId);
    void OnIdAnswer(const IdAnswer& answer);
    // Writes with the ID granted, or ends without writing for any other answer.
    void Decide(const IdAnswer& answer);
    void OnJobDone();
    void Conclude(const ModuleReport& report);
    void OnCommitted(const ModuleReport& report, const CommitAnswer& answer);
    // Ends the module with `verdict`; a database failure, if any, is in end_ already.
    void Finish(ModuleVerdict verdict);
    StationRecord RecordOf(const ModuleReport& report, RecordResult result) const;
    // The ID a frame carried to the module, if one went out.
    std::optional<qint64> SentId() const {
        return id_.state() == ModuleId::State::kSent || id_.state() == ModuleId::State::kSpent ? id_.id()
                                                                                              : std::nullopt;
    }
    std::optional<qint64> Id() const { return skipped_ ? currentId_ : SentId(); }

    Ledger& ledger_;
    QString path_;
    QString serialNumber_;
    ModuleJob job_;

    ModuleId id_;                          // out of the lease
    std::optional<IdAnswer> earlyAnswer_;  // the early ask's answer, until the read says what to do with it
    bool idWanted_ = false;                // the read is done and waits for the early answer
    std::optional<qint64> currentId_;      // a skipped module's own ID, not out of the lease
    bool idDecided_ = false;
    bool skipped_ = false;
    bool rangeUsedUp_ = false;
    bool leaseUsedUp_ = false;
    bool aborted_ = false;
    bool finished_ = false;
    std::optional<StationRecord> pendingRecord_;
    std::optional<StationRecord> committed_;
    ModuleEnd end_;
};
