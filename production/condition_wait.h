// Waits for a condition without blocking and without an event loop of its own: `then` runs from
// the event loop once the condition holds, or once the deadline has passed, whichever comes first.
// The parts that stop in several steps (the forwarder, the ledger) chain their steps with it, so a
// front end only ever waits for a signal.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class ConditionWait : public QObject {
public:
    explicit ConditionWait(QObject* parent = nullptr);

    // Replaces any wait in progress. `done` is looked at once from the event loop, on every Poke()
    // and at the deadline; `then` runs once, from the event loop, never from inside Start or Poke.
    void Start(std::function<bool()> done, QDeadlineTimer deadline, std::function<void()> then);
    // Something `done` reads may have changed: looked at again, once, from the event loop.
    void Poke();
    // Brings the deadline forward to `deadline` when it is sooner.
    void Hurry(QDeadlineTimer deadline);

private:
    void Look();
    void Arm();

    std::function<bool()> done_;
    std::function<void()> then_;
    QDeadlineTimer deadline_;
    QTimer limit_;
    bool lookQueued_ = false;
};
