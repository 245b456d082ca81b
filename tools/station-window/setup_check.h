// The station's set-up as the operator typed it, judged before Start by the same functions the
// command line judges `qv880 station` with: each refusal next to the field it concerns, in the
// window's language, saying what is allowed.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "job/module_fields.h"
#include "production/station_settings.h"

// The set-up's fields by the names their widgets carry: the profile's fields by FieldName() ("band",
// "rf-rate"), and these.
inline constexpr const char* kIdRangeField = "id-range";
inline constexpr const char* kDatabaseField = "db";
inline constexpr const char* kNameField = "name";
inline constexpr const char* kWatchField = "watch";
inline constexpr const char* kFromIniField = "from-ini";

struct SetupInput {
    // List fields by their list index; missing or -1: the module keeps its own value.
    std::map<Field, int> lists;
    QString frequency;  // empty: the module keeps its own
    QString target;     // empty: the module keeps its own
    QString idRange;    // "FIRST-LAST"
    QString database;   // a SQLite file's path, or a postgresql:// URL without a password
    QString name;       // empty: the host name
    QStringList watch;  // device patterns
};

struct SetupRefusal {
    QString field;  // one of the names above
    QString text;   // in the window's language
};

struct CheckedSetup {
    StationSettings settings;
    SettingsChoice profile;
    std::vector<SetupRefusal> refusals;  // empty: the station may start
};

CheckedSetup CheckSetup(const SetupInput& input);

// The database field's text as a URL: a path becomes sqlite:PATH; a URL stays as it is.
QString DatabaseUrlText(const QString& field);

// A PostgreSQL URL that carries a password ("postgresql://me:secret@host/db", or "?password="):
// the URL without it, and the password, decoded. Nothing when the text holds no password.
struct SplitPassword {
    QString url;
    QString password;
};
std::optional<SplitPassword> TakePasswordOutOfUrl(const QString& text);
