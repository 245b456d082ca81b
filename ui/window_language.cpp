#include "ui/window_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>
#include <memory>

namespace {

// Kept for the program's life: QCoreApplication holds only pointers to installed translators.
struct Translators {
    std::unique_ptr<QTranslator> ours;
    std::unique_ptr<QTranslator> qts;
    QLocale language = QLocale::system();
};

Translators& Installed() {
    static Translators translators;
    return translators;
}

// Loads `file` for `language` from `folder` and installs it; nullptr when there is none.
std::unique_ptr<QTranslator> Install(const QLocale& language, const QString& file, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(language, file, QStringLiteral("_"), folder)) return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

constexpr const char* kLanguageKey = "language";

// Per user: the organisation and application names the window's settings go under.
QSettings UserSettings() { return QSettings(QStringLiteral("qv880"), QStringLiteral("qv880-config")); }

}  // namespace

QString Translated(const char* text) { return QCoreApplication::translate(kTextContext, text); }

QString Translated(const std::string& text) { return Translated(text.c_str()); }

void UseLanguage(const QLocale& language) {
    Translators& installed = Installed();
    // Removing a translator sends a LanguageChange of its own; the new ones send theirs after.
    for (auto* old : {&installed.ours, &installed.qts}) {
        if (*old) QCoreApplication::removeTranslator(old->get());
        old->reset();
    }
    installed.language = language;
    installed.ours = Install(language, QStringLiteral("qv880"), QStringLiteral(":/i18n"));
    installed.qts =
        Install(language, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QLocale LanguageInUse() { return Installed().language; }

std::optional<QLocale> ConfigLanguageNamed(const QString& name) {
    if (name == QLatin1String("zh"))
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    if (name == QLatin1String("en")) return QLocale(QLocale::English, QLocale::UnitedStates);
    return std::nullopt;
}

QString ConfigLanguageName(const QLocale& language) {
    return language.language() == QLocale::English ? QStringLiteral("en") : QStringLiteral("zh");
}

std::optional<QLocale> RememberedConfigLanguage() {
    return ConfigLanguageNamed(UserSettings().value(kLanguageKey).toString());
}

void RememberConfigLanguage(const QLocale& language) {
    UserSettings().setValue(kLanguageKey, ConfigLanguageName(language));
}
