/*
 * Writes a parameter set or a module's read-back as a JSON object, with the same keys for both.
 * One template walks the fields, and overloads chosen by record type fetch each value.
 */
#include "job/settings_json.h"

#include "protocol/parameter_fields.h"

namespace {

// A 32-bit unsigned address such as 4000000000 does not fit an int; qint64 keeps it positive.
qint64 AddressOf(const RFSettings& s, const ParameterField& f) { return s.*f.address; }
qint64 AddressOf(const RFReadBack& r, const ParameterField& f) { return r.*f.readBackAddress; }
QJsonValue TextOf(const RFSettings& s, Field field) {
    return QString::fromStdString(SettingsText(s, field, ListText::kCompact));
}
QJsonValue TextOf(const RFReadBack& r, Field field) {
    // The key stays in the object with null, so a reader can tell that no frequency was reported.
    if (field == Field::kFrequency && !r.frequencyText) return QJsonValue::Null;
    return QString::fromStdString(ReadBackText(r, field, ListText::kCompact));
}

// Another record type would need its own AddressOf() and TextOf().
template <typename Record>
QJsonObject FieldsJson(const Record& record) {
    QJsonObject object;
    for (const Field field : kAllFields) {
        const ParameterField& f = ParameterFieldOf(field);
        const QString key = NamesOf(field).jsonKey;
        object[key] =
            f.kind == FieldKind::kAddress ? QJsonValue(AddressOf(record, f)) : TextOf(record, field);
    }
    return object;
}

}  // namespace

QJsonObject SettingsJson(const RFSettings& settings) { return FieldsJson(settings); }

QJsonObject ReadBackJson(const RFReadBack& readBack) { return FieldsJson(readBack); }
