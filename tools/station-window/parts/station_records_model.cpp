/*
 * Presents station records as a flat table and moves it from one snapshot to the next with little
 * disturbance. SetRows compares the new snapshot with the one held: when records were merely added
 * on top, it announces row removals and insertions, so views can keep their selection; other
 * differences reset the model. Cells are answered straight from the stored rows.
 */
#include "tools/station-window/parts/station_records_model.h"

#include <QBrush>
#include <QColor>
#include <QLocale>
#include <algorithm>

namespace {

// How many rows at the top of `fresh` are new, when what follows them is `old` as it was (the
// list's tail cut at the limit may differ); -1 when the rows changed otherwise.
int NewRowsOnTop(const std::vector<StationRecordRow>& old, const std::vector<StationRecordRow>& fresh) {
    if (old.empty()) return -1;
    // The newest row of old marks where the known rows begin. With old 5 4 3 and fresh 6 5 4 it is
    // found at index 1: one row was added, two are kept, and these match the start of old.
    const auto first = std::find(fresh.begin(), fresh.end(), old.front());
    if (first == fresh.end()) return -1;
    const auto added = first - fresh.begin();
    const std::size_t kept = fresh.size() - std::size_t(added);
    // The size check has to come first, as std::equal reads that many elements of old.
    if (kept > old.size() || !std::equal(first, fresh.end(), old.begin())) return -1;
    return int(added);
}

}  // namespace

void StationRecordsModel::SetRows(std::vector<StationRecordRow> rows) {
    const int added = NewRowsOnTop(rows_, rows);
    if (added == 0 && rows.size() == rows_.size()) return;
    if (added < 0) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // The limit cut the oldest rows off the bottom.
    const std::size_t keep = rows.size() - std::size_t(added);
    // The tail goes before the new rows come in, so its indexes still mean the old positions.
    // Going from 5 4 3 to 6 5 4, row 2 is removed, then row 0 inserted.
    if (keep < rows_.size()) {
        beginRemoveRows({}, int(keep), int(rows_.size()) - 1);
        rows_.resize(keep);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows({}, 0, added - 1);
        rows_.insert(rows_.begin(), rows.begin(), rows.begin() + added);
        endInsertRows();
    }
}

int StationRecordsModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has rows; a record has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int StationRecordsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant StationRecordsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const StationRecordRow& row = rows_[std::size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case kTime:
                return QLocale().toString(row.finishedAt.toLocalTime(),
                                          QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            case kPort:
                return row.port;
            case kId:
                return row.localId ? QVariant(*row.localId) : QVariant(QStringLiteral("-"));
            case kResult:
                return row.result;
            case kReason:
                return row.reason;
        }
    }
    // Whatever is neither a pass nor a skip is drawn red, including a result text this code does
    // not know.
    if (role == Qt::ForegroundRole && index.column() == kResult && row.result != QLatin1String("pass") &&
        row.result != QLatin1String("skipped")) {
        return QBrush(QColor(0xc6, 0x28, 0x28));
    }
    if (role == Qt::ToolTipRole && index.column() == kReason && !row.reason.isEmpty()) return row.reason;
    return {};
}

QVariant StationRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case kTime:
            return tr("Time");
        case kPort:
            return tr("Port");
        case kId:
            return tr("ID");
        case kResult:
            return tr("Result");
        case kReason:
            return tr("Reason");
    }
    return {};
}
