/*
 * A notification reaches the exchange controller through the link, a timeout reaches it directly,
 * and the frames it sends go back out through the link. Both handlers turn a CommError into a
 * signal, so it does not unwind into the event loop, and both do nothing once handling has
 * stopped.
 */
#include "serial/module_session.h"

#include <utility>

#include "serial/comm_error.h"

ModuleSession::ModuleSession(PortResolver resolver, const Parts& parts, QObject* parent)
    : ModuleSession(std::make_unique<CMSComm>(std::move(resolver)), nullptr, parts, parent) {
    connect(comm_.get(), &CMSComm::OnComm, this, &ModuleSession::HandleNotification);
}

ModuleSession::ModuleSession(CommControl& control, const Parts& parts, QObject* parent)
    : ModuleSession(nullptr, &control, parts, parent) {}

// Members are built in the header's order: comm_ must exist before traced_ refers to it, and
// exchange_ must not send from its constructor, as link_ comes after it.
ModuleSession::ModuleSession(std::unique_ptr<CMSComm> comm, CommControl* control, const Parts& parts,
                             QObject* parent)
    : QObject(parent),
      comm_(std::move(comm)),
      traced_(control ? *control : *comm_, nullptr),
      exchange_(parts.display, *this, timer_, parts.store, parts.observer),
      link_(traced_, parts.panel, exchange_) {
    connect(&timer_, &QtReplyTimer::timeout, this, &ModuleSession::HandleTimeout);
}

ModuleSession::~ModuleSession() {
    // The control goes last: nothing it raises while closing may reach the link any more.
    if (comm_) comm_->disconnect(this);
    timer_.disconnect(this);
}

// Nothing sets the flag back, so a stopped session stays stopped.
void ModuleSession::StopHandling() {
    handling_ = false;
    timer_.Stop();
}

void ModuleSession::HandleNotification() {
    if (!handling_) return;
    emit notified();
    try {
        link_.OnNotification();
    } catch (const CommError& error) {
        emit commFailed(SessionStep::kNotification, error.description());
    }
    emit stepEnded(SessionStep::kNotification);
}

void ModuleSession::HandleTimeout() {
    if (!handling_) return;
    try {
        exchange_.OnTimeout();
    } catch (const CommError& error) {
        emit commFailed(SessionStep::kTimeout, error.description());
    }
    emit stepEnded(SessionStep::kTimeout);
}
