// The ports' tiles in a grid that fills its room: as many columns as make the tiles largest at
// about their best shape, re-flowed whenever the room or the number of ports changes; ports in
// natural order (ttyUSB2 before ttyUSB10).
#pragma once

#include <QWidget>
#include <map>

#include "production/station_events.h"

class PortTile;

class TileGrid : public QWidget {
    Q_OBJECT
public:
    // Below this, a tile's verdict would no longer be read from two metres: the grid then asks for
    // more room and its scroll area scrolls, rather than shrinking the tiles further.
    static constexpr int kMinimumVerdictPixels = 28;

    explicit TileGrid(QWidget* parent = nullptr);

    // The tile of `path`, made when the port is first seen.
    PortTile& TileOf(const QString& path);
    PortTile* FindTile(const QString& path) const;
    std::vector<PortTile*> Tiles() const;

    // The room the grid fills: the scroll area's viewport, watched for its size.
    void FillRoomOf(QWidget* viewport);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Flow {
        int columns = 1;
        int rows = 1;
        QSizeF tile;
    };
    Flow FlowFor(const QSize& room) const;
    void Reflow();

    std::map<QString, PortTile*, bool (*)(const QString&, const QString&)> tiles_;
    QWidget* viewport_ = nullptr;
};
