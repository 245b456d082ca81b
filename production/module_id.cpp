/*
 * Each change of state goes through Move(), which asks Allowed() whether the step exists. Ask()
 * gets a ticket for the pending answer and Answered() trades it for an ID or for nothing. From
 * there the ID goes out through Take(), Sent() and Recorded(), or back through GiveBack(). The
 * ledger is told as the ID is asked for, sent or given back.
 */
#include "production/module_id.h"

#include <QtGlobal>
#include <utility>

namespace {

using State = ModuleId::State;

// Lists, for each target, the states that may lead to it. Nothing leads out of kSpent, and kSent
// leads only there, so an ID that went out can never be given back.
bool Allowed(State from, State to) {
    switch (to) {
        case State::kAsked:
            return from == State::kNone || from == State::kReturned;
        case State::kReserved:
            return from == State::kAsked;
        case State::kNone:  // an answer that grants nothing
            return from == State::kAsked;
        case State::kReturned:
            return from == State::kAsked || from == State::kReserved;
        case State::kSent:
            return from == State::kReserved;
        case State::kSpent:
            return from == State::kSent;
    }
    return false;
}

}  // namespace

const char* ModuleIdStateName(ModuleId::State state) {
    switch (state) {
        case State::kNone:
            return "none";
        case State::kAsked:
            return "asked";
        case State::kReserved:
            return "reserved";
        case State::kSent:
            return "sent";
        case State::kSpent:
            return "spent";
        case State::kReturned:
            break;
    }
    return "returned";
}

bool ModuleId::Move(State to) {
    if (Allowed(state_, to)) {
        state_ = to;
        return true;
    }
    // The assertion ends debug builds only; in release builds the false return keeps Ask() and
    // Sent() from calling the ledger.
    qCritical("a module's ID cannot go from %s to %s", ModuleIdStateName(state_), ModuleIdStateName(to));
    Q_ASSERT_X(false, "ModuleId", "a move the ID's states do not have");
    return false;
}

void ModuleId::Ask(const QString& port, std::optional<qint64> heldId, bool early, Ledger::IdCallback answer) {
    if (!Move(State::kAsked)) return;
    // An ID asked for late is the module's on arrival; an early one needs Take() first.
    taken_ = !early;
    id_.reset();
    ticket_ = ledger_.AskForId(port, heldId, std::move(answer));
}

void ModuleId::Answered(const IdAnswer& answer) {
    ticket_.reset();
    if (answer.kind == IdAnswer::Kind::kGranted) {
        if (Move(State::kReserved)) id_ = answer.id;
    } else {
        Move(State::kNone);
    }
}

void ModuleId::Take() {
    if (state_ == State::kReserved) taken_ = true;
}

void ModuleId::GiveBack() {
    if (state_ == State::kAsked) {
        // Emptied by the exchange, so a ticket is withdrawn once.
        if (ticket_) ledger_.Withdraw(*std::exchange(ticket_, std::nullopt));
        Move(State::kReturned);
    } else if (state_ == State::kReserved) {
        ledger_.Release(*id_);
        id_.reset();
        Move(State::kReturned);
    }
}

void ModuleId::Sent() {
    if (state_ != State::kReserved || !taken_) return;  // no ID of the lease went out in this frame
    if (Move(State::kSent)) ledger_.MarkSent(*id_);
}

void ModuleId::Recorded() {
    if (state_ == State::kSent) Move(State::kSpent);
}
