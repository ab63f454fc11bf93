// In-place editing of the parameter table: controls by kind, commit, cancel and row navigation.
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWheelEvent>

#include "UiTestUtil.h"
#include "ui/VTVEditors.h"

using namespace kv;  // the program's names

namespace {

// The table edited in place.
class TEditTest : public TShownWindowTest {
protected:
    // Gives a cell the focus (from another cell when it has it already) and lets the deferred
    // start of editing run.
    void Focus(int Row, int Column) {
        Ui->vstParams->setFocus();
        // Setting the cell that is already current changes nothing and would start no edit, so the
        // focus first goes to column 0 of the row, which has no editor.
        if (Current() == Window->Model()->index(Row, Column)) {
            Ui->vstParams->setCurrentIndex(Window->Model()->index(Row, 0));
            Settle();
        }
        Ui->vstParams->setCurrentIndex(Window->Model()->index(Row, Column));
        Settle();
    }
    QWidget* Editor() const { return Ui->vstParams->Editor(); }
    // Null when no edit is running and also when the control is of the other kind, so a test for
    // null on Edit() or List() checks the kind as well.
    QLineEdit* Edit() const { return qobject_cast<QLineEdit*>(Editor()); }
    QComboBox* List() const { return qobject_cast<QComboBox*>(Editor()); }
    QModelIndex Current() const { return Ui->vstParams->currentIndex(); }
    static QStringList Items(QComboBox* Box) {
        QStringList L;
        for (int i = 0; i < Box->count(); ++i) L << Box->itemText(i);
        return L;
    }
};

}  // namespace

TEST_F(TEditTest, FocusStartsAnEditBoxWithItsWholeTextSelected) {
    Focus(0, 1);
    ASSERT_NE(Edit(), nullptr);
    EXPECT_EQ(Edit()->text(), QStringLiteral("1"));
    EXPECT_EQ(Edit()->selectedText(), QStringLiteral("1"));
    EXPECT_TRUE(Edit()->hasFocus());
    QTest::keyClicks(Edit(), QStringLiteral("42"));  // replaces the selection
    QTest::keyClick(Edit(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("42"));
    EXPECT_TRUE(Bold(0, 1));
    // The address belongs to one hose: the other column keeps its text and weight, unlike the
    // linked row 4.
    EXPECT_EQ(Cell(0, 2), QStringLiteral("2"));
    EXPECT_FALSE(Bold(0, 2));
}

TEST_F(TEditTest, EditorReachesTheRightEdgeOfItsColumn) {
    Focus(0, 2);
    ASSERT_NE(Editor(), nullptr);
    const QRect Cell = Ui->vstParams->visualRect(Window->Model()->index(0, 2));
    // Both edges are compared, since a control of its own preferred width could start in the right
    // place and still end short of or past the column.
    EXPECT_EQ(Editor()->geometry().left(), Cell.left());
    EXPECT_EQ(Editor()->geometry().right(), Cell.right());
}

TEST_F(TEditTest, EscapeLeavesTheCellAsItWas) {
    Focus(0, 1);
    ASSERT_NE(Edit(), nullptr);
    QTest::keyClicks(Edit(), QStringLiteral("99"));
    QTest::keyClick(Edit(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("1"));
    EXPECT_FALSE(Bold(0, 1));
}

// The limit works while typing, so the first 1023 of the 1100 characters are kept and the rest
// never reach the cell.
TEST_F(TEditTest, AtMost1023CharactersAreStored) {
    Focus(0, 1);
    ASSERT_NE(Edit(), nullptr);
    EXPECT_EQ(Edit()->maxLength(), 1023);
    QTest::keyClicks(Edit(), QString(1100, QLatin1Char('7')));
    QTest::keyClick(Edit(), Qt::Key_Return);
    EXPECT_EQ(Cell(0, 1).size(), 1023);
}

TEST_F(TEditTest, UnchangedTextStoresAndRepaintsNothing) {
    // Gives the cell a text other than the one read, so that it is bold before the edit. The spy
    // is made afterwards and counts only what the editors cause.
    Window->Model()->setData(Window->Model()->index(0, 1), QStringLiteral("5"));
    ASSERT_TRUE(Bold(0, 1));
    QSignalSpy Changed(Window->Model(), &QAbstractItemModel::dataChanged);
    Focus(0, 1);
    ASSERT_NE(Edit(), nullptr);
    QTest::keyClick(Edit(), Qt::Key_Return);
    // The same for a list: Return on an untouched choice must not store it again.
    Focus(1, 1);
    ASSERT_NE(List(), nullptr);
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_EQ(Changed.count(), 0);
    EXPECT_TRUE(Bold(0, 1));  // stays in its weight
}

TEST_F(TEditTest, ModeRowOffersTheTwoModes) {
    Window->Rows().Rows[1].Cur[0] = "Ошибка";  // whatever the device said
    Focus(1, 1);
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(Items(List()), (QStringList{"отключен", "включен"}));
    // An unknown text selects nothing. Falling back to the first item would show a mode the device
    // did not report, and Return would store it.
    EXPECT_EQ(List()->currentIndex(), -1);  // no item matches
    EXPECT_EQ(List()->currentText(), QString());
}

TEST_F(TEditTest, DescriptorRowOffersItsItemsAndPreselectsIgnoringCase) {
    // Cur[0] is shown in column 1. The capitals still find "2 табло", the item at index 2.
    Window->Rows().Rows[3].Cur[0] = "2 ТАБЛО";
    Focus(3, 1);
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(Items(List()), (QStringList{"отключено", "1 табло", "2 табло"}));
    EXPECT_EQ(List()->currentIndex(), 2);
}

TEST_F(TEditTest, ListWithoutChoiceStoresAnEmptyText) {
    // With mode 0 on the second hose, the next read shows "недоступно" in its row 3, a text that
    // is not among the list's items.
    Window->Simulator().WithState([&](TSimState& S) { S.Hoses[1].Mode = 0; });
    Click(Ui->bReadAll);
    ASSERT_EQ(Cell(3, 2), QStringLiteral("недоступно"));
    Focus(3, 2);
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->currentIndex(), -1);
    // Return stores the list's current text. With no choice that is an empty string, which differs
    // from the text read, so the cell changes and turns bold.
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_EQ(Cell(3, 2), QString());
    EXPECT_TRUE(Bold(3, 2));
}

TEST_F(TEditTest, LinkedRowChangesBothHoses) {
    for (int Column : {1, 2}) {
        // The second pass finds the bold cells left by the first, and reading over them asks a
        // question that has to be answered. The first pass has no edits, so no answer is prepared.
        if (Window->Rows().AnyBold()) AnswerNextQuestion(QStringLiteral("Да"));  // lose the edit
        Click(Ui->bReadAll);
        Focus(4, Column);
        ASSERT_NE(List(), nullptr) << Column;
        // Whichever column is edited, the choice must land in both, so each pass checks the two
        // cells.
        List()->setCurrentIndex(1);
        QTest::keyClick(List(), Qt::Key_Return);
        EXPECT_EQ(Cell(4, 1), QStringLiteral("сумма 4/2, цена 2/2"));
        EXPECT_EQ(Cell(4, 2), QStringLiteral("сумма 4/2, цена 2/2"));
        EXPECT_TRUE(Bold(4, 1));
        EXPECT_TRUE(Bold(4, 2));
    }
    // Back to the read text in one cell: that cell and its twin lose their bold marks together.
    Focus(4, 2);
    ASSERT_NE(List(), nullptr);
    // Item 0 is the text that was read. No read comes between, so the cells are still bold from
    // the last pass, and bold here means differing from the read text, not having been touched.
    List()->setCurrentIndex(0);
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_FALSE(Bold(4, 1));
    EXPECT_FALSE(Bold(4, 2));
}

TEST_F(TEditTest, CellsThatAreNeverEdited) {
    Window->Rows().Rows[3].Cur[1] = "---";  // a value the device did not return
    // The row was changed behind the model's back, so the model has to be told.
    Window->Model()->Refresh();
    struct {
        // The counter row in both columns, the cell holding "---", and two cells of column 0.
        int Row, Column;
    } Cells[] = {{2, 1}, {2, 2}, {3, 2}, {0, 0}, {4, 0}};
    for (const auto& C : Cells) {
        Focus(C.Row, C.Column);
        EXPECT_EQ(Editor(), nullptr) << C.Row << "," << C.Column;
        EXPECT_FALSE(Window->Model()->index(C.Row, C.Column).flags() & Qt::ItemIsEditable);
        // Such a cell still takes the focus, so the keyboard can pass through it.
        EXPECT_EQ(Current(), Window->Model()->index(C.Row, C.Column));
    }
    // The link never makes a control for the counter row.
    TPropertyEditLink Link;
    // Asks the link directly, past the table and the item flags that would otherwise stop the edit
    // first.
    QWidget Parent;
    EXPECT_EQ(Link.createEditor(&Parent, {}, Window->Model()->index(2, 1)), nullptr);
}

TEST_F(TEditTest, UpAndDownMoveToTheNextRowAndGoOnEditing) {
    Focus(0, 1);
    ASSERT_NE(Edit(), nullptr);
    QTest::keyClicks(Edit(), QStringLiteral("3"));
    // Down does three things in turn: it commits the 3, moves to row 1 in the same column and
    // opens that row's control, here a list.
    QTest::keyClick(Edit(), Qt::Key_Down);
    Settle();
    EXPECT_EQ(Cell(0, 1), QStringLiteral("3"));  // committed on the way
    EXPECT_EQ(Current(), Window->Model()->index(1, 1));
    ASSERT_NE(List(), nullptr);
    EXPECT_TRUE(List()->hasFocus());
    EXPECT_EQ(List()->currentText(), QStringLiteral("включен"));

    // Down on the closed list moves on: to the counter row, which is not edited.
    QTest::keyClick(List(), Qt::Key_Down);
    Settle();
    // A combo box would normally take Down to change its choice; the text shows that it did not.
    EXPECT_EQ(Cell(1, 1), QStringLiteral("включен"));
    EXPECT_EQ(Current(), Window->Model()->index(2, 1));
    EXPECT_EQ(Editor(), nullptr);
    // No editor is open on the counter row, so the key goes to the table itself. Row 3 is
    // editable, and editing starts again there.
    QTest::keyClick(Ui->vstParams, Qt::Key_Down);
    Settle();
    EXPECT_EQ(Current(), Window->Model()->index(3, 1));
    ASSERT_NE(List(), nullptr);

    // Up goes back the same way.
    QTest::keyClick(List(), Qt::Key_Up);
    Settle();
    EXPECT_EQ(Current(), Window->Model()->index(2, 1));
    QTest::keyClick(Ui->vstParams, Qt::Key_Up);
    Settle();
    EXPECT_EQ(Current(), Window->Model()->index(1, 1));
    EXPECT_NE(List(), nullptr);
}

TEST_F(TEditTest, UpAndDownWithAModifierStayInTheControl) {
    for (Qt::KeyboardModifier M : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        Focus(3, 1);
        ASSERT_NE(List(), nullptr);
        // The pointer is kept to prove that this very control stays open, not a new one made for
        // the same cell.
        QComboBox* Box = List();
        QTest::keyClick(Box, Qt::Key_Down, M);
        Settle();
        EXPECT_EQ(Current(), Window->Model()->index(3, 1)) << M;
        EXPECT_EQ(List(), Box) << M;
        // Cancels whatever the key did to the choice, so that the next modifier starts from the
        // same cell text.
        QTest::keyClick(Box, Qt::Key_Escape);
        Settle();
    }
    Focus(0, 1);
    ASSERT_NE(Edit(), nullptr);
    QTest::keyClick(Edit(), Qt::Key_Up, Qt::ShiftModifier);
    Settle();
    EXPECT_EQ(Current(), Window->Model()->index(0, 1));
    EXPECT_NE(Edit(), nullptr);
}

TEST_F(TEditTest, UpAndDownInAnOpenListMoveInsideIt) {
    Focus(3, 1);
    ASSERT_NE(List(), nullptr);
    QComboBox* Box = List();
    const int Before = Box->currentIndex();
    Box->showPopup();
    Settle();
    ASSERT_TRUE(Box->view()->isVisible());
    // The key goes to the box, not to its popup. While the list is open it must move the choice
    // and leave the table's row alone.
    QTest::keyClick(Box, Qt::Key_Down);
    Settle();
    EXPECT_EQ(Current(), Window->Model()->index(3, 1));
    EXPECT_EQ(List(), Box);
    EXPECT_NE(Box->currentIndex(), Before);
    Box->hidePopup();
}

// The wheel over a closed list would change the choice unseen: it changes nothing, in either
// direction.
TEST_F(TEditTest, WheelOverAClosedListChangesNothing) {
    Focus(3, 1);
    ASSERT_NE(List(), nullptr);
    QComboBox* Box = List();
    const int Before = Box->currentIndex();
    const QString Text = Cell(3, 1);
    const QPoint At = Box->rect().center();
    // The list stands on the middle one of its three items, so a step either way would have
    // somewhere to go. 120 is one notch of an ordinary wheel.
    for (const int Delta : {-120, 120, -120}) {
        QWheelEvent Wheel(At, Box->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Box, &Wheel);
        Settle();
        EXPECT_EQ(Box->currentIndex(), Before) << Delta;
    }
    EXPECT_EQ(List(), Box);
    // Committing afterwards shows that no hidden change was waiting in the control.
    QTest::keyClick(Box, Qt::Key_Return);
    Settle();
    EXPECT_EQ(Cell(3, 1), Text);
    EXPECT_FALSE(Bold(3, 1));
}

// With the list open one Enter takes the highlighted item and ends the edit.
TEST_F(TEditTest, OneEnterInAnOpenListEndsTheEdit) {
    Focus(3, 1);
    ASSERT_NE(List(), nullptr);
    QComboBox* Box = List();
    ASSERT_EQ(Box->currentText(), QStringLiteral("1 табло"));
    Box->showPopup();
    Settle();
    ASSERT_TRUE(Box->view()->isVisible());
    // In the open popup, Down moves only the highlight; the choice is made by the Return that
    // follows.
    QTest::keyClick(Box->view(), Qt::Key_Down);
    ASSERT_EQ(Box->view()->currentIndex().data().toString(), QStringLiteral("2 табло"));
    // Sent once, to the popup's view. The same key must both take the item and commit the editor,
    // without a second Return on the closed box.
    QTest::keyClick(Box->view(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Cell(3, 1), QStringLiteral("2 табло"));
    EXPECT_TRUE(Bold(3, 1));
    EXPECT_EQ(Current(), Window->Model()->index(3, 1));
}

TEST_F(TEditTest, MovingToAnotherCellCommits) {
    Focus(0, 1);
    ASSERT_NE(Edit(), nullptr);
    QTest::keyClicks(Edit(), QStringLiteral("8"));
    const QModelIndex Other = Window->Model()->index(0, 2);
    // The click lands in the middle of the other cell. It stores the 8 and, in the same step,
    // opens that cell's editor with its own text.
    QTest::mouseClick(Ui->vstParams->viewport(), Qt::LeftButton, {},
                      Ui->vstParams->visualRect(Other).center());
    Settle();
    EXPECT_EQ(Cell(0, 1), QStringLiteral("8"));
    EXPECT_EQ(Current(), Other);
    ASSERT_NE(Edit(), nullptr);
    EXPECT_EQ(Edit()->text(), QStringLiteral("2"));
}

TEST_F(TEditTest, LosingTheFocusCommits) {
    Focus(0, 2);
    ASSERT_NE(Edit(), nullptr);
    QTest::keyClicks(Edit(), QStringLiteral("11"));
    // The focus goes to a field outside the table, so the edit ends and no other one starts.
    Ui->eID->setFocus();
    Settle();
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("11"));
}

TEST_F(TEditTest, WriteTakesTheEditInProgress) {
    Focus(0, 1);
    ASSERT_NE(Edit(), nullptr);
    QTest::keyClicks(Edit(), QStringLiteral("12"));
    // As the focus stays in the editor, the commit on losing it does not happen, and the command
    // has to take the typed 12 itself before it writes.
    Click(Ui->bWriteAll);  // a click that does not move the focus
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Конфигурация записана и проверена"));
    EXPECT_EQ(Window->Simulator().Snapshot().Hoses[0].Addr, 12);
    // After a write the new value is what the device holds, so the cell is no longer marked as
    // changed.
    EXPECT_FALSE(Bold(0, 1));
}

TEST_F(TEditTest, IncrementalSearchStartsNoEdit) {
    Focus(2, 1);                             // the counter: no editor, the table has the keys
    for (QChar C : QStringLiteral("вкл")) {  // typed letters, as a keyboard sends them
        // Key code 0 with only the text filled in: the search has to go by the characters, not by
        // key codes.
        QKeyEvent Key(QEvent::KeyPress, 0, Qt::NoModifier, QString(C));
        QCoreApplication::sendEvent(Ui->vstParams, &Key);
    }
    Settle();
    EXPECT_EQ(Current(), Window->Model()->index(1, 1));
    // The search moved the current cell to an editable one. Starting an edit there would take the
    // keyboard from the table, and the next letter would go to the list instead of the search.
    EXPECT_EQ(Editor(), nullptr);
}
