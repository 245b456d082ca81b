#include "ui/window_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>
#include <memory>
#include <vector>

namespace {

// Our catalogues by their base names: the configuration window's and the station window's. A
// program carries those of its windows; the others are simply not found.
constexpr const char* kCatalogues[] = {"qv880", "qv880_station"};

// Kept for the program's life: QCoreApplication holds only pointers to installed translators.
struct Translators {
    std::vector<std::unique_ptr<QTranslator>> installed;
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

// Per user and program: the organisation and application names a window's settings go under.
QSettings UserSettings(const QString& program) { return QSettings(QStringLiteral("qv880"), program); }

}  // namespace

QString Translated(const char* text) { return QCoreApplication::translate(kTextContext, text); }

QString Translated(const std::string& text) { return Translated(text.c_str()); }

void UseLanguage(const QLocale& language) {
    Translators& translators = Installed();
    // Removing a translator sends a LanguageChange of its own; the new ones send theirs after.
    for (const auto& old : translators.installed) QCoreApplication::removeTranslator(old.get());
    translators.installed.clear();
    translators.language = language;
    std::vector<std::pair<QString, QString>> catalogues;
    for (const char* name : kCatalogues)
        catalogues.emplace_back(QString::fromLatin1(name), QStringLiteral(":/i18n"));
    catalogues.emplace_back(QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    for (const auto& [file, folder] : catalogues) {
        if (auto translator = Install(language, file, folder))
            translators.installed.push_back(std::move(translator));
    }
}

QLocale LanguageInUse() { return Installed().language; }

std::optional<QLocale> LanguageNamed(const QString& name) {
    if (name == QLatin1String("zh"))
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    if (name == QLatin1String("en")) return QLocale(QLocale::English, QLocale::UnitedStates);
    return std::nullopt;
}

QString LanguageName(const QLocale& language) {
    return language.language() == QLocale::English ? QStringLiteral("en") : QStringLiteral("zh");
}

std::optional<QLocale> RememberedLanguage(const QString& program) {
    return LanguageNamed(UserSettings(program).value(kLanguageKey).toString());
}

void RememberLanguage(const QString& program, const QLocale& language) {
    UserSettings(program).setValue(kLanguageKey, LanguageName(language));
}
