// The shift's figures in a row of large numbers: passed, failed, skipped, IDs used and left,
// modules per hour, yield, and the records not yet in the shared database.
#pragma once

#include <QDateTime>
#include <QWidget>
#include <map>

#include "production/station_events.h"

class QLabel;

class CountersBar : public QWidget {
    Q_OBJECT
public:
    enum class Figure { kPassed, kFailed, kSkipped, kIdsUsed, kIdsLeft, kPerHour, kYield, kBacklog };

    explicit CountersBar(QWidget* parent = nullptr);

    // A new shift: every figure back to nothing, the rate counted from `since`.
    void Restart(const QDateTime& since);
    void Show(const StationCounts& counts);
    // The station ended with `unforwarded` records left in its journal for the next start to forward.
    void Ended(qsizetype unforwarded);

    // The figure as shown: "12", "87 %", "—".
    QString Text(Figure figure) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();
    void Refresh();

    struct Cell {
        QLabel* caption;
        QLabel* value;
    };
    std::map<Figure, Cell> cells_;
    StationCounts counts_;
    QDateTime since_;
};
