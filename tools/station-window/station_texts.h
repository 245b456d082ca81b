// The words the station window puts on what the engine tells, in the window's language: a step, a
// verdict, why a module failed, a field's label. Looked up whenever something is drawn, so a change
// of language shows at once.
#pragma once

#include <QString>

#include "production/station_events.h"

QString StepText(ModuleStep step);
// How far a module in hand is, from 0 (opening) to 1 (recorded).
double StepFraction(ModuleStep step);

QString VerdictWord(ModuleVerdict verdict);  // "PASS", "FAIL", "SKIP"
// Why a module failed, in a line: the fields that differ, what the exchange or the database did.
QString FailureText(const ModuleEnd& end);
// The same in full, for a tooltip: with the messages of the exchange and the database's own words.
QString FailureDetails(const ModuleEnd& end);

QString FieldLabel(Field field);

// The port's short name: "ttyUSB3" for /dev/ttyUSB3.
QString ShortPortName(const QString& path);
