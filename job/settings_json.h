// A module's eight parameters as JSON, as `qv880 --json` prints them and a station's records keep
// them: snake_case keys, numbers as numbers, frequencies as text and list values in the compact
// form the options take ("20 dBm", "9.6 kbps", "8N1").
#pragma once

#include <QJsonObject>

#include "protocol/frames.h"

// The eight parameters by their JSON keys: band, frequency, local_id, target, rf_rate, power,
// uart_rate, uart_format. A read-back without a frequency has null there.
QJsonObject SettingsJson(const RFSettings& settings);
QJsonObject ReadBackJson(const RFReadBack& readBack);
