/*
 * Keeps the warnings now in force, one for each pair of condition and subject, and shows them as
 * lines of one red band that hides when none is left. Raise(), Lower() and LowerAll() change the
 * map and then call Refresh(), which builds the whole text anew. The map holds the callers' words
 * rather than finished sentences, so a change of language can put new sentences round them; the
 * words themselves stay as they were given.
 */
#include "tools/station-window/station_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

#include "tools/station-window/station_texts.h"

StationBanner::StationBanner(QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), text_(new QLabel(this)) {
    setObjectName(QStringLiteral("banner"));
    // A child widget otherwise lets its parent's background show through, and the red Window
    // colour would not be painted.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xc6, 0x28, 0x28));
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    row->addWidget(icon_, 0, Qt::AlignTop);
    QFont bold = text_->font();
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    bold.setBold(true);
    text_->setFont(bold);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text_, 1);
    // Nothing is raised yet; from here on Refresh() alone decides whether the band is seen.
    hide();
}

void StationBanner::Raise(Condition condition, const QString& words, const QString& subject) {
    raised_[{condition, subject}] = words;
    Refresh();
}

void StationBanner::Lower(Condition condition, const QString& subject) {
    // Erasing a key that is not there does nothing, so callers lower a condition without asking
    // whether it was raised.
    raised_.erase({condition, subject});
    Refresh();
}

void StationBanner::LowerAll() {
    raised_.clear();
    Refresh();
}

bool StationBanner::Showing(Condition condition, const QString& subject) const {
    return raised_.count({condition, subject}) > 0;
}

QString StationBanner::Text() const { return text_->text(); }

QString StationBanner::TextOf(Condition condition, const QString& words, const QString& subject) const {
    switch (condition) {
        case Condition::kDatabaseTrouble:
            return tr("The shared database fails: modules go on, their records wait in the journal (%1)")
                .arg(words);
        case Condition::kDatabaseUnopened:
            return tr("The database cannot be opened: %1").arg(words);
        case Condition::kRangeUsedUp:
            return tr("The ID range %1 is used up: no further module is configured; start with another range")
                .arg(words);
        case Condition::kLeaseUsedUp:
            return tr(
                "No ID left in the station's lease and the shared database cannot lease more: start the "
                "station again once it answers");
        case Condition::kPortProblem:
            return tr("%1: the port cannot be used (%2)").arg(ShortPortName(subject), words);
        case Condition::kNameTaken:
            return tr("Another station named %1 runs on this computer: give this one another name")
                .arg(words);
    }
    // Reached only by a value without a case above; Refresh() would then show an empty line for
    // it.
    return {};
}

// Lines follow the map's order: first the order of Condition's enumerators, then the subject, not
// the time of raising.
void StationBanner::Refresh() {
    QStringList lines;
    for (const auto& [key, words] : raised_) lines << TextOf(key.first, words, key.second);
    text_->setText(lines.join(u'\n'));
    setVisible(!lines.isEmpty());
}

void StationBanner::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) Refresh();
    QWidget::changeEvent(event);
}
