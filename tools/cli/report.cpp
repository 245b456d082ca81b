#include "tools/cli/report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <iomanip>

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

QJsonValue SettingsJson(const std::optional<RFSettings>& settings) {
    if (!settings) return QJsonValue::Null;
    QJsonObject object;
    for (const Field field : kAllFields) {
        const QString name = FieldName(field);
        if (field == Field::kLocalId) {
            object[name] = static_cast<qint64>(settings->localId);
        } else if (field == Field::kTarget) {
            object[name] = static_cast<qint64>(settings->targetAddress);
        } else {
            object[name] = QString::fromStdString(SettingsText(*settings, field));
        }
    }
    return object;
}

QJsonValue ReadBackJson(const std::optional<RFReadBack>& readBack) {
    if (!readBack) return QJsonValue::Null;
    QJsonObject object;
    for (const Field field : kAllFields) {
        const QString name = FieldName(field);
        if (field == Field::kLocalId) {
            object[name] = readBack->localId;
        } else if (field == Field::kTarget) {
            object[name] = readBack->targetAddress;
        } else if (field == Field::kFrequency && !readBack->frequencyText) {
            object[name] = QJsonValue::Null;
        } else {
            object[name] = QString::fromStdString(ReadBackText(*readBack, field));
        }
    }
    return object;
}

}  // namespace

void PrintTable(const ModuleReport& r, std::ostream& out) {
    out << r.port << ": " << Headline(r) << "\n";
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
    for (const Field field : r.differing) differing.append(FieldName(field));
    QJsonArray messages;
    for (const std::string& message : r.messages) messages.append(QString::fromStdString(message));
    QJsonObject object;
    object["port"] = QString::fromStdString(r.port);
    object["command"] = r.command == Command::kWrite ? "write" : "read";
    object["written"] = SettingsJson(r.written);
    object["acknowledged"] = r.acknowledged;
    // With --save, once the module acknowledged: whether the settings file kept the set, and why not.
    if (r.saved) {
        object["saved"] = r.saved->kept;
        if (!r.saved->kept) object["save_error"] = QString::fromStdString(r.saved->reason);
    }
    object["read_back"] = ReadBackJson(r.readBack);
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
