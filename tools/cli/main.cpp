/*
 * Installs the message filter before QCoreApplication is constructed, then exits with the status
 * RunCli returns.
 */
#include <QCoreApplication>
#include <iostream>

#include "tools/cli/argument_bytes.h"
#include "tools/cli/cli_app.h"
#include "tools/cli/qt_messages.h"

int main(int argc, char* argv[]) {
    InstallQtMessageFilter();
    QCoreApplication app(argc, argv);
    return RunCli(CommandLineArguments(argc, argv), std::cout, std::cerr);
}
