// qv880's machine format, shared by every command that prints --json: one object per line, each
// with the format's version, snake_case keys, numbers as numbers, frequencies as text and list
// values in the compact form the options take ("20 dBm", "9.6 kbps", "8N1"). A change that could
// break a reader raises kJsonFormatVersion; adding a key does not.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <ostream>
#include <vector>

#include "job/job_message.h"
#include "job/settings_json.h"

// 2: `result` words of two parts are hyphenated ("no-reply"), as in the records.
inline constexpr int kJsonFormatVersion = 2;
inline constexpr const char* kJsonFormatKey = "format_version";

// [{"code": "no_reply", "text": "..."}, ...]; a note has "note": true.
QJsonArray MessagesJson(const std::vector<JobMessage>& messages);

// `object` with the format version, on one line.
void PrintJsonLine(QJsonObject object, std::ostream& out);
