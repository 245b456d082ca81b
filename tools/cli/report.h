// How the tool prints a module's result: a readable table, or one JSON object per module.
#pragma once

#include <QJsonObject>
#include <ostream>

#include "job/module_job.h"

void PrintTable(const ModuleReport& report, std::ostream& out);
QJsonObject ReportJson(const ModuleReport& report);
// The object on one line.
void PrintJson(const ModuleReport& report, std::ostream& out);
