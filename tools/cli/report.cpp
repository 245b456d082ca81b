#include "tools/cli/report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <iomanip>

#include "tools/cli/echo_text.h"

namespace {

bool Differs(const ModuleReport& report, Field field) {
    return std::find(report.differing.begin(), report.differing.end(), field) != report.differing.end();
}

std::string Headline(const ModuleReport& r) {
    if (r.status == kExitVerified) return r.command == Command::kWrite ? "written and verified" : "read";
    if (r.status == kExitNotSaved) return "written and verified, but the settings were not saved";
    std::string line = ExitStatusWord(r.status);
    if (r.status == kExitDiffers) line = "written, but the read-back differs";
    if (r.command == Command::kWrite && r.status != kExitDiffers) {
        line += r.acknowledged ? " (written, not verified)"
                : r.written    ? " (sent, not acknowledged)"
                               : " (nothing written)";
    }
    return line;
}

// A set to write and a read-back, field by field, for the JSON builder below.
qint64 AddressOf(const RFSettings& s, const ParameterField& f) { return s.*f.address; }
qint64 AddressOf(const RFReadBack& r, const ParameterField& f) { return r.*f.readBackAddress; }
std::optional<std::string> TextOf(const RFSettings& s, Field field) { return SettingsText(s, field); }
std::optional<std::string> TextOf(const RFReadBack& r, Field field) {
    if (field == Field::kFrequency && !r.frequencyText) return std::nullopt;
    return ReadBackText(r, field);
}

// The eight fields: addresses as numbers, the rest as text, a missing frequency as null.
template <typename Record>
QJsonValue FieldsJson(const std::optional<Record>& record) {
    if (!record) return QJsonValue::Null;
    QJsonObject object;
    for (const Field field : kAllFields) {
        const ParameterField& f = ParameterFieldOf(field);
        const QString key = NamesOf(field).jsonKey;
        if (f.kind == FieldKind::kAddress) {
            object[key] = AddressOf(*record, f);
        } else {
            const auto text = TextOf(*record, field);
            object[key] = text ? QJsonValue(QString::fromStdString(*text)) : QJsonValue::Null;
        }
    }
    return object;
}

}  // namespace

void PrintTable(const ModuleReport& r, std::ostream& out) {
    out << Printable(r.port) << ": " << Headline(r) << "\n";
    const bool writes = r.command == Command::kWrite && r.written;
    if (!writes && !r.readBack) return;

    constexpr int kNameWidth = 13;
    constexpr int kValueWidth = 13;
    if (writes) {
        out << "  " << std::left << std::setw(kNameWidth) << "" << std::setw(kValueWidth) << "written"
            << "read back\n";
    }
    for (const Field field : kAllFields) {
        out << "  " << std::left << std::setw(kNameWidth) << FieldName(field);
        const std::string readBack = r.readBack ? ReadBackText(*r.readBack, field) : "";
        if (writes) {
            out << std::setw(kValueWidth) << SettingsText(*r.written, field) << readBack;
            if (Differs(r, field)) out << "   <- differs";
        } else {
            out << readBack;
        }
        out << "\n";
    }
}

QJsonObject ReportJson(const ModuleReport& r) {
    QJsonArray differing;
    for (const Field field : r.differing) differing.append(NamesOf(field).jsonKey);
    QJsonArray messages;
    for (const std::string& message : r.messages) messages.append(QString::fromStdString(message));
    QJsonObject object;
    object["port"] = QString::fromStdString(r.port);
    object["command"] = r.command == Command::kWrite ? "write" : "read";
    object["written"] = FieldsJson(r.written);
    object["acknowledged"] = r.acknowledged;
    // With --save, once the module acknowledged: whether the settings file kept the set, and why not.
    if (r.saved) {
        object["saved"] = r.saved->kept;
        if (!r.saved->kept) object["save_error"] = QString::fromStdString(r.saved->reason);
    }
    object["read_back"] = FieldsJson(r.readBack);
    object["differing"] = differing;
    object["result"] = ExitStatusWord(r.status);
    object["status"] = r.status;
    object["messages"] = messages;
    object["ms"] = r.elapsedMs;
    return object;
}

void PrintJson(const ModuleReport& r, std::ostream& out) {
    out << QJsonDocument(ReportJson(r)).toJson(QJsonDocument::Compact).toStdString() << "\n";
}
