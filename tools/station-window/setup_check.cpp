#include "tools/station-window/setup_check.h"

#include <QCoreApplication>
#include <QUrlQuery>
#include <cstring>

#include "protocol/exchange_messages.h"
#include "protocol/module_exchange.h"
#include "protocol/parameter_tables.h"
#include "protocol/unsigned_field.h"

namespace {

// The context the texts are filed under in the catalogue.
class SetupCheck {
    Q_DECLARE_TR_FUNCTIONS(SetupCheck)
};

QString Range(double first, double last, int decimals) {
    return QStringLiteral("%1–%2").arg(first, 0, 'f', decimals).arg(last, 0, 'f', decimals);
}

const QString kAddressRange = Range(0, kMaxModuleAddress, 0);

// Whether the exchange's refusal is `message`. By the text: the same literal seen from two libraries
// need not be at one address (it is in an optimised build, which merges them, and not in a debug one).
bool Is(const char* refusal, const char* message) { return refusal && std::strcmp(refusal, message) == 0; }

// The profile's refusals, in the words of the field they concern. The checks are the exchange's own
// (CModuleExchange::RefusalOf), as `qv880 station` runs them before its first module; the window
// only says which field and what it allows.
void CheckProfile(const SetupInput& input, CheckedSetup& checked) {
    SettingsChoice& profile = checked.profile;
    for (const auto& [field, index] : input.lists) {
        if (index >= 0) profile.SetListEntry(field, index);
    }
    if (!input.frequency.trimmed().isEmpty()) profile.SetFrequency(input.frequency.trimmed().toStdString());
    if (!input.target.trimmed().isEmpty()) {
        const std::optional<uint32_t> target = ParseUnsignedField(input.target.toStdString());
        if (!target) {
            checked.refusals.push_back(
                {FieldName(Field::kTarget), SetupCheck::tr("A whole number, %1").arg(kAddressRange)});
        } else {
            profile.SetAddress(Field::kTarget, *target);
        }
    }

    // The frequency (with its band) and the target each judged on their own, so that each field
    // shows its own refusal at once, not one after the other.
    SettingsChoice frequency;
    if (profile.IsGiven(Field::kBand)) frequency.SetListEntry(Field::kBand, profile.settings().band);
    if (profile.IsGiven(Field::kFrequency)) frequency.SetFrequency(profile.settings().frequencyText);
    const RFSettings given = frequency.CheckableSettings();
    const char* refusal = CModuleExchange::RefusalOf(given);
    if (Is(refusal, kFrequencyNotANumber)) {
        checked.refusals.push_back(
            {FieldName(Field::kFrequency), SetupCheck::tr("A number in MHz, such as 433.5")});
    } else if (refusal) {
        for (std::size_t band = 0; band < kBands.size(); ++band) {
            if (!Is(refusal, kFrequencyOutOfRange[band])) continue;
            // Within the band, it is refused for its length: a frame carries tenths, in five characters.
            bool number = false;
            const double mhz = QString::fromStdString(given.frequencyText).toDouble(&number);
            if (number && mhz >= kBands[band].minMHz && mhz <= kBands[band].maxMHz) {
                checked.refusals.push_back(
                    {FieldName(Field::kFrequency), SetupCheck::tr("Steps of 0.1 MHz, such as 433.5")});
                continue;
            }
            checked.refusals.push_back(
                {FieldName(Field::kFrequency), SetupCheck::tr("Outside the %1 band: %2 MHz")
                                                   .arg(QString::fromLatin1(kBands[band].text))
                                                   .arg(Range(kBands[band].minMHz, kBands[band].maxMHz, 1))});
        }
    } else if (FrequencyFinerThanStep(given)) {
        checked.refusals.push_back(
            {FieldName(Field::kFrequency), SetupCheck::tr("Steps of 0.1 MHz, such as 433.5")});
    }

    SettingsChoice target;
    if (profile.IsGiven(Field::kTarget)) target.SetAddress(Field::kTarget, profile.settings().targetAddress);
    if (Is(CModuleExchange::RefusalOf(target.CheckableSettings()), kTargetOutOfRange)) {
        checked.refusals.push_back(
            {FieldName(Field::kTarget), SetupCheck::tr("A whole number, %1").arg(kAddressRange)});
    }
}

void CheckStation(const SetupInput& input, CheckedSetup& checked) {
    StationSettings& settings = checked.settings;
    QString problem;
    const std::optional<IdRange> range = ParseIdRange(input.idRange.trimmed(), problem);
    if (!range || range->last > static_cast<qint64>(kMaxModuleAddress)) {
        checked.refusals.push_back(
            {kIdRangeField, SetupCheck::tr("FIRST-LAST, such as 1000-1999, within %1").arg(kAddressRange)});
    } else {
        settings.range = *range;
    }

    const QString database = input.database.trimmed();
    const std::optional<DatabaseUrl> url =
        database.isEmpty() ? std::nullopt : ParseDatabaseUrl(DatabaseUrlText(database), problem);
    if (!url) {
        QString text = SetupCheck::tr("A SQLite file, or postgresql://USER@HOST:PORT/DATABASE");
        if (!database.isEmpty()) text += QStringLiteral(" (%1)").arg(problem);
        checked.refusals.push_back({kDatabaseField, text});
    } else {
        settings.database = *url;
    }

    settings.name = input.name.trimmed();

    QStringList patterns;
    for (const QString& pattern : input.watch) {
        if (!pattern.trimmed().isEmpty()) patterns << pattern.trimmed();
    }
    if (patterns.isEmpty()) {
        checked.refusals.push_back(
            {kWatchField, SetupCheck::tr("At least one device pattern, such as /dev/ttyUSB*")});
    }
    for (const QString& text : patterns) {
        const std::optional<WatchPattern> pattern = ParseWatchPattern(text, problem);
        if (!pattern) {
            checked.refusals.push_back(
                {kWatchField,
                 SetupCheck::tr("%1: an absolute path, wildcards in the file name only, such as /dev/ttyUSB*")
                     .arg(text)});
            break;
        }
        settings.patterns.push_back(*pattern);
    }
}

}  // namespace

CheckedSetup CheckSetup(const SetupInput& input) {
    CheckedSetup checked;
    CheckProfile(input, checked);
    CheckStation(input, checked);
    return checked;
}

QString DatabaseUrlText(const QString& field) {
    const QString text = field.trimmed();
    if (text.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive) &&
        text.contains(QLatin1String("://")))
        return text;
    if (text.startsWith(QLatin1String("sqlite:"))) return text;
    return QStringLiteral("sqlite:") + text;
}

std::optional<SplitPassword> TakePasswordOutOfUrl(const QString& text) {
    const int scheme = text.indexOf(QLatin1String("://"));
    if (scheme < 0 || !text.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive)) return std::nullopt;
    SplitPassword split;
    QString rest = text.mid(scheme + 3);
    QString query;
    if (const int mark = rest.indexOf(u'?'); mark >= 0) {
        query = rest.mid(mark + 1);
        rest = rest.left(mark);
    }
    const int slash = rest.indexOf(u'/');
    QString authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash);
    bool found = false;
    if (const int at = authority.lastIndexOf(u'@'); at >= 0) {
        const QString userInfo = authority.left(at);
        if (const int colon = userInfo.indexOf(u':'); colon >= 0) {
            split.password = QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8());
            authority = userInfo.left(colon) + authority.mid(at);
            found = true;
        }
    }
    QStringList kept;
    for (const QString& pair : query.split(u'&', Qt::SkipEmptyParts)) {
        if (pair.startsWith(QLatin1String("password="))) {
            split.password = QUrl::fromPercentEncoding(pair.mid(9).toUtf8());
            found = true;
        } else {
            kept << pair;
        }
    }
    if (!found) return std::nullopt;
    split.url = text.left(scheme + 3) + authority + path;
    if (!kept.isEmpty()) split.url += u'?' + kept.join(u'&');
    return split;
}
