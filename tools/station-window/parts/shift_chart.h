// The shift at a glance: modules per minute and failures per minute, live, on a time axis in local
// time. A module adds one to its minute's point; nothing is drawn again from scratch, so a station
// handling a module a second costs the chart one point changed.
#pragma once

#include <QDateTime>
#include <QWidget>
#include <map>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

class ShiftChart : public QWidget {
    Q_OBJECT

public:
    explicit ShiftChart(QWidget* parent = nullptr);

    // A module ended at `finishedUtc`; `failed` counts it among the failures too.
    void AddModule(const QDateTime& finishedUtc, bool failed);
    // A new shift: no point, the axes back to their first size.
    void Clear();

    // The series as drawn: x is the minute's start (milliseconds since the epoch), y the count.
    const QLineSeries* modulesSeries() const { return modules_; }
    const QLineSeries* failuresSeries() const { return failures_; }

private:
    struct Bucket {
        int modules = 0;
        int failures = 0;
    };

    // Appends points up to `minute`, zero where no module ended; a long pause gets a zero on either
    // side instead of a point for every empty minute.
    void ExtendTo(qint64 minute);
    // Lays every bucket out again: only for a module older than the first point or in a pause.
    void Rebuild();
    void SetPoint(int index, const Bucket& bucket);
    void GrowAxes(const Bucket& bucket);
    void SetCountRange();
    void SetTimeRange(qint64 first, qint64 last);
    void ResetAxes();

    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QLineSeries* modules_ = nullptr;
    QLineSeries* failures_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* countAxis_ = nullptr;
    std::map<qint64, Bucket> buckets_;  // by the minute's start, ms since the epoch
    std::map<qint64, int> points_;      // the minute's point in both series
    int highest_ = 0;                   // the count axis' top
};
