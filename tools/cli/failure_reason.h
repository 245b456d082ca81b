// Why a module failed or an ID was spent without a pass, in one English sentence, for
// `records --failures` and `records --ids --burnt`. A record keeps its message as shown, which for
// a box of the exchange is the window's own (Chinese) text; its code says the same in English.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

struct FailureFacts {
    QString result;  // the record's result, or the ID's reason: "differs", "interrupted", ...
    QStringList differing;
    QString messageCode;
    QString messageText;
    QString received;  // hex, as stored
};

std::string FailureReason(const FailureFacts& facts);
