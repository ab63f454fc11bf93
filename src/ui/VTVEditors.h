// In-place editors of the parameter table.
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace kv {

class TParamsModel;

inline constexpr int kCellTextMaxLength = 1023;

// The editor link: an edit box or a drop-down list by the row's kind, with Enter, Esc and the
// Up/Down keys handled as the table expects; a commit writes the row's current text.
class TPropertyEditLink : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TPropertyEditLink(QObject* Parent = nullptr);

    // Prepare edit: no control for a row that cannot be edited.
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    // End edit: the new text goes to the row (and to the linked hose); unchanged text stores
    // nothing.
    void setModelData(QWidget* Editor, QAbstractItemModel* Model,
                      const QModelIndex& Index) const override;
    // Set bounds: the control always reaches the right edge of its column.
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                              const QModelIndex& Index) const override;

protected:
    // The editing control's keys (Enter, Esc, Tab, Up/Down, a drop-down's open list) and the
    // wheel over a closed drop-down.
    bool eventFilter(QObject* Object, QEvent* Event) override;
};

// Tab or Shift+Tab into View lands on a value cell, where editing starts: the first one (row 0,
// column 1) when no cell has been current yet, the row's first one when the current cell is a row
// name, else the current cell.
void EnterAtValueCell(QAbstractItemView* View);

}  // namespace kv
