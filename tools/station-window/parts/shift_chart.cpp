#include "tools/station-window/parts/shift_chart.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
// Empty minutes drawn one by one up to this; a longer pause (a break, a night with the window
// open) is drawn as a drop to zero and a rise from it.
constexpr qint64 kLongestFilledGap = 120;
// The count axis starts this high and grows in steps of this, so it rarely moves.
constexpr int kCountStep = 5;
// Grid lines between the ends of either axis; the count axis grows in multiples of this.
constexpr int kTimeTicks = 5;
static_assert(kCountStep % kTimeTicks == 0);
// The time axis shows at least this much, so the first minutes are not stretched across the width.
constexpr qint64 kShortestSpanMs = 10 * kMinuteMs;

qint64 MinuteOf(const QDateTime& moment) {
    const qint64 ms = moment.toMSecsSinceEpoch();
    return ms - ((ms % kMinuteMs) + kMinuteMs) % kMinuteMs;
}

}  // namespace

ShiftChart::ShiftChart(QWidget* parent) : QWidget(parent) {
    chart_ = new QChart;
    chart_->setTitle(tr("This shift"));
    chart_->legend()->setAlignment(Qt::AlignBottom);

    modules_ = new QLineSeries(chart_);
    modules_->setName(tr("Modules per minute"));
    modules_->setPointsVisible(true);
    failures_ = new QLineSeries(chart_);
    failures_->setName(tr("Failures per minute"));
    failures_->setPointsVisible(true);
    QPen failurePen(QColor(0xc6, 0x28, 0x28));
    failurePen.setWidth(modules_->pen().width());
    failures_->setPen(failurePen);
    chart_->addSeries(modules_);
    chart_->addSeries(failures_);

    // QDateTimeAxis shows a moment in the system's local time zone.
    timeAxis_ = new QDateTimeAxis(chart_);
    timeAxis_->setFormat(QStringLiteral("HH:mm"));
    timeAxis_->setTickCount(kTimeTicks + 1);
    timeAxis_->setTitleText(tr("Local time"));
    countAxis_ = new QValueAxis(chart_);
    countAxis_->setLabelFormat(QStringLiteral("%d"));
    countAxis_->setTickType(QValueAxis::TicksDynamic);
    countAxis_->setTickAnchor(0);
    // No title: the legend names both lines, and a rotated title draws CJK text as a column of dots.
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(countAxis_, Qt::AlignLeft);
    for (QLineSeries* series : {modules_, failures_}) {
        series->attachAxis(timeAxis_);
        series->attachAxis(countAxis_);
    }
    ResetAxes();

    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

void ShiftChart::AddModule(const QDateTime& finishedUtc, bool failed) {
    if (!finishedUtc.isValid()) return;
    const qint64 minute = MinuteOf(finishedUtc);
    Bucket& bucket = buckets_[minute];
    ++bucket.modules;
    if (failed) ++bucket.failures;

    if (const auto point = points_.find(minute); point != points_.end()) {
        SetPoint(point->second, bucket);
    } else if (points_.empty() || minute > points_.rbegin()->first) {
        ExtendTo(minute);
    } else {
        Rebuild();
    }
    GrowAxes(bucket);
}

void ShiftChart::Clear() {
    buckets_.clear();
    points_.clear();
    modules_->clear();
    failures_->clear();
    highest_ = 0;
    ResetAxes();
}

void ShiftChart::ExtendTo(qint64 minute) {
    QList<QPointF> modulePoints;
    QList<QPointF> failurePoints;
    const auto add = [&](qint64 at) {
        const auto bucket = buckets_.find(at);
        const Bucket counts = bucket == buckets_.end() ? Bucket{} : bucket->second;
        points_[at] = int(modules_->count() + modulePoints.size());
        modulePoints.append(QPointF(double(at), counts.modules));
        failurePoints.append(QPointF(double(at), counts.failures));
    };
    if (!points_.empty()) {
        const qint64 last = points_.rbegin()->first;
        const qint64 gap = (minute - last) / kMinuteMs - 1;
        if (gap <= kLongestFilledGap) {
            for (qint64 at = last + kMinuteMs; at < minute; at += kMinuteMs) add(at);
        } else {
            add(last + kMinuteMs);
            add(minute - kMinuteMs);
        }
    }
    add(minute);
    // One append of the lot: the series tells its view once.
    modules_->append(modulePoints);
    failures_->append(failurePoints);
}

void ShiftChart::Rebuild() {
    points_.clear();
    modules_->clear();
    failures_->clear();
    for (const auto& [minute, bucket] : buckets_) ExtendTo(minute);
}

void ShiftChart::SetPoint(int index, const Bucket& bucket) {
    const qreal x = modules_->at(index).x();
    modules_->replace(index, QPointF(x, bucket.modules));
    failures_->replace(index, QPointF(x, bucket.failures));
}

void ShiftChart::GrowAxes(const Bucket& bucket) {
    if (bucket.modules >= highest_) {
        highest_ = (bucket.modules / kCountStep + 1) * kCountStep;
        SetCountRange();
    }
    const qint64 first = points_.begin()->first;
    const qint64 last = points_.rbegin()->first + kMinuteMs;
    if (first < timeAxis_->min().toMSecsSinceEpoch() || last > timeAxis_->max().toMSecsSinceEpoch() ||
        points_.size() == 1) {
        SetTimeRange(first, last);
    }
}

void ShiftChart::SetCountRange() {
    countAxis_->setRange(0, highest_);
    // A whole number of modules between grid lines, five of them however high the axis is.
    countAxis_->setTickInterval(highest_ / kTimeTicks);
}

void ShiftChart::SetTimeRange(qint64 first, qint64 last) {
    // A span of whole multiples of the tick count, so that every tick falls on a whole minute.
    const qint64 step = kMinuteMs * kTimeTicks;
    const qint64 span = std::max(kShortestSpanMs, (last - first + step - 1) / step * step);
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(first + span));
}

void ShiftChart::ResetAxes() {
    highest_ = kCountStep;
    SetCountRange();
    const qint64 now = MinuteOf(QDateTime::currentDateTimeUtc());
    SetTimeRange(now, now + kShortestSpanMs);
}
