// Icon resources by number, drawn from the SVG files built into the program.
#pragma once

#include <QIcon>
#include <QPixmap>

// In the language in use where the icon says something in words (the port-state sign).
QIcon ResourceIcon(int id);

// The icon at the size an icon control shows it (32 x 32 logical pixels), sharp on high-density
// screens.
QPixmap ResourcePixmap(int id, const QWidget* on);

inline constexpr int kIconControlSize = 32;
