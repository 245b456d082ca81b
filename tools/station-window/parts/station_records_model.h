// The records table's rows. A refresh that only brings newer records inserts them at the top, so
// the view keeps its scroll position and selection; anything else replaces the rows.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "tools/station-window/parts/station_record_rows.h"

class StationRecordsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kTime, kPort, kId, kResult, kReason, kColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<StationRecordRow> rows);
    const std::vector<StationRecordRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<StationRecordRow> rows_;  // newest first
};
