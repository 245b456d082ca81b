// The language the windows speak: every catalogue of our own the program carries plus Qt's for the
// standard buttons and boxes, switched at run time. Both windows share it (the configuration window
// and the production station's); a window retranslates itself when it receives
// QEvent::LanguageChange.
#pragma once

#include <QLocale>
#include <QString>
#include <optional>
#include <string>

// The context every marked text of the configuration window is filed under (see
// protocol/translatable.h).
inline constexpr const char* kTextContext = "qv880";

// A marked text in the language in use; a text the catalogue lacks comes back as it is.
QString Translated(const char* text);
QString Translated(const std::string& text);

// Installs the translators for `language`, replacing those installed before: each of our catalogues
// the program's resources hold for it (under :/i18n; none for a language a window's texts are
// written in) and Qt's from its translations folder. Any may be missing, and those texts then stay
// as written.
void UseLanguage(const QLocale& language);
// The language last given to UseLanguage; the system's until then.
QLocale LanguageInUse();

// The windows' languages by their command-line names: "zh" (Simplified Chinese) and "en". nullopt
// for any other name.
std::optional<QLocale> LanguageNamed(const QString& name);
// The name of one of those languages: "zh" or "en".
QString LanguageName(const QLocale& language);

// The language the operator last chose in the window of `program` ("qv880-config",
// "qv880-station"), kept per user and per program (never in the settings file).
std::optional<QLocale> RememberedLanguage(const QString& program);
void RememberLanguage(const QString& program, const QLocale& language);
