// qv880's machine format, shared by every command that prints --json: one object per line, each
// with the format's version, snake_case keys, numbers as numbers, frequencies as text and list
// values in the compact form the options take ("20 dBm", "9.6 kbps", "8N1"). A change that could
// break a reader raises kJsonFormatVersion; adding a key does not.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <ostream>
#include <vector>

#include "protocol/frames.h"
#include "tools/cli/cli_message.h"

// 2: `result` words of two parts are hyphenated ("no-reply"), as in the records.
inline constexpr int kJsonFormatVersion = 2;
inline constexpr const char* kJsonFormatKey = "format_version";

// The eight parameters by their JSON keys: band, frequency, local_id, target, rf_rate, power,
// uart_rate, uart_format. A read-back without a frequency has null there.
QJsonObject SettingsJson(const RFSettings& settings);
QJsonObject ReadBackJson(const RFReadBack& readBack);

// [{"code": "no_reply", "text": "..."}, ...]; a note has "note": true.
QJsonArray MessagesJson(const std::vector<CliMessage>& messages);

// `object` with the format version, on one line.
void PrintJsonLine(QJsonObject object, std::ostream& out);
