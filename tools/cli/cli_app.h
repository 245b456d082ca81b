// The tool as a whole: parses the command line, runs every module's job concurrently on the
// running event loop and prints the results.
#pragma once

#include <QStringList>
#include <ostream>

// Needs a QCoreApplication. Returns the exit status: the highest of the modules' statuses.
int RunCli(const QStringList& arguments, std::ostream& out, std::ostream& errors);
