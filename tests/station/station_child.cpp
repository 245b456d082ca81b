// A station process for the tests that need more than one, or one to kill:
//   station_child URL STATION RANGE run COUNT LEASE  prints "ready", waits for a line, then takes
//                                                COUNT IDs in leases of LEASE, recording a pass for
//                                                each and printing "id N"; "used-up" when the range
//                                                runs out; then settles its run
//   station_child URL STATION RANGE hold-reserved  leases three IDs, prints "id N" of the first,
//                                                and waits
// Waiting means reading standard input until it ends, so a child left behind by a dead test exits.
#include <QCoreApplication>
#include <algorithm>
#include <iostream>
#include <string>

#include "station/id_allocator.h"
#include "station/record_store.h"
#include "station/station_registry.h"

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
    const QString run = args[2] + QStringLiteral("-run");
    StationRegistry(db).Register(run, QStringLiteral("child-host"), QCoreApplication::applicationPid(), {},
                                 *range);
    if (mode == QLatin1String("run")) {
        const int count = args.value(5).toInt();
        const int leaseSize = std::max(1, args.value(6).toInt());
        Say("ready");
        std::string go;
        std::getline(std::cin, go);
        qint64 seq = 0;
        for (int got = 0; got < count;) {
            const std::vector<qint64> leased = allocator.Lease(run, QStringLiteral("child-host"), leaseSize);
            if (leased.empty()) {
                Say("used-up");
                break;
            }
            for (const qint64 id : leased) {
                if (got == count) break;
                StationRecord record;
                record.runId = run;
                record.seq = ++seq;
                record.port = QStringLiteral("/dev/ttyUSB%1").arg(seq);
                record.localId = id;
                records.Commit(record);
                Say("id " + std::to_string(id));
                ++got;
            }
        }
        allocator.Settle(run, {});
        return 0;
    }
    const std::vector<qint64> leased = allocator.Lease(run, QStringLiteral("child-host"), 3);
    if (leased.empty()) throw StationError("the range is used up");
    Say("id " + std::to_string(leased.front()));
    WaitForInputToEnd();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::cerr << "usage: station_child URL STATION RANGE run COUNT LEASE | hold-reserved\n";
        return 2;
    }
    try {
        return Run(args);
    } catch (const StationError& error) {
        std::cerr << "error: " << error.what() << "\n";
        return 1;
    }
}
