// `qv880 station --json`: every event of the engine as one JSON object on a line of standard output,
// so that a factory system follows the station live. The keys are in the README's format section.
#pragma once

#include <QJsonObject>
#include <ostream>

#include "production/station_events.h"

class StationEngine;

class StationJsonPrinter {
public:
    StationJsonPrinter(StationEngine& engine, std::ostream& out);

private:
    void Print(const char* event, QJsonObject object);

    std::ostream& out_;
};
