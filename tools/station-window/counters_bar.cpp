/*
 * Turns a station's counts into labelled numbers side by side and keeps them current. New counts
 * replace the stored copy and a full redraw then reads that copy, so no number is patched on its
 * own. The same redraw runs from a timer, because the hourly rate depends on the clock as well as
 * on the counts. Captions are set apart from the values, so a change of language rewrites them
 * without touching the numbers.
 */
#include "tools/station-window/counters_bar.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

namespace {

// The order here is the order of the columns. Each Figure has to be listed: Refresh and
// Retranslate look cells up with operator[], which would insert a Cell of null pointers for a
// missing one and then dereference them.
constexpr CountersBar::Figure kFigures[] = {
    CountersBar::Figure::kPassed,  CountersBar::Figure::kFailed,  CountersBar::Figure::kSkipped,
    CountersBar::Figure::kIdsUsed, CountersBar::Figure::kIdsLeft, CountersBar::Figure::kPerHour,
    CountersBar::Figure::kYield,   CountersBar::Figure::kBacklog,
};

const char* ObjectName(CountersBar::Figure figure) {
    switch (figure) {
        case CountersBar::Figure::kPassed:
            return "passed";
        case CountersBar::Figure::kFailed:
            return "failed";
        case CountersBar::Figure::kSkipped:
            return "skipped";
        case CountersBar::Figure::kIdsUsed:
            return "ids-used";
        case CountersBar::Figure::kIdsLeft:
            return "ids-left";
        case CountersBar::Figure::kPerHour:
            return "per-hour";
        case CountersBar::Figure::kYield:
            return "yield";
        case CountersBar::Figure::kBacklog:
            return "backlog";
    }
    return "";
}

}  // namespace

CountersBar::CountersBar(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    int column = 0;
    for (const Figure figure : kFigures) {
        Cell cell{new QLabel(this), new QLabel(this)};
        cell.value->setObjectName(QString::fromLatin1(ObjectName(figure)));
        QFont big = cell.value->font();
        big.setPointSizeF(big.pointSizeF() * 2);
        big.setBold(true);
        cell.value->setFont(big);
        cell.caption->setAlignment(Qt::AlignCenter);
        cell.value->setAlignment(Qt::AlignCenter);
        grid->addWidget(cell.value, 0, column);
        grid->addWidget(cell.caption, 1, column);
        grid->setColumnStretch(column, 1);
        cells_[figure] = cell;
        ++column;
    }
    // Both calls need cells_ as filled by the loop above. Restart also sets since_, which the rate
    // is measured from.
    Retranslate();
    Restart(QDateTime::currentDateTimeUtc());
    // The rate goes down while no module comes; a look every few seconds is enough for it.
    auto* rate = new QTimer(this);
    connect(rate, &QTimer::timeout, this, &CountersBar::Refresh);
    rate->start(5000);
}

void CountersBar::Restart(const QDateTime& since) {
    counts_ = {};
    since_ = since;
    Refresh();
}

void CountersBar::Show(const StationCounts& counts) {
    counts_ = counts;
    Refresh();
}

// Overwrites two fields only, so the shift's other figures stay as the last Show left them.
void CountersBar::Ended(qsizetype unforwarded) {
    counts_.backlog = unforwarded;
    counts_.inHand = 0;
    Refresh();
}

QString CountersBar::Text(Figure figure) const {
    // Skipped modules count as handled here, so they raise the hourly rate although the yield
    // leaves them out.
    const int done = counts_.passed + counts_.failed + counts_.skipped;
    switch (figure) {
        case Figure::kPassed:
            return QString::number(counts_.passed);
        case Figure::kFailed:
            return QString::number(counts_.failed);
        case Figure::kSkipped:
            return QString::number(counts_.skipped);
        case Figure::kIdsUsed:
            return QString::number(counts_.usedHere);
        case Figure::kIdsLeft:
            return QString::number(counts_.leftInRange);
        case Figure::kPerHour: {
            // A start later than now gives a negative span, which ends in the dash as well.
            const qint64 ms = since_.msecsTo(QDateTime::currentDateTimeUtc());
            // Under a minute the rate says little and jumps about.
            if (done == 0 || ms < 60'000) return QStringLiteral("—");
            // 45 modules in 30 minutes give 45 * 3600000 / 1800000 = 90. The floating-point
            // constant keeps the product from overflowing an int.
            return QString::number(qRound(done * 3600'000.0 / ms));
        }
        case Figure::kYield:
            // Skipped modules were configured before: they count neither way.
            if (counts_.passed + counts_.failed == 0) return QStringLiteral("—");
            // The check above keeps the divisor from being zero. 13 passed and 2 failed give
            // 86.67, shown as 87 %.
            return QStringLiteral("%1 %").arg(
                qRound(100.0 * counts_.passed / (counts_.passed + counts_.failed)));
        case Figure::kBacklog:
            return QString::number(counts_.backlog);
    }
    return {};
}

void CountersBar::Refresh() {
    for (auto& [figure, cell] : cells_) cell.value->setText(Text(figure));
    QPalette palette = cells_[Figure::kBacklog].value->palette();
    // With the backlog back at zero the colour is taken from the bar itself, which undoes an
    // earlier highlight. The local variable hides the member function of the same name, hence
    // this->.
    palette.setColor(QPalette::WindowText, counts_.backlog > 0 ? QColor(0xb2, 0x6a, 0x00)
                                                               : this->palette().color(QPalette::WindowText));
    cells_[Figure::kBacklog].value->setPalette(palette);
}

void CountersBar::Retranslate() {
    cells_[Figure::kPassed].caption->setText(tr("passed"));
    cells_[Figure::kFailed].caption->setText(tr("failed"));
    cells_[Figure::kSkipped].caption->setText(tr("skipped"));
    cells_[Figure::kIdsUsed].caption->setText(tr("IDs used"));
    cells_[Figure::kIdsLeft].caption->setText(tr("IDs left"));
    cells_[Figure::kPerHour].caption->setText(tr("modules per hour"));
    cells_[Figure::kYield].caption->setText(tr("yield"));
    cells_[Figure::kBacklog].caption->setText(tr("not yet in the shared database"));
    cells_[Figure::kBacklog].caption->setWordWrap(true);
}

void CountersBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QWidget::changeEvent(event);
}
