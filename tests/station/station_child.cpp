// A station process for the tests that need more than one, or one to kill:
//   station_child URL STATION RANGE run COUNT    prints "ready", waits for a line, then COUNT times
//                                                allocates, marks sent and records a pass, printing
//                                                "id N"; "used-up" when the range runs out
//   station_child URL STATION RANGE hold-reserved  allocates one ID, prints "id N", and waits
//   station_child URL STATION RANGE hold-sent      the same, with the ID marked sent
// Waiting means reading standard input until it ends, so a child left behind by a dead test exits.
#include <QCoreApplication>
#include <iostream>
#include <string>

#include "station/id_allocator.h"
#include "station/record_store.h"

namespace {

void Say(const std::string& line) { std::cout << line << std::endl; }

void WaitForInputToEnd() {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

int Run(const QStringList& args) {
    QString problem;
    const std::optional<DatabaseUrl> url = ParseDatabaseUrl(args[1], problem);
    const std::optional<IdRange> range = ParseIdRange(args[3], problem);
    if (!url || !range) throw StationError(problem.toStdString());
    const QString mode = args[4];

    StationDatabase db(*url, args[2]);
    IdAllocator allocator(db, *range);
    RecordStore records(db);
    if (mode == QLatin1String("run")) {
        const int count = args.value(5).toInt();
        Say("ready");
        std::string go;
        std::getline(std::cin, go);
        for (int i = 0; i < count; ++i) {
            const std::optional<qint64> id = allocator.Allocate();
            if (!id) {
                Say("used-up");
                break;
            }
            allocator.MarkSent(*id);
            StationRecord record;
            record.port = QStringLiteral("/dev/ttyUSB%1").arg(i);
            record.localId = id;
            records.Commit(record);
            Say("id " + std::to_string(*id));
        }
        return 0;
    }
    const std::optional<qint64> id = allocator.Allocate();
    if (!id) throw StationError("the range is used up");
    if (mode == QLatin1String("hold-sent")) allocator.MarkSent(*id);
    Say("id " + std::to_string(*id));
    WaitForInputToEnd();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::cerr << "usage: station_child URL STATION RANGE run COUNT | hold-reserved | hold-sent\n";
        return 2;
    }
    try {
        return Run(args);
    } catch (const StationError& error) {
        std::cerr << "error: " << error.what() << "\n";
        return 1;
    }
}
