// A station engine in a process of its own, on the bench folder given as its argument, to be
// killed mid-write: what a station leaves when its process dies is read by the next one.
#include <QCoreApplication>

#include "tests/production/station_engine_fixture.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 64;
    StationEngine engine(engine_test::Settings(QString::fromLocal8Bit(argv[1]), 0, {1000, 1099}),
                         engine_test::Profile());
    engine.Run();
    return 0;
}
