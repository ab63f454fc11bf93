// The parameter table's model: three columns over the shared table rows (it keeps no copy).
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <vector>

#include "commands/uCommands.h"
#include "device/uRows.h"

namespace kv {

class TParamsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TParamsModel(TRows& Rows, QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    // Stores a committed edit (copied to the other hose on a linked row); refuses an unchanged
    // text, which then stores and repaints nothing.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

    TRows& Rows() const { return RowsRef; }
    const TRowData& Row(int Index) const { return RowsRef.Rows.at(static_cast<size_t>(Index)); }
    // Repaints every cell after the rows were changed behind the model's back.
    void Refresh();
    void SetBaseFont(const QFont& Font) { BoldFont = Font, BoldFont.setBold(true); }
    // The cells "Сравнить с устройством" found differing: marked, with the device's text as
    // their tip, until the next call (every command's result gives them anew).
    void SetDifferences(std::vector<TCellDifference> Cells);
    const std::vector<TCellDifference>& Differences() const { return Marked; }

private:
    const TCellDifference* MarkOf(int Row, int Column) const;

    TRows& RowsRef;
    QFont BoldFont;
    std::vector<TCellDifference> Marked;
};

}  // namespace kv
