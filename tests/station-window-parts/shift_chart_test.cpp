// The shift chart's buckets, read back from the series it draws, on the offscreen platform.
#include "tools/station-window/parts/shift_chart.h"

#include <QLineSeries>
#include <QtTest>
#include <map>

namespace {

// A series' points as minute -> count, minutes relative to `origin`.
std::map<int, int> Points(const QLineSeries* series, const QDateTime& origin) {
    std::map<int, int> points;
    for (const QPointF& point : series->points()) {
        const qint64 ms = qint64(point.x()) - origin.toMSecsSinceEpoch();
        points[int(ms / 60000)] = int(point.y());
    }
    return points;
}

}  // namespace

class ShiftChartTest : public QObject {
    Q_OBJECT

private slots:
    void modulesLandInTheirMinutes();
    void longPauseIsAZeroOnEitherSide();
    void clearStartsAnew();
};

void ShiftChartTest::modulesLandInTheirMinutes() {
    const QDateTime origin(QDate(2026, 12, 17), QTime(8, 0), Qt::UTC);
    ShiftChart chart;
    chart.show();
    // Three in the first minute (one failed, one on its last millisecond), none in the second, two
    // in the third (both failed), and a late one for the first minute after the rest.
    chart.AddModule(origin.addSecs(1), false);
    chart.AddModule(origin.addSecs(30), true);
    chart.AddModule(origin.addMSecs(59999), false);
    chart.AddModule(origin.addSecs(120), true);
    chart.AddModule(origin.addSecs(179), true);
    chart.AddModule(origin.addSecs(10), false);

    const std::map<int, int> modules = {{0, 4}, {1, 0}, {2, 2}};
    const std::map<int, int> failures = {{0, 1}, {1, 0}, {2, 2}};
    QCOMPARE(Points(chart.modulesSeries(), origin), modules);
    QCOMPARE(Points(chart.failuresSeries(), origin), failures);

    // A module from before the first point: the series take it in at the front, in order.
    chart.AddModule(origin.addSecs(-30), true);
    QCOMPARE(Points(chart.modulesSeries(), origin), (std::map<int, int>{{-1, 1}, {0, 4}, {1, 0}, {2, 2}}));
    QCOMPARE(Points(chart.failuresSeries(), origin), (std::map<int, int>{{-1, 1}, {0, 1}, {1, 0}, {2, 2}}));
    QList<qreal> xs;
    for (const QPointF& point : chart.modulesSeries()->points()) xs << point.x();
    QVERIFY(std::is_sorted(xs.begin(), xs.end()));
}

void ShiftChartTest::longPauseIsAZeroOnEitherSide() {
    const QDateTime origin(QDate(2026, 12, 17), QTime(8, 0), Qt::UTC);
    ShiftChart chart;
    chart.AddModule(origin, false);
    chart.AddModule(origin.addSecs(10 * 3600), false);  // the next morning's shift, window left open
    QCOMPARE(Points(chart.modulesSeries(), origin), (std::map<int, int>{{0, 1}, {1, 0}, {599, 0}, {600, 1}}));
    // A module in the pause goes in its place with zeros around it.
    chart.AddModule(origin.addSecs(5 * 3600), true);
    QCOMPARE(Points(chart.modulesSeries(), origin)[300], 1);
    QCOMPARE(Points(chart.failuresSeries(), origin)[300], 1);
    QCOMPARE(Points(chart.modulesSeries(), origin)[600], 1);
}

void ShiftChartTest::clearStartsAnew() {
    const QDateTime origin(QDate(2026, 12, 17), QTime(8, 0), Qt::UTC);
    ShiftChart chart;
    chart.AddModule(origin, true);
    chart.Clear();
    QCOMPARE(chart.modulesSeries()->count(), 0);
    QCOMPARE(chart.failuresSeries()->count(), 0);
    chart.AddModule(origin.addSecs(60), false);
    QCOMPARE(Points(chart.modulesSeries(), origin), (std::map<int, int>{{1, 1}}));
    QCOMPARE(Points(chart.failuresSeries(), origin), (std::map<int, int>{{1, 0}}));
}

QTEST_MAIN(ShiftChartTest)
#include "shift_chart_test.moc"
