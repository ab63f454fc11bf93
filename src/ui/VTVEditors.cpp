#include "ui/VTVEditors.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include "common/uCommonUtils.h"
#include "ui/uParamsModel.h"

namespace kv {

namespace {

// Null for an invalid index and for an index of another model class, so callers test the result
// before they ask for a row.
const TParamsModel* ParamsModel(const QModelIndex& Index) {
    return qobject_cast<const TParamsModel*>(Index.model());
}

// An item view parents its editors to its viewport, not to itself, hence the climb through the
// parents.
QAbstractItemView* ViewOf(QWidget* Editor) {
    for (QWidget* W = Editor ? Editor->parentWidget() : nullptr; W; W = W->parentWidget())
        if (auto* View = qobject_cast<QAbstractItemView*>(W)) return View;
    return nullptr;
}

// The drop-down list whose open list Object is, or none.
QComboBox* ListOfPopup(QObject* Object) {
    auto* W = qobject_cast<QWidget*>(Object);
    // The climb starts above the object, so a drop-down list passed in is not taken for its own
    // popup. Comparing with view() rejects other widgets inside the list.
    for (QWidget* P = W ? W->parentWidget() : nullptr; P; P = P->parentWidget())
        if (auto* List = qobject_cast<QComboBox*>(P)) return List->view() == W ? List : nullptr;
    return nullptr;
}

bool IsEnter(const QKeyEvent& Key) {
    return Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter;
}

bool IsOpen(const QComboBox* List) {
    return List->view() != nullptr && List->view()->isVisible();
}

}  // namespace

TPropertyEditLink::TPropertyEditLink(QObject* Parent) : QStyledItemDelegate(Parent) {}

QWidget* TPropertyEditLink::createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                                         const QModelIndex& Index) const {
    const TParamsModel* Model = ParamsModel(Index);
    // Only columns 1 and 2 can be edited. setEditorData relies on this range when it subtracts 1
    // to index Cur.
    if (Model == nullptr || Index.column() < 1 || Index.column() > 2) return nullptr;
    const TRowData& Row = Model->Row(Index.row());
    switch (Row.Kind) {
        case ekText: {
            auto* Edit = new QLineEdit(Parent);
            Edit->setObjectName(QStringLiteral("CellEdit"));
            Edit->setFrame(false);
            Edit->setMaxLength(kCellTextMaxLength);
            return Edit;
        }
        case ekList: {
            auto* List = new QComboBox(Parent);
            List->setObjectName(QStringLiteral("CellList"));
            List->setEditable(false);
            for (const std::string& Item : Model->Rows().ListItems(Index.row()))
                List->addItem(QString::fromStdString(Item));
            // Enter in the open list ends the edit too (the list would only close).
            List->view()->installEventFilter(const_cast<TPropertyEditLink*>(this));
            return List;
        }
        default:
            return nullptr;
    }
}

void TPropertyEditLink::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
    const TParamsModel* Model = ParamsModel(Index);
    if (Model == nullptr) return;
    // Column 1 reads Cur[0] and column 2 reads Cur[1].
    const std::string& Cur = Model->Row(Index.row()).Cur[static_cast<size_t>(Index.column() - 1)];
    if (auto* Edit = qobject_cast<QLineEdit*>(Editor)) {
        Edit->setText(QString::fromStdString(Cur));
        Edit->selectAll();
    } else if (auto* List = qobject_cast<QComboBox*>(Editor)) {
        // The first matching item wins. With no match the index stays -1 and the list shows no
        // choice; committing it like that makes setModelData pass on an empty string.
        int Found = -1;
        for (int i = 0; i < List->count() && Found < 0; ++i)
            if (SameText(List->itemText(i).toStdString(), Cur)) Found = i;
        List->setCurrentIndex(Found);
    }
}

void TPropertyEditLink::setModelData(QWidget* Editor, QAbstractItemModel* Model,
                                     const QModelIndex& Index) const {
    QString Text;
    if (auto* Edit = qobject_cast<QLineEdit*>(Editor))
        Text = Edit->text().left(kCellTextMaxLength);
    else if (auto* List = qobject_cast<QComboBox*>(Editor))
        Text = List->currentIndex() >= 0 ? List->currentText() : QString();
    else
        return;
    // Reached only for the two editor kinds made by createEditor; any other widget leaves the
    // model untouched.
    Model->setData(Index, Text, Qt::EditRole);
}

void TPropertyEditLink::updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                                             const QModelIndex& Index) const {
    QRect R = Option.rect;
    if (auto* View = qobject_cast<QTableView*>(ViewOf(Editor))) {
        const QHeaderView* Header = View->horizontalHeader();
        // The right edge comes from the header, and QRect's right edge is inclusive: a column at
        // 100 that is 80 wide ends at 179, or 178 with the grid shown.
        const int Right = Header->sectionViewportPosition(Index.column()) +
                          Header->sectionSize(Index.column()) - 1;
        R.setRight(View->showGrid() ? Right - 1 : Right);  // the grid line stays visible
    }
    Editor->setGeometry(R);
}

bool TPropertyEditLink::eventFilter(QObject* Object, QEvent* Event) {
    // Tested first because the object here is the list's view, not the editor: the signals below
    // must carry the drop-down list. Keys other than Enter return false and stay with the open
    // list.
    if (QComboBox* List = ListOfPopup(Object)) {
        const bool Press = Event->type() == QEvent::KeyPress;
        if (!Press && Event->type() != QEvent::ShortcutOverride) return false;
        if (!IsEnter(*static_cast<QKeyEvent*>(Event))) return false;
        // The list's own Enter acts on the override and only closes the list: the key press is
        // asked for instead, and it ends the edit.
        if (!Press) {
            Event->accept();
            return true;
        }
        // The highlighted item is the choice, as the list's own Enter would make it.
        if (const QModelIndex Item = List->view()->currentIndex();
            Item.isValid() && (Item.flags() & Qt::ItemIsEnabled))
            List->setCurrentIndex(Item.row());
        List->hidePopup();
        // The choice is already set by now, so setModelData reads the new text. Closing comes last
        // because it lets the view dispose of the editor.
        emit commitData(List);
        emit closeEditor(List, QAbstractItemDelegate::NoHint);
        return true;
    }
    auto* Editor = qobject_cast<QWidget*>(Object);
    // A closed drop-down list ignores the wheel (it would change the choice unseen); the table
    // gets it instead.
    if (Event->type() == QEvent::Wheel) {
        if (auto* List = qobject_cast<QComboBox*>(Editor); List != nullptr && !IsOpen(List)) {
            Event->ignore();
            return true;
        }
    }
    if (Editor != nullptr && Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        switch (Key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                emit commitData(Editor);
                emit closeEditor(Editor, QAbstractItemDelegate::NoHint);
                return true;
            case Qt::Key_Escape:
                // No commitData here, so the model keeps its old value.
                emit closeEditor(Editor, QAbstractItemDelegate::RevertModelCache);
                return true;
            case Qt::Key_Tab:
            case Qt::Key_Backtab: {
                // Tab ends the edit and goes on to the next (Shift: previous) control, not to
                // another cell.
                if (Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
                // Looked up before the close, while the editor still hangs in the view's widget
                // tree.
                QAbstractItemView* View = ViewOf(Editor);
                emit commitData(Editor);
                emit closeEditor(Editor, QAbstractItemDelegate::NoHint);
                // Posted rather than sent, so the view gets the key after this handler has
                // returned. The event is a new one because the queue takes ownership of it and the
                // current one does not outlive its delivery.
                if (View != nullptr)
                    QCoreApplication::postEvent(
                        View, new QKeyEvent(QEvent::KeyPress, Key->key(), Key->modifiers()));
                return true;
            }
            case Qt::Key_Up:
            case Qt::Key_Down: {
                const auto Held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
                // With Shift, Ctrl or Alt held the arrow stays with the editor.
                if (Key->modifiers() & Held) return false;
                if (auto* List = qobject_cast<QComboBox*>(Editor); List != nullptr && IsOpen(List))
                    return false;
                // The table moves its focus once this key event is over; moving it ends the edit.
                if (QAbstractItemView* View = ViewOf(Editor))
                    QCoreApplication::postEvent(
                        View, new QKeyEvent(QEvent::KeyPress, Key->key(), Qt::NoModifier));
                // Swallowing the arrow keeps a closed drop-down list from stepping to another
                // item.
                return true;
            }
            default:
                break;
        }
    }
    // Everything not settled above goes to the base class, which among other things ends the edit
    // when the editor loses focus.
    return QStyledItemDelegate::eventFilter(Object, Event);
}

namespace {

// The cell the focus enters the table at; nothing when the focus has gone on meanwhile (a
// control disabled passes the focus along the Tab chain too) or a cell is being edited.
void EnterCell(QAbstractItemView* View) {
    if (!View->hasFocus() || !View->isEnabled() || View->model() == nullptr) return;
    const QModelIndex Current = View->currentIndex();
    if (!Current.isValid() || Current.column() == 0) {
        const QModelIndex Cell = View->model()->index(Current.isValid() ? Current.row() : 0, 1);
        if (Cell.isValid())  // the change of the current cell starts its edit
            View->selectionModel()->setCurrentIndex(Cell, QItemSelectionModel::ClearAndSelect);
        return;
    }
    // The cell is current already: no change of it will start the edit.
    if (View->indexWidget(Current) == nullptr && (Current.flags() & Qt::ItemIsEditable))
        View->edit(Current);
}

class TEnterAtValueCell : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        auto* View = qobject_cast<QAbstractItemView*>(Watched);
        if (View == nullptr || Event->type() != QEvent::FocusIn) return false;
        const Qt::FocusReason Reason = static_cast<QFocusEvent*>(Event)->reason();
        if (Reason == Qt::TabFocusReason || Reason == Qt::BacktabFocusReason)
            QMetaObject::invokeMethod(
                View, [View] { EnterCell(View); }, Qt::QueuedConnection);
        return false;
    }
};

}  // namespace

void EnterAtValueCell(QAbstractItemView* View) {
    if (View != nullptr) View->installEventFilter(new TEnterAtValueCell(View));
}

}  // namespace kv
