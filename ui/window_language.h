// The language the windows speak: our own catalogue plus Qt's for the standard buttons and boxes,
// switched at run time. Every window of the program shares it; a window retranslates itself when
// it receives QEvent::LanguageChange.
#pragma once

#include <QLocale>
#include <QString>
#include <optional>
#include <string>

// The context every marked text of the program is filed under (see protocol/translatable.h).
inline constexpr const char* kTextContext = "qv880";

// A marked text in the language in use; a text the catalogue lacks comes back as it is.
QString Translated(const char* text);
QString Translated(const std::string& text);

// Installs the translators for `language`, replacing those installed before. Our catalogue comes
// from the resources (none for a language our texts are written in), Qt's from its translations
// folder; either may be missing, and the texts then stay as written.
void UseLanguage(const QLocale& language);
// The language last given to UseLanguage; the system's until then.
QLocale LanguageInUse();

// The configuration window's languages by their command-line names: "zh" (the texts as written)
// and "en". nullopt for any other name.
std::optional<QLocale> ConfigLanguageNamed(const QString& name);
// The name of one of those languages: "zh" or "en".
QString ConfigLanguageName(const QLocale& language);

// The language the operator last chose in the window, kept per user (never in the settings file).
std::optional<QLocale> RememberedConfigLanguage();
void RememberConfigLanguage(const QLocale& language);
