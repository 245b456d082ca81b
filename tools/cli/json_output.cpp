/*
 * Turns messages into JSON arrays and prints objects as compact single lines.
 */
#include "tools/cli/json_output.h"

#include <QJsonDocument>

QJsonArray MessagesJson(const std::vector<JobMessage>& messages) {
    QJsonArray array;
    for (const JobMessage& m : messages) {
        QJsonObject object{{"code", QString::fromStdString(m.code)},
                           {"text", QString::fromStdString(m.text)},
                           {"english", QString::fromStdString(m.sentence())}};
        if (m.note) object["note"] = true;
        array.append(object);
    }
    return array;
}

// Works on its own copy, so the caller's object stays unchanged; a version key already in it is
// overwritten.
void PrintJsonLine(QJsonObject object, std::ostream& out) {
    object[kJsonFormatKey] = kJsonFormatVersion;
    out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << "\n";
}
