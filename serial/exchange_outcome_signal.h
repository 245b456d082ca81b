// How each exchange ended, as a Qt signal: for code that waits on the event loop (QSignalSpy in
// the tests) or connects a handler rather than implementing the observer itself.
#pragma once

#include <QMetaType>
#include <QObject>

#include "protocol/exchange_outcome.h"

Q_DECLARE_METATYPE(ExchangeOutcome)

class ExchangeOutcomeSignal : public QObject, public ExchangeObserver {
    Q_OBJECT
public:
    explicit ExchangeOutcomeSignal(QObject* parent = nullptr) : QObject(parent) {
        qRegisterMetaType<ExchangeOutcome>();  // so that QSignalSpy can keep the outcomes it sees
    }
    void ExchangeEnded(const ExchangeOutcome& outcome) override { emit ended(outcome); }

signals:
    // Delivered directly, from inside the controller's last step for that end.
    void ended(const ExchangeOutcome& outcome);
};
