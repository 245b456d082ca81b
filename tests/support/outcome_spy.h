// Waits on the ends an exchange reports, through QSignalSpy: a test waits for the outcome it
// expects instead of watching the status line.
#pragma once

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <optional>
#include <vector>

#include "serial/exchange_outcome_signal.h"

class OutcomeSpy {
public:
    explicit OutcomeSpy(ExchangeOutcomeSignal& outcomes) : spy_(&outcomes, &ExchangeOutcomeSignal::ended) {}

    // Every end reported so far, in order.
    std::vector<ExchangeOutcome> ends() const {
        std::vector<ExchangeOutcome> all;
        for (const QList<QVariant>& arguments : spy_) all.push_back(arguments.at(0).value<ExchangeOutcome>());
        return all;
    }
    std::vector<ExchangeEnd> kinds() const {
        std::vector<ExchangeEnd> all;
        for (const ExchangeOutcome& outcome : ends()) all.push_back(outcome.end);
        return all;
    }

    // The first end of this kind reported so far.
    std::optional<ExchangeOutcome> First(ExchangeEnd end) const {
        for (const ExchangeOutcome& outcome : ends()) {
            if (outcome.end == end) return outcome;
        }
        return std::nullopt;
    }

    // The first end of this kind, reported already or within the time given; nothing otherwise.
    std::optional<ExchangeOutcome> WaitFor(ExchangeEnd end, int milliseconds) {
        const QDeadlineTimer deadline(milliseconds);
        std::optional<ExchangeOutcome> found = First(end);
        while (!found && !deadline.hasExpired() && spy_.wait(static_cast<int>(deadline.remainingTime())))
            found = First(end);
        return found;
    }

    void clear() { spy_.clear(); }

private:
    QSignalSpy spy_;
};
