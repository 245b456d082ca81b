// One module's read or write on the shared event loop: the exchange controller driven through
// the serial link, with a display that turns what the controller shows into a report.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/module_exchange.h"
#include "serial/ms_comm.h"
#include "serial/reply_timer.h"
#include "serial/serial_link.h"
#include "settings/settings_file.h"
#include "tools/cli/cli_message.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/module_fields.h"
#include "tools/cli/port_target.h"
#include "tools/cli/traced_control.h"

struct ModuleReport {
    std::string port;
    Command command = Command::kRead;
    std::optional<RFSettings> written;  // the set the write frame carried
    bool acknowledged = false;          // the module answered the write frame with "OK"
    std::optional<SaveResult> saved;    // with --save: what became of the acknowledged set
    std::optional<RFReadBack> readBack;
    bool writeSent = false;        // the port took the write frame: the module may hold `written`
    std::vector<Field> differing;  // written and read back disagree
    int status = kExitVerified;
    std::vector<CliMessage> messages;  // errors and notes, as standard error had them without the port
    double elapsedMs = 0;              // from opening the port to the result
};

// What a production station adds to a write: the local ID, chosen once the module's current set
// is known, and the moment the port took the write frame. A job with a plan always reads first.
class WritePlan {
public:
    virtual ~WritePlan() = default;
    // `toWrite` is the profile completed from `current`. Returns the local ID to write instead of
    // the profile's, or nothing to end the job there, without writing, with status 0 and `current`
    // as the read-back.
    virtual std::optional<uint32_t> LocalIdFor(const RFReadBack& current, const RFSettings& toWrite) = 0;
    // The port has taken the write frame; from here on the module may hold its ID.
    virtual void WriteFrameSent() = 0;
};

class ModuleJob : public QObject, private ExchangeDisplay, private PortPanel, private ExchangeObserver {
    Q_OBJECT
public:
    // The command, the parameters and how much to say come from `options`. `saveTo` receives the
    // acknowledged set (the settings file with --save); may be null.
    ModuleJob(PortTarget target, const CliOptions& options, CSettingsFile* saveTo, std::ostream& errors,
              QObject* parent = nullptr);

    // Opens the port and sends the first request; done() follows, perhaps before this returns.
    void Start();
    // Ends a job that is not done (Ctrl-C): the reply timer stops, the port closes, which releases
    // its lock file, and the report says so. Prints nothing and emits no done().
    void Abort();
    // Before Start(); `plan` outlives the job.
    void SetPlan(WritePlan* plan) { plan_ = plan; }
    bool isDone() const { return phase_ == Phase::kDone; }
    const ModuleReport& report() const { return report_; }

signals:
    void done();

private:
    enum class Phase { kIdle, kReadingCurrent, kAwaitingAcknowledgement, kReadingBack, kDone };

    // Without --save the acknowledged set is kept nowhere.
    class NoStore : public SettingsStore {
    public:
        SaveResult Save(const RFSettings&) override { return SaveResult::Kept(); }
    };

    // The controller sends through the link, which is made after it and needs it.
    class LinkSender : public FrameSender {
    public:
        void SendFrame(const std::string& frameText) override {
            job->link_.Send(frameText);
            job->FrameTaken();
        }
        ModuleJob* job = nullptr;
    };

    void OnComm();
    // The port took the frame just sent.
    void FrameTaken();
    void OnReplyTimeout();
    void BeginWrite();
    // Acts on the ends the exchange reported during the last step, in order, once that step is over.
    void HandleEnds();
    void AfterRead(const RFReadBack& readBack);
    static std::string NoReplyMessage(const ExchangeOutcome& end);
    void Finish(int status, const CliMessage& message = {});
    // A message on standard error and in the report; a note is left out of standard error with --quiet.
    void Tell(const CliMessage& message);
    void Trace(TracedControl::Direction direction, const std::vector<uint8_t>& bytes);
    double ElapsedMs() const;
    // Runs a step of the link or the exchange; a port error ends the job.
    template <typename Step>
    bool Guarded(Step step);

    // ExchangeDisplay
    bool ExchangeFromWindow() override { return true; }
    RFSettings CurrentSettings() const override { return choice_.settings(); }
    void Refresh() override {}
    void SetStatusText(const std::string&) override {}
    void SetResultIcon(int) override {}
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ShowReadBack(const RFReadBack&) override {}
    void ResetReadBack() override {}

    // ExchangeObserver
    void ExchangeEnded(const ExchangeOutcome& outcome) override { ends_.push_back(outcome); }

    // PortPanel
    int SelectedPortEntry() const override { return target_.comNumber - 1; }
    int SelectedBaudEntry() const override;
    void SetPortIndicator(int) override {}
    void SetPortButtonText(const std::string&) override {}
    void ShowWarning(const std::string& text) override { Tell({message_code::kPortError, text}); }

    PortTarget target_;
    Command command_;
    SettingsChoice choice_;
    bool quiet_;
    std::ostream& errors_;
    CSettingsFile* saveTo_;
    WritePlan* plan_ = nullptr;

    CMSComm comm_;
    TracedControl traced_;
    QtReplyTimer timer_;
    NoStore noStore_;
    LinkSender sender_;
    CModuleExchange exchange_;
    CSerialLink link_;

    Phase phase_ = Phase::kIdle;
    ModuleReport report_;
    QElapsedTimer clock_;
    std::vector<ExchangeOutcome> ends_;  // reported during the current step
};
