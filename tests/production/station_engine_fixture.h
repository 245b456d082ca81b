// What the station engine's tests share: a log of everything an engine told, as values, and a bench
// of simulated modules linked in a temporary folder, with the station's SQLite file there too.
#pragma once

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "production/station_engine.h"
#include "tests/support/sim_process.h"

namespace engine_test {

constexpr int kWaitMs = 20000;

// Everything the engine told, in order.
struct EventLog {
    std::vector<StationStart> starts;
    std::vector<QString> openFailures;
    std::map<QString, std::vector<ModuleStep>> steps;  // by port, from its appearance on
    std::map<QString, ModuleEnd> ends;                 // by port: the last module there
    std::vector<ModuleEnd> finished;                   // every module's end, in order
    std::vector<ModuleQueued> queued;
    std::vector<QString> order;  // "appeared PORT", "finished PORT", "summary", "end"
    std::vector<ShiftSummary> summaries;
    std::vector<StationNotice> notices;
    std::vector<StopReason> stops;
    std::vector<StationStopping> stoppings;
    std::vector<StationCounts> counts;
    std::optional<StationEnd> end;

    explicit EventLog(StationEngine& engine) {
        QObject::connect(&engine, &StationEngine::started,
                         [this](const StationStart& s) { starts.push_back(s); });
        QObject::connect(&engine, &StationEngine::openFailed,
                         [this](const QString& reason) { openFailures.push_back(reason); });
        QObject::connect(&engine, &StationEngine::moduleAppeared, [this](const ModuleAppearance& m) {
            order.push_back("appeared " + m.path);
            steps[m.path];
        });
        QObject::connect(&engine, &StationEngine::moduleQueued,
                         [this](const ModuleQueued& q) { queued.push_back(q); });
        QObject::connect(&engine, &StationEngine::stepChanged,
                         [this](const ModuleStepChange& c) { steps[c.path].push_back(c.step); });
        QObject::connect(&engine, &StationEngine::moduleFinished, [this](const ModuleEnd& e) {
            order.push_back("finished " + e.path);
            ends[e.path] = e;
            finished.push_back(e);
        });
        QObject::connect(&engine, &StationEngine::countsChanged,
                         [this](const StationCounts& c) { counts.push_back(c); });
        QObject::connect(&engine, &StationEngine::notice,
                         [this](const StationNotice& n) { notices.push_back(n); });
        QObject::connect(&engine, &StationEngine::stopping, [this](const StationStopping& s) {
            stops.push_back(s.reason);
            stoppings.push_back(s);
        });
        QObject::connect(&engine, &StationEngine::summary, [this](const ShiftSummary& s) {
            order.push_back("summary");
            summaries.push_back(s);
        });
        QObject::connect(&engine, &StationEngine::finished, [this](const StationEnd& e) {
            order.push_back("end");
            end = e;
        });
    }

    // The modules that ended with `verdict`, in order.
    std::vector<ModuleEnd> With(ModuleVerdict verdict) const {
        std::vector<ModuleEnd> found;
        for (const ModuleEnd& e : finished)
            if (e.verdict == verdict) found.push_back(e);
        return found;
    }
};

// A station on the modules linked in `folder`, with IDs 1 to 9 in a SQLite file there.
inline StationSettings Settings(const QString& folder, int limit, IdRange range = {1, 9}) {
    const QDir dir(folder);
    StationSettings settings;
    QString problem;
    settings.patterns = {*ParseWatchPattern(dir.filePath("mod*"), problem)};
    settings.range = range;
    settings.database.path = dir.filePath("station.db");
    settings.name = "engine-1";
    settings.journal = dir.filePath("engine-1.journal");
    settings.limit = limit;
    return settings;
}

// The simulators start with band 433M and 434.0 MHz: this changes the frequency and the power.
inline SettingsChoice Profile() {
    SettingsChoice profile;
    profile.SetListEntry(Field::kBand, 1);  // 433M
    profile.SetFrequency("433.5");
    profile.SetListEntry(Field::kPower, 0);
    return profile;
}

// One row of the station database's `records`.
struct RecordRow {
    QString station;
    QString port;
    std::optional<qint64> id;
    QString result;
    QString differing;
    QString messageCode;
    QString received;  // hex; empty when no reply came
    bool serialNumber = false;
};

// One row of its `ids`.
struct IdRow {
    qint64 id = 0;
    QString state;
    QString reason;
};

// Simulated modules linked in a temporary folder as they are plugged, and the rows a station left
// in the SQLite file there.
class EngineBench {
public:
    EngineBench() {
        // The stations' name locks and default journals, in the bench's own folder.
        qputenv("XDG_STATE_HOME", folder_.filePath("state").toUtf8());
    }
    EngineBench(const EngineBench&) = delete;
    EngineBench& operator=(const EngineBench&) = delete;

    bool valid() const { return folder_.isValid(); }
    const QTemporaryDir& folder() const { return folder_; }
    QString Path(const QString& name) const { return folder_.filePath(name); }

    // Starts a simulator linked at `name` with the options; nullptr when it does not come up.
    SimProcess* Plug(const QString& name, const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments = {"--link", Path(name).toStdString(), "--log"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        sims_.push_back(std::make_unique<SimProcess>());
        SimProcess* sim = sims_.back().get();
        return sim->Spawn(arguments) && sim->WaitReady() ? sim : nullptr;
    }
    // Several at the same moment; empty when one does not come up.
    std::vector<SimProcess*> PlugTogether(const QStringList& names) {
        std::vector<SimProcess*> plugged;
        for (const QString& name : names) {
            sims_.push_back(std::make_unique<SimProcess>());
            plugged.push_back(sims_.back().get());
            if (!plugged.back()->Spawn({"--link", Path(name).toStdString(), "--log"})) return {};
        }
        for (SimProcess* sim : plugged)
            if (!sim->WaitReady()) return {};
        return plugged;
    }
    // Every simulator stopped: their links gone.
    void UnplugAll() { sims_.clear(); }

    std::vector<RecordRow> Records(const QString& file = {}) const {
        std::vector<RecordRow> rows;
        Query(file,
              "SELECT station, port, local_id, result, differing, message_code, received, serial_number "
              "FROM records ORDER BY record_id",
              [&](const QSqlQuery& q) {
                  RecordRow row{q.value(0).toString(), q.value(1).toString(), std::nullopt,
                                q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                                q.value(6).toString(), !q.value(7).isNull()};
                  if (!q.value(2).isNull()) row.id = q.value(2).toLongLong();
                  rows.push_back(row);
              });
        return rows;
    }
    std::vector<IdRow> Ids() const {
        std::vector<IdRow> rows;
        Query({}, "SELECT local_id, state, reason FROM ids ORDER BY local_id", [&](const QSqlQuery& q) {
            rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
        });
        return rows;
    }

private:
    template <typename Row>
    void Query(const QString& file, const char* sql, Row row) const {
        const QString connection = "engine-bench";
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
            db.setDatabaseName(file.isEmpty() ? Path("station.db") : file);
            db.setConnectOptions("QSQLITE_OPEN_READONLY");
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql))
                    while (q.next()) row(q);
            }
        }
        QSqlDatabase::removeDatabase(connection);
    }

    QTemporaryDir folder_;
    std::vector<std::unique_ptr<SimProcess>> sims_;
};

// The local ID a simulator reported in its last read response (bytes 5 and 6, big-endian).
inline qint64 StoredId(SimProcess& module) {
    qint64 id = -1;
    for (const SimLogLine& line : module.Log()) {
        if (line.direction == "tx" && line.bytes.size() == 13 && line.bytes[0] == 0xC9)
            id = line.bytes[5] << 8 | line.bytes[6];
    }
    return id;
}

}  // namespace engine_test
