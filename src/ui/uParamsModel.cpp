/*
 * Presents the shared table rows to a Qt view as one name column and two hose columns. Texts,
 * boldness and editability are read from the rows at each call, so only the difference marks and
 * the bold font are held here. An edit enters through setData, which passes it to the rows and
 * then announces the repaint. Changes made directly to the rows reach the view only when Refresh
 * is called.
 */
#include "ui/uParamsModel.h"

#include <QBrush>
#include <QColor>
#include <utility>

namespace kv {

TParamsModel::TParamsModel(TRows& Rows, QObject* Parent)
    : QAbstractTableModel(Parent), RowsRef(Rows) {
    BoldFont.setBold(true);
}

int TParamsModel::rowCount(const QModelIndex& Parent) const {
    // A valid parent means a cell, and cells have no children: the table is flat.
    return Parent.isValid() ? 0 : static_cast<int>(RowsRef.Rows.size());
}

int TParamsModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : 3;
}

// vstParamsGetText and vstParamsPaintText.
QVariant TParamsModel::data(const QModelIndex& Index, int Role) const {
    // An index can outlive the row it was made for, so the row is checked against the present
    // count.
    if (!Index.isValid() || Index.row() >= rowCount()) return {};
    const int Row = Index.row();
    const int Column = Index.column();
    switch (Role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (Column == 0) return QString::fromStdString(RowsRef.RowText(Row));
            // Hose columns count from 1 and Cur from 0: column 2 reads Cur[1]. The local Row hides
            // the method of that name, hence this->.
            return QString::fromStdString(this->Row(Row).Cur[static_cast<size_t>(Column - 1)]);
        case Qt::FontRole:
            if (Column > 0 && RowsRef.IsBold(Row, Column)) return BoldFont;
            return {};
        case Qt::BackgroundRole:
            if (MarkOf(Row, Column) != nullptr) return QBrush(QColor(255, 214, 214));
            return {};
        case Qt::ToolTipRole:
            if (const TCellDifference* D = MarkOf(Row, Column))
                return QStringLiteral("В устройстве: «%1»").arg(QString::fromStdString(D->Device));
            return {};
        case Qt::TextAlignmentRole:
            if (Column > 0) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        default:
            return {};
    }
}

QVariant TParamsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal) return {};
    if (Role == Qt::DisplayRole) {
        switch (Section) {
            case 0:
                return QStringLiteral("Параметр");
            case 1:
                return QStringLiteral("Рукав 1");
            case 2:
                return QStringLiteral("Рукав 2");
            default:
                return {};
        }
    }
    if (Role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment(Section > 0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

// vstParamsEditing: only hose cells of an editable kind that hold a value.
Qt::ItemFlags TParamsModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags F = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (RowsRef.CanEdit(Index.row(), Index.column())) F |= Qt::ItemIsEditable;
    return F;
}

bool TParamsModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (Role != Qt::EditRole || !Index.isValid() || Index.column() < 1 || Index.column() > 2)
        return false;
    if (!RowsRef.SetCell(Index.row(), Index.column(), Value.toString().toStdString())) return false;
    // Both hose cells are announced, since an edit in column 1 of a linked row also changes column
    // 2.
    emit dataChanged(index(Index.row(), 1), index(Index.row(), 2));  // the row is repainted
    return true;
}

void TParamsModel::Refresh() {
    // With no rows the last index would be row -1, which is invalid, so nothing is emitted.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TParamsModel::SetDifferences(std::vector<TCellDifference> Cells) {
    // An empty list still goes on when old marks exist, as their cells must be repainted without
    // them.
    if (Cells.empty() && Marked.empty()) return;
    Marked = std::move(Cells);
    Refresh();
}

const TCellDifference* TParamsModel::MarkOf(int Row, int Column) const {
    // The pointer returned leads into Marked and holds only until SetDifferences replaces the
    // list.
    for (const TCellDifference& D : Marked)
        if (D.Node == Row && D.Column == Column) return &D;
    return nullptr;
}

}  // namespace kv
