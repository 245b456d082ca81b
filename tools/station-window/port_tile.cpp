/*
 * Holds the state of one port as events change it, and paints that state. Each event method edits
 * a few fields and ends in Changed(), which renews the accessible name and the tooltip and asks
 * for a repaint. paintEvent() then draws from the fields alone, with places and fonts that
 * LayOut() works out afresh for the present size. Work in hand, queued or in a step, is drawn in
 * preference to the last result, and a port that is gone gets a veil over either.
 */
#include "tools/station-window/port_tile.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "tools/station-window/station_texts.h"

namespace {

// The verdicts' colours: green, red and amber that stay apart for the colour-blind by their icons
// and words as well.
const QColor kPassColour(0x1b, 0x7f, 0x3a);
const QColor kFailColour(0xc6, 0x28, 0x28);
const QColor kSkipColour(0xb2, 0x6a, 0x00);
const QColor kIdleColour(0x54, 0x5b, 0x64);

QColor ColourOf(ModuleVerdict verdict) {
    switch (verdict) {
        case ModuleVerdict::kPass:
            return kPassColour;
        case ModuleVerdict::kFail:
            return kFailColour;
        case ModuleVerdict::kSkip:
            return kSkipColour;
        // Finished() does not store this verdict, so a tile is not filled with the idle colour on
        // account of a result.
        case ModuleVerdict::kUntouched:
            break;
    }
    return kIdleColour;
}

// The verdict's icon in the square `box`, in white: a tick, a cross, or an arrow past a bar.
void DrawIcon(QPainter& painter, ModuleVerdict verdict, const QRectF& box) {
    // The stroke grows with the box: 3 px in a box 21 px wide, and never under 2 px, which is
    // reached at 14 px.
    QPen pen(Qt::white, std::max(2.0, box.width() / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Takes fractions of the box, with y downwards, so the shapes below keep their form at any
    // size: in a box 20 px wide that starts at 10, an x of 0.5 lands on 20.
    const auto at = [&](double x, double y) {
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    };
    QPainterPath path;
    switch (verdict) {
        case ModuleVerdict::kPass:
            path.moveTo(at(0.12, 0.55));
            path.lineTo(at(0.4, 0.82));
            path.lineTo(at(0.9, 0.2));
            break;
        case ModuleVerdict::kFail:
            path.moveTo(at(0.18, 0.18));
            path.lineTo(at(0.82, 0.82));
            // A second moveTo() lifts the pen, so the two strokes are not joined.
            path.moveTo(at(0.82, 0.18));
            path.lineTo(at(0.18, 0.82));
            break;
        case ModuleVerdict::kSkip:
            path.moveTo(at(0.1, 0.5));
            path.lineTo(at(0.75, 0.5));
            path.moveTo(at(0.5, 0.22));
            path.lineTo(at(0.78, 0.5));
            path.lineTo(at(0.5, 0.78));
            path.moveTo(at(0.92, 0.15));
            path.lineTo(at(0.92, 0.85));
            break;
        case ModuleVerdict::kUntouched:
            return;
    }
    painter.drawPath(path);
}

// "30 ms" under a second, "1.5 s" from there on.
QString Duration(double ms) {
    if (ms < 1000) return QStringLiteral("%1 ms").arg(qRound(ms));
    return QStringLiteral("%1 s").arg(ms / 1000.0, 0, 'f', 1);
}

QString QueuedText(QueueReason reason) {
    switch (reason) {
        case QueueReason::kForId:
            // A free function has no tr() of its own; borrowing the class's keeps these texts in
            // PortTile's translation context.
            return PortTile::tr("Waiting for an ID to come back");
        case QueueReason::kForPort:
            return PortTile::tr("Waiting for the port");
    }
    return {};
}

}  // namespace

PortTile::PortTile(const QString& path, QWidget* parent) : QWidget(parent), path_(path) {
    setObjectName(ShortPortName(path));
    setMinimumSize(120, 72);
    // Gives a new tile its accessible name before any event has come.
    Changed();
}

void PortTile::Appeared(const ModuleAppearance& module) {
    serialNumber_ = module.serialNumber;
    gone_ = false;
    queued_.reset();
    // Counts as in hand from here on, before the first step is reported. With both times cleared,
    // no duration is drawn until Stepped() brings one.
    step_ = ModuleStep::kOpening;
    openedAt_ = stepAt_ = QDateTime();
    end_.reset();  // the next module on the port: the last result goes
    Changed();
}

void PortTile::Queued(QueueReason reason) {
    gone_ = false;
    // step_ and end_ are left as they are. The reason for waiting is drawn in their place, and an
    // earlier result comes back if the wait ends without a new one.
    queued_ = reason;
    Changed();
}

void PortTile::Stepped(const ModuleStepChange& change) {
    queued_.reset();
    step_ = change.step;
    stepAt_ = change.at;
    // The clock starts at the opening step, or at the first step reported when no opening was
    // seen. Opened at 10:00:00.0 with the present step at 10:00:01.5, the tile shows "1.5 s".
    if (change.step == ModuleStep::kOpening || !openedAt_.isValid()) openedAt_ = change.at;
    Changed();
}

void PortTile::Finished(const ModuleEnd& end) {
    queued_.reset();
    step_.reset();
    // An untouched module leaves end_ alone. After Appeared() that is empty, so the tile goes back
    // to waiting; after a mere Queued() the earlier result shows again.
    if (end.verdict != ModuleVerdict::kUntouched) end_ = end;
    // An end without a serial number does not wipe the one already known.
    if (!end.serialNumber.isEmpty()) serialNumber_ = end.serialNumber;
    Changed();
}

void PortTile::Gone() {
    // step_ stays, so a port that goes in mid-step still counts as in hand until Finished() comes.
    gone_ = true;
    queued_.reset();
    Changed();
}

std::optional<ModuleVerdict> PortTile::verdict() const {
    if (!end_) return std::nullopt;
    return end_->verdict;
}

PortTile::Geometry PortTile::LayOut() const {
    Geometry g;
    // Drawn in by 2 px so that the outline is not cut off at the widget's edge.
    g.frame = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double h = g.frame.height();
    g.pad = std::max(4.0, h * 0.05);
    const QRectF inner = g.frame.adjusted(g.pad, g.pad, -g.pad, -g.pad);
    g.heading = font();
    // All sizes follow the height, with floors for small tiles. A frame 196 px high gives a
    // heading of 27 px and lines of 23 px; at the minimum size the frame is 68 px high and the
    // floors of 11 and 10 px hold.
    g.heading.setPixelSize(std::max(11, static_cast<int>(h * 0.14)));
    g.heading.setBold(true);
    g.line = font();
    g.line.setPixelSize(std::max(10, static_cast<int>(h * 0.12)));
    const double lineHeight = QFontMetricsF(g.line).height();
    g.top = QRectF(inner.left(), inner.top(), inner.width(), QFontMetricsF(g.heading).height());
    g.bottom = QRectF(inner.left(), inner.bottom() - lineHeight, inner.width(), lineHeight);
    g.reason = g.bottom.translated(0, -lineHeight);
    // The verdict between the heading and the reason's line, whatever the verdict, so that a word
    // never changes size from one module to the next: as tall as that room allows, and with four
    // letters and the icon beside them, no wider than the tile.
    g.verdict = QRectF(inner.left(), g.top.bottom(), inner.width(), g.reason.top() - g.top.bottom());
    g.big = font();
    g.big.setBold(true);
    // Set to 100 px only to measure how much height the font takes per pixel of its size. At a
    // ratio of 1.2, a room 60 px high allows 50 px; an inner width of 208 px allows 40 px, and the
    // smaller of the two is used.
    g.big.setPixelSize(100);
    const double heightPerPixel = QFontMetricsF(g.big).height() / 100;
    g.big.setPixelSize(
        std::max(8, static_cast<int>(std::min(g.verdict.height() / heightPerPixel, inner.width() / 5.2))));
    return g;
}

int PortTile::VerdictPixelSize() const { return LayOut().big.pixelSize(); }

// The painting picks work over a result, but this text gives the queue, the step and the last
// result together when they are set.
QString PortTile::Description() const {
    QStringList parts{ShortPortName(path_)};
    if (!serialNumber_.isEmpty()) parts << serialNumber_;
    if (gone_) parts << tr("gone");
    if (queued_) parts << QueuedText(*queued_);
    if (step_) parts << StepText(*step_);
    if (end_) {
        parts << VerdictWord(end_->verdict);
        if (end_->id) parts << tr("ID %1").arg(*end_->id);
        if (end_->verdict == ModuleVerdict::kFail) parts << FailureText(*end_);
        parts << Duration(end_->elapsedMs);
    }
    return parts.join(QStringLiteral(" · "));
}

void PortTile::Changed() {
    setAccessibleName(Description());
    // Renewed on every change, so the details of an earlier failure do not linger over a later
    // pass.
    setToolTip(end_ && end_->verdict == ModuleVerdict::kFail ? FailureDetails(*end_) : QString());
    update();
}

void PortTile::changeEvent(QEvent* event) {
    // The name and tooltip are stored as translated text and have to be made again; the painted
    // words are translated at each repaint.
    if (event->type() == QEvent::LanguageChange) Changed();
    QWidget::changeEvent(event);
}

void PortTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry g = LayOut();
    const bool working = step_.has_value() || queued_;
    // An earlier result's colour is not used while there is work in hand, so a coloured tile means
    // a finished module.
    const QColor fill = working || !end_ ? palette().color(QPalette::Base) : ColourOf(end_->verdict);
    const QColor ink = working || !end_ ? palette().color(QPalette::Text) : QColor(Qt::white);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(g.frame, 6, 6);

    // The heading: the port's short name, the adapter's serial number on the right.
    painter.setFont(g.heading);
    painter.setPen(ink);
    const QString name = ShortPortName(path_);
    painter.drawText(g.top, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (!serialNumber_.isEmpty()) {
        QFont small = g.line;
        painter.setFont(small);
        // The port's name takes the width it needs and the serial number gets the rest. When that
        // is too narrow the number loses its beginning and keeps its end.
        const double nameWidth = QFontMetricsF(g.heading).horizontalAdvance(name) + g.pad;
        const QRectF right = g.top.adjusted(nameWidth, 0, 0, 0);
        painter.drawText(right, Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetricsF(small).elidedText(serialNumber_, Qt::ElideLeft, right.width()));
    }

    const QFontMetricsF lineMetrics(g.line);
    painter.setFont(g.line);
    if (working) {
        // The step in words and how far the module is along.
        const QRectF stepText(g.top.left(), g.top.bottom() + g.pad, g.top.width(), lineMetrics.height());
        // queued_ goes first because step_ may still be set beneath it. When it is empty, step_
        // has a value, since one of the two made the tile count as working.
        const QString text = queued_ ? QueuedText(*queued_) : StepText(*step_);
        painter.drawText(stepText, Qt::AlignLeft | Qt::AlignVCenter,
                         lineMetrics.elidedText(text, Qt::ElideRight, stepText.width()));
        // How long the module has been in hand, as of its present step.
        if (!queued_ && openedAt_.isValid() && stepAt_.isValid())
            painter.drawText(g.bottom, Qt::AlignRight | Qt::AlignVCenter,
                             Duration(openedAt_.msecsTo(stepAt_)));
        const QRectF bar(g.top.left(), stepText.bottom() + g.pad, g.top.width(),
                         std::max(6.0, g.frame.height() * 0.1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Midlight));
        painter.drawRoundedRect(bar, 3, 3);
        painter.setBrush(palette().color(QPalette::Highlight));
        // A fraction of 0.25 fills 50 px of a bar 200 px wide; a queued port shows the bar empty.
        const double done = queued_ ? 0.0 : StepFraction(*step_);
        painter.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * done, bar.height())), 3, 3);
    } else if (end_) {
        // The verdict: icon and word, centred in their room.
        const QFontMetricsF bigMetrics(g.big);
        const QString word = VerdictWord(end_->verdict);
        // Sized from the height of the capitals, so the icon keeps its proportion to the word at
        // every font size.
        const double icon = bigMetrics.capHeight() * 1.2;
        const double wordWidth = bigMetrics.horizontalAdvance(word);
        const double total = icon + g.pad + wordWidth;
        const double middle = g.verdict.center().y();
        // Icon, gap and word are centred as one: 140 px in a room of 200 px starts 30 px in. When
        // they are wider than the room they start at its left edge, not outside it.
        const double left = g.verdict.left() + std::max(0.0, (g.verdict.width() - total) / 2);
        DrawIcon(painter, end_->verdict, QRectF(left, middle - icon / 2, icon, icon));
        painter.setFont(g.big);
        // DrawIcon() leaves its own thick pen on the painter, so the ink is set again for the
        // text.
        painter.setPen(ink);
        painter.drawText(
            QRectF(left + icon + g.pad, middle - bigMetrics.height() / 2, wordWidth + 1, bigMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, word);

        // Why it failed, and below it the ID and the time taken.
        painter.setFont(g.line);
        const QString id = end_->id ? tr("ID %1").arg(*end_->id) : QString();
        painter.drawText(g.bottom, Qt::AlignLeft | Qt::AlignVCenter, id);
        painter.drawText(g.bottom, Qt::AlignRight | Qt::AlignVCenter, Duration(end_->elapsedMs));
        if (end_->verdict == ModuleVerdict::kFail) {
            painter.drawText(g.reason, Qt::AlignLeft | Qt::AlignVCenter,
                             lineMetrics.elidedText(FailureText(*end_), Qt::ElideRight, g.reason.width()));
        }
    } else {
        painter.drawText(g.verdict, Qt::AlignCenter, gone_ ? tr("gone") : tr("Waiting for a module"));
    }

    if (gone_) {
        // Greyed out: a veil over whatever it last showed, its result still readable beneath.
        painter.setPen(Qt::NoPen);
        QColor veil = palette().color(QPalette::Window);
        // 170 of 255, about two thirds covered.
        veil.setAlpha(170);
        painter.setBrush(veil);
        painter.drawRoundedRect(g.frame, 6, 6);
        // Drawn after the veil, so the word keeps its full strength. An idle tile needs none here,
        // having "gone" in its middle already.
        if (end_ || working) {
            painter.setFont(g.heading);
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(g.top, Qt::AlignRight | Qt::AlignVCenter, tr("gone"));
        }
    }
}
