// The modules of a fault run: simulators whose links wait in a shelf folder nobody watches. A
// module is plugged into a station's watched folder by moving its link there under a new name, and
// unplugged by moving it back, so that it keeps what it was written from one plug to the next, as
// a real module does. What a module took is read from its log: every write frame it kept.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "tests/support/sim_process.h"

struct KeptWrite {
    double seconds = 0;  // when its last byte came, on the monotonic clock
    qint64 id = 0;       // the local ID it carried
};

class ModuleRack {
public:
    explicit ModuleRack(QString shelf);

    // Starts `count` more modules, each at its home in the shelf; false, with the reason, when one
    // does not come up.
    bool Add(int count, QString& problem);
    int size() const { return int(modules_.size()); }
    // "m07": the module's name, which every port it is plugged at begins with.
    static QString Name(int module);

    // Moves the module's link to `port` (a path in a watched folder); false, with the reason.
    bool Plug(int module, const QString& port, QString& problem);
    // Moves it back home; nothing when it is not plugged.
    bool Unplug(int module, QString& problem);
    QString PortOf(int module) const { return ports_[std::size_t(module)]; }
    // Stops a module for good (it went out in a box); its log stays.
    void Retire(int module);

    // Takes in what the simulators have logged so far; a long run calls it now and then.
    void Collect();
    // Every write frame the module kept, in order.
    std::vector<KeptWrite> KeptWrites(int module);
    // The ID it holds now: that of the last frame it kept; nothing while it holds the factory's.
    std::optional<qint64> HeldId(int module);

private:
    QString Home(int module) const;

    QString shelf_;
    std::vector<std::unique_ptr<SimProcess>> modules_;
    std::vector<QString> ports_;
};
