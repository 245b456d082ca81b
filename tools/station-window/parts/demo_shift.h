// A shift without hardware, for someone learning the station: waves of simulated modules plugged
// into a private temporary folder. Each module is a qv880-sim process whose pseudo-terminal is linked
// in the folder (ttyDEMO1, ttyDEMO2, ...); it goes away once its exchange is over, as a module taken
// off the bench, and the next wave comes a few seconds after the last module of a wave is gone.
// Each wave is mostly good modules, with one that keeps its own ID whatever is written (its read-back
// differs), one that never answers and one pulled off in the middle of its exchange.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

class QProcess;
class QTemporaryDir;

class DemoShift : public QObject {
    Q_OBJECT

public:
    // Good modules in each wave, besides the three that fail.
    static constexpr int kGoodPerWave = 5;

    explicit DemoShift(QObject* parent = nullptr);
    ~DemoShift() override;

    // Makes the folder and plugs in the first wave. False, with the reason, when the simulator is
    // not found or the folder cannot be made.
    bool Start(QString* error);
    // Ends every simulator (their links go with them) and removes the folder.
    void Stop();

    // What the station is to watch: the folder's ttyDEMO* links.
    QStringList WatchPatterns() const;
    QString Folder() const;

    // The simulator to run; by default qv880-sim beside this program, then on PATH.
    void setSimulatorProgram(const QString& program) { simulator_ = program; }
    // The running simulators' process IDs.
    QList<qint64> SimulatorProcesses() const;

signals:
    // Something the demo could not do (a simulator that did not start); it goes on without it.
    void problem(const QString& text);

private:
    // One module of a wave: the simulator's options beyond its link.
    struct Plan {
        QStringList options;
    };

    void PlanWave();
    void PlugNext();
    void ModuleGone(QProcess* module);
    void EndWave();
    static void EndModule(QProcess* module);

    QString simulator_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::vector<QProcess*> modules_;  // plugged in and not yet gone
    std::vector<Plan> toPlug_;        // the rest of the current wave
    int plugged_ = 0;                 // numbers the links of a wave
    QTimer plugTimer_;                // the next module of the wave
    QTimer waveTimer_;                // the next wave
    QTimer lifeTimer_;                // a wave's modules are taken off after this at the latest
};
