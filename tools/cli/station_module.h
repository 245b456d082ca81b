// One module at a production station: the command line's write job with an ID from the station's
// range, the ID's book-keeping around the moment the write frame goes out, and the record.
//
// The ID rules, in the order things happen:
//   - the ID is taken (committed as reserved) only once the module's current set has been read,
//     and before the frame that carries it is built;
//   - once the port has taken that frame, the ID is spent, whatever happens next;
//   - if the frame never went out (the port failed first, or the write was refused), the ID goes
//     back to the pool;
//   - a module that reads back the profile with an ID recorded as passed is skipped, and takes none.
#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <ostream>
#include <string>

#include "production/ledger.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/module_job.h"

class StationModule : public QObject, private WritePlan {
    Q_OBJECT
public:
    enum class Verdict {
        kPass,
        kFail,
        kSkip,
        kUntouched,  // nothing was written and nothing recorded: no ID left
    };

    // `device`: what `path` stands for, symlinks resolved, to find the adapter's serial number while
    // it is plugged in.
    StationModule(Ledger& ledger, const QString& path, const QString& device, PortTarget target,
                  SettingsChoice profile, QObject* parent = nullptr);

    // done() follows once the record is committed (or could not be).
    void Start();
    // Ends the module's exchange at once (a second Ctrl-C): no line, no record; done() follows.
    void Abort();

    const QString& path() const { return path_; }
    // Whether the module has taken an ID, or will take none; until then it may take one.
    bool idDecided() const { return idDecided_; }
    // Valid once done.
    Verdict verdict() const { return verdict_; }
    int status() const { return status_; }
    // The PASS, FAIL or SKIP line; empty when untouched.
    const std::string& line() const { return line_; }
    bool rangeUsedUp() const { return rangeUsedUp_; }
    // What the database said when it failed for this module; empty while it works.
    const std::string& databaseFailure() const { return databaseFailure_; }
    bool aborted() const { return aborted_; }
    // The record as committed; nothing when none was.
    const std::optional<StationRecord>& committed() const { return committed_; }

signals:
    void done();

private:
    // WritePlan
    void LocalIdWanted(const RFReadBack& current, const RFSettings& toWrite) override;
    void WriteFrameSent() override;

    void OnIdAnswer(const IdAnswer& answer);
    void OnJobDone();
    void Conclude(const ModuleReport& report);
    void OnCommitted(const ModuleReport& report, const CommitAnswer& answer);
    void Finish();
    StationRecord RecordOf(const ModuleReport& report, RecordResult result) const;
    std::string FailureReason(const ModuleReport& report) const;
    std::string IdText() const;
    std::string Where() const;

    Ledger& ledger_;
    QString path_;
    QString serialNumber_;
    std::ostream discard_{nullptr};  // the job's messages are in its report; the line says them
    ModuleJob job_;

    std::optional<Ledger::Ticket> ask_;  // the ID asked for and not yet answered
    std::optional<qint64> id_;           // allocated for this module
    std::optional<qint64> currentId_;    // a skipped module's own ID
    bool idDecided_ = false;
    bool skipped_ = false;
    bool rangeUsedUp_ = false;
    std::string databaseFailure_;
    bool aborted_ = false;
    bool finished_ = false;
    std::optional<StationRecord> pendingRecord_;
    std::optional<StationRecord> committed_;

    Verdict verdict_ = Verdict::kUntouched;
    int status_ = kExitVerified;
    std::string line_;
};
