#include <QCoreApplication>
#include <iostream>

#include "tools/cli/argument_bytes.h"
#include "tools/cli/cli_app.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    return RunCli(CommandLineArguments(argc, argv), std::cout, std::cerr);
}
