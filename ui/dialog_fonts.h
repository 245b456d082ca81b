// Dialog fonts asked for by name. Where the named Chinese face is not installed, an installed
// face that has Simplified Chinese glyphs stands in, so no text shows as empty boxes.
#pragma once

#include <QFont>
#include <QString>

QFont TemplateFont(const QString& face, int pointSize);
