#include "ui/resource_icons.h"

#include <QWidget>

QIcon ResourceIcon(int id) { return QIcon(QStringLiteral(":/icons/%1.svg").arg(id)); }

QPixmap ResourcePixmap(int id, const QWidget* on) {
    const qreal ratio = on ? on->devicePixelRatioF() : 1.0;
    return ResourceIcon(id).pixmap(QSize(kIconControlSize, kIconControlSize), ratio);
}
