// `fault_test --figures`: two figures of the station against a shared PostgreSQL database that
// goes away, each printed beside its target; nothing is asserted (bench/faults.sh).
#pragma once

#include <QStringList>

// Prints the figures; 0 when they were taken (met or not) or PostgreSQL is not installed, 2 when
// the run itself went wrong.
int RunFigures(const QStringList& arguments);
