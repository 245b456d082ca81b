// A station module's ID out of the lease, as one state with its moves checked in one place.
//
//   none ──ask──> asked ──granted──> reserved ──sent──> sent ──recorded──> spent
//                   │                   │
//                   └──withdrawn──┐     └──given back──> returned
//                                 v
//                              returned
//
// - An ID is asked for as the port opens (early), so that the journal's flush runs while the
//   module's current set is read. Granted then, it is reserved but not yet the module's (spare):
//   the read decides whether the module takes it.
// - It is the module's once taken, always before the frame that carries it is built.
// - Once the port has taken that frame, it is sent: spent whatever happens next, never returned.
// - Reserved and never sent (the port failed first, the write was refused, the module holds the
//   profile already), it is given back to the lease.
// An answer that grants nothing (a skip, the range or lease used up, the journal failing) leaves
// the state at none: the module asks again or ends without an ID. A move the diagram does not
// have is a fault of this program: checked, and refused, never taken.
#pragma once

#include <QString>
#include <optional>

#include "production/ledger.h"

class ModuleId {
public:
    enum class State { kNone, kAsked, kReserved, kSent, kSpent, kReturned };

    explicit ModuleId(Ledger& ledger) : ledger_(ledger) {}

    State state() const { return state_; }
    // The ID reserved, sent or spent.
    std::optional<qint64> id() const { return id_; }
    // Asked for early, or granted early and not yet taken: the read has not decided.
    bool spare() const { return (state_ == State::kAsked || state_ == State::kReserved) && !taken_; }
    // Asked for or reserved, no frame has carried it: it may still go back to the lease.
    bool unsent() const { return state_ == State::kAsked || state_ == State::kReserved; }

    // none or returned -> asked. `early`: as the port opens, before the read decides.
    void Ask(const QString& port, std::optional<qint64> heldId, bool early, Ledger::IdCallback answer);
    // asked -> reserved, with the ID the ledger granted; or -> none for an answer that grants none.
    void Answered(const IdAnswer& answer);
    // reserved and spare -> the module's.
    void Take();
    // asked -> returned (the answer is withdrawn); reserved -> returned (the ID goes back). Nothing
    // otherwise: an ID that was sent stays spent.
    void GiveBack();
    // reserved and the module's -> sent; the ledger is told.
    void Sent();
    // sent -> spent: its record is kept.
    void Recorded();

private:
    // Whether `to` may follow the state now; a fault otherwise.
    bool Move(State to);

    Ledger& ledger_;
    State state_ = State::kNone;
    bool taken_ = false;  // the module's, not only reserved for it
    std::optional<Ledger::Ticket> ticket_;
    std::optional<qint64> id_;
};

const char* ModuleIdStateName(ModuleId::State state);
