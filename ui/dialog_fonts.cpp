/*
 * Resolves a face name to an installed family by trying the name itself, then its Latin aliases,
 * then a preferred Chinese family, and stops at the first hit. The point size is set whichever
 * family wins. The font database is queried on every call, so a QGuiApplication must already
 * exist.
 */
#include "ui/dialog_fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace {

// The Latin names under which the Chinese system faces are installed elsewhere.
QStringList NamesOf(const QString& face) {
    static const QHash<QString, QStringList> kAliases = {
        {QStringLiteral("宋体"), {QStringLiteral("SimSun"), QStringLiteral("NSimSun")}},
        {QStringLiteral("黑体"), {QStringLiteral("SimHei")}},
    };
    QStringList names{face};
    // A face without aliases adds an empty list and is tried under its own name alone.
    names += kAliases.value(face);
    return names;
}

QString ChineseFallback() {
    static const QStringList kPreferred = {
        QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Source Han Sans SC"),
        QStringLiteral("Microsoft YaHei"),
    };
    for (const QString& family : kPreferred) {
        if (QFontDatabase::hasFamily(family)) return family;
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    // With an empty result, TemplateFont keeps the application's default family.
    return chinese.isEmpty() ? QString() : chinese.first();
}

}  // namespace

QFont TemplateFont(const QString& face, int pointSize) {
    QString family;
    for (const QString& name : NamesOf(face)) {
        if (QFontDatabase::hasFamily(name)) {
            family = name;
            break;
        }
    }
    if (family.isEmpty()) family = ChineseFallback();
    QFont font;
    if (!family.isEmpty()) font.setFamily(family);
    font.setPointSize(pointSize);
    return font;
}
