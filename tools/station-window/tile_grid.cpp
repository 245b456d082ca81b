#include "tools/station-window/tile_grid.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "tools/station-window/port_tile.h"

namespace {

constexpr double kBestAspect = 2.0;  // width to height: room for the word, its icon and a line
constexpr int kGap = 6;
// A few ports need no wall of colour: a tile grows no larger than this.
constexpr double kLargestTileWidth = 560;
constexpr double kLargestTileHeight = 300;
// About the smallest tile whose verdict still has kMinimumVerdictPixels: the word takes a little over
// a third of the tile's height and a fifth of its width (see PortTile::LayOut).
constexpr int kMinimumTileHeight = static_cast<int>(TileGrid::kMinimumVerdictPixels / 0.36) + 1;
constexpr int kMinimumTileWidth = static_cast<int>(TileGrid::kMinimumVerdictPixels * 5.8) + 1;

// "ttyUSB2" before "ttyUSB10": runs of digits compared as numbers, the rest as text.
bool NaturalLess(const QString& a, const QString& b) {
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int endA = i;
            int endB = j;
            while (endA < a.size() && a[endA].isDigit()) ++endA;
            while (endB < b.size() && b[endB].isDigit()) ++endB;
            const QString numberA = a.mid(i, endA - i);
            const QString numberB = b.mid(j, endB - j);
            const qulonglong valueA = numberA.toULongLong();
            const qulonglong valueB = numberB.toULongLong();
            if (valueA != valueB) return valueA < valueB;
            if (numberA != numberB) return numberA < numberB;
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

}  // namespace

TileGrid::TileGrid(QWidget* parent) : QWidget(parent), tiles_(NaturalLess) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

PortTile& TileGrid::TileOf(const QString& path) {
    if (PortTile* tile = FindTile(path)) return *tile;
    auto* tile = new PortTile(path, this);
    tiles_.emplace(path, tile);
    tile->show();
    Reflow();
    return *tile;
}

PortTile* TileGrid::FindTile(const QString& path) const {
    const auto found = tiles_.find(path);
    return found == tiles_.end() ? nullptr : found->second;
}

std::vector<PortTile*> TileGrid::Tiles() const {
    std::vector<PortTile*> tiles;
    for (const auto& [path, tile] : tiles_) tiles.push_back(tile);
    return tiles;
}

TileGrid::Flow TileGrid::FlowFor(const QSize& room) const {
    const int count = std::max<int>(1, tiles_.size());
    Flow best;
    double bestScore = -1;
    for (int columns = 1; columns <= count; ++columns) {
        const int rows = (count + columns - 1) / columns;
        const double w = double(room.width() - kGap * (columns - 1)) / columns;
        double h = double(room.height() - kGap * (rows - 1)) / rows;
        h = std::min(h, w / kBestAspect * 1.6);  // never much taller than wide
        // The tile's usable size at the best shape: what the verdict word scales with.
        const double score = std::min(w / kBestAspect, h);
        if (score > bestScore) {
            bestScore = score;
            best = {columns, rows, QSizeF(w, h)};
        }
    }
    best.tile = QSizeF(std::clamp<double>(best.tile.width(), kMinimumTileWidth, kLargestTileWidth),
                       std::clamp<double>(best.tile.height(), kMinimumTileHeight, kLargestTileHeight));
    return best;
}

void TileGrid::FillRoomOf(QWidget* viewport) {
    viewport_ = viewport;
    viewport->installEventFilter(this);
    Reflow();
}

bool TileGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) Reflow();
    return QWidget::eventFilter(watched, event);
}

QSize TileGrid::sizeHint() const { return QSize(800, 500); }

void TileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Reflow();
}

void TileGrid::Reflow() {
    const QSize room = viewport_ ? viewport_->size() : size();
    const Flow flow = FlowFor(room);
    // Taller than the room when the tiles would be too small otherwise: the scroll area scrolls.
    const int needed = int(std::ceil(flow.rows * flow.tile.height() + (flow.rows - 1) * kGap));
    setMinimumHeight(viewport_ && needed > room.height() ? needed : 0);
    int index = 0;
    for (const auto& [path, tile] : tiles_) {
        const int row = index / flow.columns;
        const int column = index % flow.columns;
        tile->setGeometry(int(column * (flow.tile.width() + kGap)), int(row * (flow.tile.height() + kGap)),
                          int(flow.tile.width()), int(flow.tile.height()));
        ++index;
    }
}
