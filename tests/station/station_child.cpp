// A station process for the tests that need more than one, or one to kill:
//   station_child URL STATION RANGE run COUNT BATCH  prints "ready", waits for a line, then asks
//                                                for COUNT IDs in batches of BATCH, each batch also
//                                                recording a pass for the IDs of the one before,
//                                                printing "id N"; "used-up" when the range runs out
//   station_child URL STATION RANGE hold-reserved  allocates one ID, prints "id N", and waits
// Waiting means reading standard input until it ends, so a child left behind by a dead test exits.
#include <QCoreApplication>
#include <algorithm>
#include <iostream>
#include <string>

#include "station/id_allocator.h"
#include "station/record_store.h"
#include "station/station_batch.h"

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
        const int batchSize = std::max(1, args.value(6).toInt());
        Say("ready");
        std::string go;
        std::getline(std::cin, go);
        StationBatch batch;
        bool usedUp = false;
        for (int asked = 0; !usedUp && (asked < count || !batch.records.empty());) {
            for (int i = 0; i < batchSize && asked < count; ++i, ++asked)
                batch.asks.push_back({static_cast<quint64>(asked), std::nullopt});
            const BatchOutcome outcome = ApplyBatch(db, allocator, records, batch);
            if (!outcome.failure.isEmpty()) throw StationError(outcome.failure.toStdString());
            batch = StationBatch();
            for (const IdAnswer& answer : outcome.ids) {
                if (answer.kind != IdAnswer::Kind::kGranted) {
                    usedUp = true;
                    continue;
                }
                StationRecord record;
                record.port = QStringLiteral("/dev/ttyUSB%1").arg(answer.ticket);
                record.localId = answer.id;
                batch.records.push_back({answer.ticket, record});
                Say("id " + std::to_string(answer.id));
            }
        }
        if (usedUp) Say("used-up");
        if (!batch.records.empty()) {
            const BatchOutcome outcome = ApplyBatch(db, allocator, records, batch);
            if (!outcome.failure.isEmpty()) throw StationError(outcome.failure.toStdString());
        }
        return 0;
    }
    const std::optional<qint64> id = allocator.Allocate();
    if (!id) throw StationError("the range is used up");
    Say("id " + std::to_string(*id));
    WaitForInputToEnd();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::cerr << "usage: station_child URL STATION RANGE run COUNT BATCH | hold-reserved\n";
        return 2;
    }
    try {
        return Run(args);
    } catch (const StationError& error) {
        std::cerr << "error: " << error.what() << "\n";
        return 1;
    }
}
