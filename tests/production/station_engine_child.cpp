// A station engine in a process of its own, on the bench folder given as its first argument, with
// the limit given as its second (none by default): to be killed mid-write, or run with a library
// preloaded. It says "watching" on its standard output once it watches for modules, and ends with
// 0 when every module it handled was verified.
#include <QCoreApplication>
#include <cstdio>

#include "tests/production/station_engine_fixture.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 3) return 64;
    const int limit = argc == 3 ? QByteArray(argv[2]).toInt() : 0;
    StationEngine engine(engine_test::Settings(QString::fromLocal8Bit(argv[1]), limit, {1000, 1099}),
                         engine_test::Profile());
    QObject::connect(&engine, &StationEngine::started, [](const StationStart& start) {
        if (!start.watching) return;
        std::puts("watching");
        std::fflush(stdout);
    });
    const StationEnd end = engine.Run();
    return end.results == std::set<JobResult>{JobResult::kVerified} && !end.interrupted ? 0 : 1;
}
