// Qt's own messages kept off the operator's terminal: the tool says what went wrong in its own
// words, and a library's debug output or warning (a driver's, a thread's) would only confuse.
#pragma once

// Drops Qt's debug, info and warning messages; critical and fatal ones go to standard error as
// "qv880: ...". With QV880_QT_MESSAGES=1 in the environment every message goes through, for a
// developer.
void InstallQtMessageFilter();
