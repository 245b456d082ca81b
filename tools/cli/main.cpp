#include <QCoreApplication>
#include <iostream>

#include "tools/cli/cli_app.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return RunCli(arguments, std::cout, std::cerr);
}
