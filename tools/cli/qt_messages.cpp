/*
 * Swaps in a process-wide Qt message handler that lets only critical and fatal messages reach
 * standard error, flushed at once because Qt ends the process after a fatal one.
 */
#include "tools/cli/qt_messages.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace {

void FilterQtMessage(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    std::fprintf(stderr, "qv880: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

void InstallQtMessageFilter() {
    if (qEnvironmentVariableIntValue("QV880_QT_MESSAGES") == 1) return;
    qInstallMessageHandler(FilterQtMessage);
}
