// One module's read or write on the shared event loop: the exchange controller driven through
// the serial link, with a display that turns what the controller shows into a report.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "job/job_message.h"
#include "job/job_result.h"
#include "job/module_fields.h"
#include "job/port_target.h"
#include "protocol/headless_display.h"
#include "protocol/module_exchange.h"
#include "serial/headless_panel.h"
#include "serial/module_session.h"
#include "settings/settings_file.h"

enum class JobKind { kRead, kWrite };

// What a job is asked to do.
struct JobRequest {
    JobKind kind = JobKind::kRead;
    SettingsChoice choice;  // write: what to change; what the module holds stays for the rest
    bool trace = false;     // every byte sent and received comes through traced()
};

struct ModuleReport {
    std::string port;
    JobKind kind = JobKind::kRead;
    std::optional<RFSettings> written;  // the set the write frame carried
    bool acknowledged = false;          // the module answered the write frame with "OK"
    std::optional<SaveResult> saved;    // with --save: what became of the acknowledged set
    std::optional<RFReadBack> readBack;
    bool writeSent = false;         // the port took the write frame: the module may hold `written`
    std::vector<uint8_t> received;  // the bytes of a reply that failed (malformed or incomplete)
    std::vector<Field> differing;   // written and read back disagree
    JobResult result = JobResult::kVerified;
    std::vector<JobMessage> messages;  // errors and notes, in the order told()
    double elapsedMs = 0;              // from opening the port to the result
};

// What a production station adds to a write: the local ID, chosen once the module's current set
// is known, and the moment the port took the write frame. A job with a plan always reads first.
class WritePlan {
public:
    virtual ~WritePlan() = default;
    // `toWrite` is the profile completed from `current`. The plan answers, now or later, with
    // ModuleJob::WriteWithLocalId() or EndWithoutWriting(). Meanwhile nothing is outstanding on
    // the line and no reply timer runs, so the wait costs the module nothing; a port that closes
    // meanwhile still ends the job.
    virtual void LocalIdWanted(const RFReadBack& current, const RFSettings& toWrite) = 0;
    // The port has taken the write frame; from here on the module may hold its ID.
    virtual void WriteFrameSent() = 0;
};

// Where a job is, for whoever shows it.
class ModuleJob : public QObject, private HeadlessDisplay, private HeadlessPanel, private ExchangeObserver {
    Q_OBJECT
public:
    // `saveTo` receives the acknowledged set (the settings file, when asked to keep it); may be null.
    ModuleJob(PortTarget target, JobRequest request, CSettingsFile* saveTo, QObject* parent = nullptr);

    // Opens the port and sends the first request; done() follows, perhaps before this returns.
    void Start();
    // Ends a job that is not done (Ctrl-C): the reply timer stops, the port closes, which releases
    // its lock file, and the report says so. Prints nothing and emits no done().
    void Abort();
    // Before Start(); `plan` outlives the job.
    void SetPlan(WritePlan* plan) { plan_ = plan; }
    // The plan's answer to LocalIdWanted(): write the profile with `localId`, or end the job as
    // verified with the current set as the read-back. Ignored unless the job is waiting for it.
    void WriteWithLocalId(uint32_t localId);
    void EndWithoutWriting();
    bool isDone() const { return phase_ == Phase::kDone; }
    const ModuleReport& report() const { return report_; }

signals:
    void stepChanged(JobStep step);
    // A message as it happens (it is in the report too); the front end words and filters it.
    void told(const JobMessage& message);
    // With JobRequest::trace: bytes the port took or gave, `ms` after the port opened.
    void traced(double ms, bool sent, const std::vector<uint8_t>& bytes);
    void done();

private:
    enum class Phase {
        kIdle,
        kReadingCurrent,
        kAwaitingLocalId,
        kAwaitingAcknowledgement,
        kReadingBack,
        kSettling,
        kDone
    };

    void OnPortFailed(const std::string& description);
    void OnStepEnded(SessionStep step);
    void BeginWrite();
    // Acts on the ends the exchange reported during the last step, in order, once that step is over.
    void HandleEnds();
    void AfterRead(const RFReadBack& readBack);
    // With a plan: a read whose reply was malformed is made once more, after the line has settled.
    // True when that read is on its way.
    bool ReadAgainAfterMalformedReply(const ExchangeOutcome& end);
    void ReadAgain();
    static std::string NoReplyMessage(const ExchangeOutcome& end);
    void Finish(JobResult result, const JobMessage& message = {});
    // A message in the report, and told().
    void Tell(const JobMessage& message);
    double ElapsedMs() const;
    // Runs a step of the link or the exchange; a port error ends the job with kPortError.
    template <typename Step>
    bool EndingJobOnPortError(Step step);

    // HeadlessDisplay: the settings are the request's, and the exchange's boxes become messages.
    RFSettings CurrentSettings() const override { return request_.choice.settings(); }
    void ShowMessage(const std::string& text, const std::string& caption) override;

    // HeadlessPanel: the link's warning becomes a message.
    void ShowWarning(const std::string& text) override { Tell({message_code::kPortError, text}); }

    // ExchangeObserver
    void ExchangeEnded(const ExchangeOutcome& outcome) override { ends_.push_back(outcome); }
    void FrameTaken(ExchangeRequest request) override;

    PortTarget target_;
    JobRequest request_;
    CSettingsFile* saveTo_;
    WritePlan* plan_ = nullptr;

    DiscardingStore noStore_;
    ModuleSession session_;

    Phase phase_ = Phase::kIdle;
    ModuleReport report_;
    QElapsedTimer clock_;
    std::vector<ExchangeOutcome> ends_;  // reported during the current step
    bool readAgain_ = false;             // a read has been made once more
    Phase settledPhase_ = Phase::kIdle;  // the read that goes on once the line has settled
    std::size_t readMessagesFrom_ = 0;   // the messages of the read in progress start here
    std::optional<RFReadBack> current_;  // while awaiting the local ID: the module's set as read
};
