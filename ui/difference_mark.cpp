#include "ui/difference_mark.h"

#include <QPalette>
#include <QWidget>

QColor DifferenceColor(const QPalette& palette) {
    // A dark background (a dark theme) takes a light red, a light one a dark red: either way the
    // text keeps a contrast of more than 4.5 to 1.
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    return dark ? QColor(255, 128, 128) : QColor(192, 0, 0);
}

void MarkDifference(QWidget* field, bool differs) {
    if (!differs) {
        field->setPalette(QPalette());  // nothing of its own: the window's palette again
        return;
    }
    QPalette palette = field->parentWidget() ? field->parentWidget()->palette() : field->palette();
    const QColor red = DifferenceColor(palette);
    // Read-back lists are disabled, and draw their text in the disabled colours.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            palette.setColor(group, role, red);
    }
    field->setPalette(palette);
}
