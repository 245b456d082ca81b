/*
 * Keeps simulated modules running as child processes and moves each one's link between the shelf
 * and a station's folder by renaming it, so that the process and what was written to it carry on
 * from plug to plug. The port kept for a module is empty while its link is on the shelf, and
 * changes only once a rename has succeeded. What a module holds is not asked of it but worked out
 * by replaying the bytes its log says it received.
 */
#include "tests/faults/module_rack.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <utility>

namespace {

// The simulator's frames: a write is its head, eleven parameters and their checksum; the module
// drops a frame whose bytes come further apart than its inter-byte limit, or whose sum is wrong.
constexpr uint8_t kWriteHead = 0xF8;
constexpr std::size_t kFrameLength = 13;
constexpr double kInterByteSeconds = 0.1;

}  // namespace

ModuleRack::ModuleRack(QString shelf) : shelf_(std::move(shelf)) {}

QString ModuleRack::Name(int module) { return QStringLiteral("m%1").arg(module, 2, 10, QLatin1Char('0')); }

QString ModuleRack::Home(int module) const { return QDir(shelf_).filePath(Name(module)); }

bool ModuleRack::Add(int count, QString& problem) {
    // Numbering goes on from the modules already in the rack, so a later call gives each new one a
    // home of its own.
    const int first = size();
    for (int i = 0; i < count; ++i) {
        modules_.push_back(std::make_unique<SimProcess>());
        ports_.emplace_back();
        if (!modules_.back()->Spawn({"--link", Home(first + i).toStdString(), "--log"})) {
            problem = QString::fromStdString(modules_.back()->error());
            return false;
        }
    }
    // Waiting has a loop of its own, so that the simulators come up side by side rather than one
    // after another.
    for (int i = first; i < size(); ++i) {
        if (!modules_[std::size_t(i)]->WaitReady()) {
            problem = QString::fromStdString(modules_[std::size_t(i)]->error());
            return false;
        }
    }
    return true;
}

bool ModuleRack::Plug(int module, const QString& port, QString& problem) {
    if (!Unplug(module, problem)) return false;
    // QFile::rename does not overwrite: if the port's name is taken, the module stays at home and
    // its port stays empty.
    if (!QFile::rename(Home(module), port)) {
        problem = QStringLiteral("cannot plug %1 at %2").arg(Name(module), port);
        return false;
    }
    ports_[std::size_t(module)] = port;
    return true;
}

bool ModuleRack::Unplug(int module, QString& problem) {
    QString& port = ports_[std::size_t(module)];
    if (port.isEmpty()) return true;
    if (!QFile::rename(port, Home(module))) {
        problem = QStringLiteral("cannot unplug %1 from %2").arg(Name(module), port);
        return false;
    }
    port.clear();
    return true;
}

void ModuleRack::Retire(int module) { modules_[std::size_t(module)]->Stop(); }

void ModuleRack::Collect() {
    for (const auto& module : modules_) module->Collect();
}

std::vector<KeptWrite> ModuleRack::KeptWrites(int module) {
    std::vector<KeptWrite> kept;
    std::vector<uint8_t> frame;
    double lastByte = -1;
    for (const SimLogLine& line : modules_[std::size_t(module)]->Log()) {
        if (line.direction != "rx") continue;
        // Bytes of one log line share its time, so only gaps between lines count: a frame half
        // received at 2.00 s is dropped when the next line comes at 2.15 s.
        if (!frame.empty() && line.seconds - lastByte > kInterByteSeconds) frame.clear();
        lastByte = line.seconds;
        for (const uint8_t byte : line.bytes) {
            if (frame.empty()) {
                if (byte == kWriteHead) frame.push_back(byte);
                continue;  // a read request, or noise between frames
            }
            frame.push_back(byte);
            if (frame.size() < kFrameLength) continue;
            // The sum leaves out the head and covers bytes 1 to 11; its low byte must equal byte
            // 12, so a sum of 0x1A5 needs 0xA5. The ID is bytes 5 and 6, high byte first: 0x01 and
            // 0x2C give 300.
            unsigned sum = 0;
            for (std::size_t i = 1; i < kFrameLength - 1; ++i) sum += frame[i];
            if ((sum & 0xFF) == frame[kFrameLength - 1])
                kept.push_back({line.seconds, frame[5] << 8 | frame[6]});
            frame.clear();
        }
    }
    return kept;
}

std::optional<qint64> ModuleRack::HeldId(int module) {
    const std::vector<KeptWrite> kept = KeptWrites(module);
    if (kept.empty()) return std::nullopt;
    return kept.back().id;
}
