// The mark on a read-back field whose value differs from what was written: its text in red, a red
// chosen against the palette, so that it stays legible on light and dark backgrounds alike.
#pragma once

#include <QColor>

class QPalette;
class QWidget;

QColor DifferenceColor(const QPalette& palette);

// Marks a field, or takes its mark away.
void MarkDifference(QWidget* field, bool differs);
