#include "tools/station-window/parts/demo_shift.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <random>

namespace {

constexpr char kSimulatorName[] = "qv880-sim";
constexpr char kLinkPrefix[] = "ttyDEMO";
// Modules of a wave come one after another, as hands plug them in.
constexpr int kPlugIntervalMs = 400;
// The pause between one wave gone and the next.
constexpr int kWaveIntervalMs = 3000;
// A module still in after this (the one that never answers, or any when no station runs) is taken off.
constexpr int kModuleLifeMs = 8000;
// Frames a module answers before it is taken off: the read, the write and the read-back.
constexpr int kExchangeFrames = 3;
constexpr int kEndMs = 1000;

QString FindSimulator() {
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kSimulatorName));
    if (QFileInfo(beside).isExecutable()) return beside;
    return QStandardPaths::findExecutable(QLatin1String(kSimulatorName));
}

}  // namespace

DemoShift::DemoShift(QObject* parent) : QObject(parent) {
    plugTimer_.setInterval(kPlugIntervalMs);
    waveTimer_.setSingleShot(true);
    waveTimer_.setInterval(kWaveIntervalMs);
    lifeTimer_.setSingleShot(true);
    lifeTimer_.setInterval(kModuleLifeMs);
    connect(&plugTimer_, &QTimer::timeout, this, &DemoShift::PlugNext);
    connect(&waveTimer_, &QTimer::timeout, this, &DemoShift::PlanWave);
    connect(&lifeTimer_, &QTimer::timeout, this, &DemoShift::EndWave);
}

DemoShift::~DemoShift() { Stop(); }

bool DemoShift::Start(QString* error) {
    Stop();
    const QString program = simulator_.isEmpty() ? FindSimulator() : simulator_;
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        if (error) {
            *error = tr("The demo needs the module simulator %1, beside this program or on PATH; it is not "
                        "there.")
                         .arg(program.isEmpty() ? QLatin1String(kSimulatorName) : program);
        }
        return false;
    }
    simulator_ = program;
    folder_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("qv880-demo-XXXXXX")));
    if (!folder_->isValid()) {
        if (error) *error = tr("Could not make the demo's folder: %1").arg(folder_->errorString());
        folder_.reset();
        return false;
    }
    plugged_ = 0;
    PlanWave();
    return true;
}

void DemoShift::Stop() {
    plugTimer_.stop();
    waveTimer_.stop();
    lifeTimer_.stop();
    toPlug_.clear();
    for (QProcess* module : std::exchange(modules_, {})) {
        disconnect(module, nullptr, this, nullptr);
        EndModule(module);
        delete module;
    }
    folder_.reset();  // removes the folder and whatever a killed simulator left in it
}

QStringList DemoShift::WatchPatterns() const {
    return folder_
               ? QStringList{QDir(folder_->path()).filePath(QLatin1String(kLinkPrefix) + QLatin1Char('*'))}
               : QStringList();
}

QString DemoShift::Folder() const { return folder_ ? folder_->path() : QString(); }

QList<qint64> DemoShift::SimulatorProcesses() const {
    QList<qint64> pids;
    for (const QProcess* module : modules_) {
        if (module->processId() > 0) pids.append(module->processId());
    }
    return pids;
}

void DemoShift::PlanWave() {
    const QStringList lineTiming = {QStringLiteral("--line-timing")};
    const QString exchange = QString::number(kExchangeFrames);
    std::vector<Plan> wave;
    for (int k = 0; k < kGoodPerWave; ++k)
        wave.push_back({lineTiming + QStringList{"--hangup-after", exchange}});
    // Keeps the ID it was made with, whatever is written: the read-back differs.
    wave.push_back({lineTiming + QStringList{"--ignore", "local-id=12345", "--hangup-after", exchange}});
    // Never answers: the station gives up on it, and it is taken off at the end of its life.
    wave.push_back({lineTiming + QStringList{"--silent"}});
    // Pulled off after answering the first read, while the station writes to it.
    wave.push_back({lineTiming + QStringList{"--hangup-after", "1"}});
    // The failing ones at different places each wave, as they come on a real bench.
    std::shuffle(wave.begin(), wave.end(), std::mt19937(std::random_device{}()));
    // The same ports every wave, as on a bench: a wave comes once the last one has left them all.
    plugged_ = 0;
    toPlug_ = std::move(wave);
    PlugNext();
    plugTimer_.start();
    lifeTimer_.start(kModuleLifeMs + kPlugIntervalMs * int(toPlug_.size()));
}

void DemoShift::PlugNext() {
    if (toPlug_.empty()) {
        plugTimer_.stop();
        return;
    }
    const Plan plan = toPlug_.front();
    toPlug_.erase(toPlug_.begin());
    const QString link =
        QDir(folder_->path()).filePath(QLatin1String(kLinkPrefix) + QString::number(++plugged_));
    auto* module = new QProcess;
    // The simulator's greeting and anything it says are of no use here.
    module->setStandardOutputFile(QProcess::nullDevice());
    module->setStandardErrorFile(QProcess::nullDevice());
    connect(module, &QProcess::finished, this, [this, module] { ModuleGone(module); });
    connect(module, &QProcess::errorOccurred, this, [this, module](QProcess::ProcessError failure) {
        if (failure != QProcess::FailedToStart) return;
        emit problem(tr("A demo module did not start: %1").arg(module->errorString()));
        ModuleGone(module);
    });
    modules_.push_back(module);
    module->start(simulator_, QStringList{QStringLiteral("--link"), link} + plan.options);
}

void DemoShift::ModuleGone(QProcess* module) {
    const auto found = std::find(modules_.begin(), modules_.end(), module);
    if (found == modules_.end()) return;
    modules_.erase(found);
    module->deleteLater();
    if (modules_.empty() && toPlug_.empty()) {
        lifeTimer_.stop();
        waveTimer_.start();
    }
}

void DemoShift::EndWave() {
    // Taken off: the simulator removes its link as it ends.
    for (QProcess* module : modules_) module->terminate();
}

void DemoShift::EndModule(QProcess* module) {
    if (module->state() == QProcess::NotRunning) return;
    module->terminate();
    if (!module->waitForFinished(kEndMs)) {
        module->kill();
        module->waitForFinished(kEndMs);
    }
}
