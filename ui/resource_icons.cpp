#include "ui/resource_icons.h"

#include <QFile>
#include <QWidget>

#include "ui/window_language.h"

QIcon ResourceIcon(int id) {
    // An icon that says something in words has a drawing per language; the rest have one.
    const QString ownLanguage =
        QStringLiteral(":/icons/%1/%2.svg").arg(LanguageName(LanguageInUse())).arg(id);
    if (QFile::exists(ownLanguage)) return QIcon(ownLanguage);
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(id));
}

QPixmap ResourcePixmap(int id, const QWidget* on) {
    const qreal ratio = on ? on->devicePixelRatioF() : 1.0;
    return ResourceIcon(id).pixmap(QSize(kIconControlSize, kIconControlSize), ratio);
}
