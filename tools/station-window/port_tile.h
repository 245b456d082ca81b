// One port of the station: its short name and adapter, the step of the module in hand with a bar,
// then the verdict as a large word with its colour and its icon, the ID, why it failed and the time
// taken. It keeps its last result until the next module comes on the port; a port that is gone is
// greyed out. Drawn rather than built of labels, so every text scales with the tile.
#pragma once

#include <QDateTime>
#include <QWidget>
#include <optional>

#include "production/station_events.h"

class PortTile : public QWidget {
    Q_OBJECT
public:
    explicit PortTile(const QString& path, QWidget* parent = nullptr);

    void Appeared(const ModuleAppearance& module);
    void Queued(QueueReason reason);
    void Stepped(const ModuleStepChange& change);
    void Finished(const ModuleEnd& end);
    void Gone();

    const QString& path() const { return path_; }
    bool isGone() const { return gone_; }
    bool inHand() const { return step_.has_value() || queued_; }
    std::optional<ModuleVerdict> verdict() const;
    // The verdict word's font size in pixels at the tile's present size.
    int VerdictPixelSize() const;

    // What the tile shows, as one text: for tests and for screen readers.
    QString Description() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where each part of the tile goes at its present size, and the fonts that fill it.
    struct Geometry {
        QRectF frame;
        double pad = 0;
        QRectF top;      // the port's name and the adapter's serial number
        QRectF verdict;  // the verdict's word and icon
        QRectF reason;   // why it failed
        QRectF bottom;   // the ID and the time taken
        QFont heading;
        QFont line;
        QFont big;
    };
    Geometry LayOut() const;
    void Changed();

    QString path_;
    QString serialNumber_;
    std::optional<QueueReason> queued_;
    std::optional<ModuleStep> step_;
    QDateTime openedAt_;            // when the module in hand reached its first step
    QDateTime stepAt_;              // and its present one
    std::optional<ModuleEnd> end_;  // the last result; kept until the next module
    bool gone_ = false;
};
