// One exchange session with a module: the serial control, the reply timer, the exchange controller
// and the serial link, made and connected here once. The window, the command-line tool, the
// benchmark and the tests bring what the session shows and keeps (a display, a port panel, a
// settings store, an observer) and act on its signals; none of them wires the parts itself.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "protocol/module_exchange.h"
#include "serial/ms_comm.h"
#include "serial/port_resolver.h"
#include "serial/reply_timer.h"
#include "serial/serial_link.h"
#include "serial/traced_control.h"

// What the session was handling when the serial control threw.
enum class SessionStep { kNotification, kTimeout };

class ModuleSession : public QObject, private FrameSender {
    Q_OBJECT
public:
    // What the caller brings; each outlives the session.
    struct Parts {
        ExchangeDisplay& display;
        PortPanel& panel;
        SettingsStore& store;
        ExchangeObserver* observer = nullptr;  // hears how each exchange ended, and each frame taken
    };

    // The real control, on the device `resolver` names for each COM number.
    ModuleSession(PortResolver resolver, const Parts& parts, QObject* parent = nullptr);
    // A control of the caller's in place of the real one, for what a real port cannot be made to
    // do; its notifications reach the link through HandleNotification().
    ModuleSession(CommControl& control, const Parts& parts, QObject* parent = nullptr);
    ~ModuleSession() override;

    // Every chunk of bytes the port takes or gives is handed to `tracer` as it passes; none without.
    void SetTracer(TracedControl::Tracer tracer) { traced_.SetTracer(std::move(tracer)); }

    // Hands the control's notification to the link, and the link's error to commFailed().
    void HandleNotification();
    // From here on the session stops its reply timer and handles no notification or timeout: a late
    // reply, or a second name of the same device, must not start another exchange.
    void StopHandling();

    CModuleExchange& exchange() { return exchange_; }
    CSerialLink& link() { return link_; }
    // The real control (a session made with a resolver only).
    CMSComm& comm() { return *comm_; }

signals:
    // The control raised a notification; emitted before the link handles it.
    void notified();
    // The control threw while the session handled `step`; the rest of that step was skipped.
    void commFailed(SessionStep step, const std::string& description);
    // The session has handled a notification or a timeout (or failed to: commFailed came first).
    void stepEnded(SessionStep step);

private:
    ModuleSession(std::unique_ptr<CMSComm> comm, CommControl* control, const Parts& parts, QObject* parent);
    // The controller sends through the link.
    void SendFrame(const std::string& frameText) override { link_.Send(frameText); }
    void HandleTimeout();

    std::unique_ptr<CMSComm> comm_;
    TracedControl traced_;
    QtReplyTimer timer_;
    CModuleExchange exchange_;
    CSerialLink link_;
    bool handling_ = true;
};
