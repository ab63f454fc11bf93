// The window by keyboard alone: Tab through the controls and out of the table, access keys, the
// menu from F10.
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include "UiTestUtil.h"

using namespace kv;  // the program's names

namespace {

class TKeyboardTest : public TShownWindowTest {
protected:
    // Presses Tab (Shift+Tab when Back) on the focused widget and lets posted keys run.
    static void Tab(bool Back = false) {
        QWidget* Focused = QApplication::focusWidget();
        ASSERT_NE(Focused, nullptr);
        QTest::keyClick(Focused, Back ? Qt::Key_Backtab : Qt::Key_Tab,
                        Back ? Qt::ShiftModifier : Qt::NoModifier);
        Settle();
    }
    // The widget with the focus, or the table when the focus is in one of its editors.
    QWidget* Focus() const {
        QWidget* W = QApplication::focusWidget();
        if (W != nullptr && Ui->vstParams->isAncestorOf(W)) return Ui->vstParams;
        return W;
    }
    // Alt with a letter, as the keyboard sends it; a button so pressed clicks itself a moment
    // later, and the status line then shows the end of its command.
    void AltKey(QChar Letter) {
        Window->ShowStatus(QString());
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(),
                            static_cast<Qt::Key>(Letter.unicode()), QString(Letter.toLower()),
                            Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return !Window->StatusText().isEmpty() && !Window->Busy(); }, 5000))
            << "Alt+" << QString(Letter).toStdString() << " ran nothing";
    }
    // Starts editing a cell (coming from column 0, so that its focus changes).
    void EditCell(int Row, int Column) {
        Ui->vstParams->setFocus();
        Ui->vstParams->setCurrentIndex(Window->Model()->index(Row, 0));
        Settle();
        Ui->vstParams->setCurrentIndex(Window->Model()->index(Row, Column));
        Settle();
        ASSERT_NE(Ui->vstParams->Editor(), nullptr);
    }
};

}  // namespace

// Tab goes round the whole window and Shift+Tab back; the table is one stop on the way.
TEST_F(TKeyboardTest, TabCyclesThroughEveryControlBothWays) {
    Ui->ccbPort->setFocus();
    Settle();
    const std::vector<QWidget*> Order = {Ui->ccbPort,  Ui->PngSpeedButton1, Ui->eID,
                                         Ui->bReadID,  Ui->leVerPO,         Ui->vstParams,
                                         Ui->bReadAll, Ui->bWriteAll,       Ui->ccbPort};
    for (size_t i = 1; i < Order.size(); ++i) {
        Tab();
        EXPECT_EQ(Focus(), Order[i]) << "Tab number " << i;
    }
    for (size_t i = Order.size() - 1; i-- > 0;) {
        Tab(true);
        EXPECT_EQ(Focus(), Order[i]) << "Shift+Tab back to stop " << i;
    }
}

// Tab in a cell's editor commits the edit and leaves the table, forwards and backwards.
TEST_F(TKeyboardTest, TabInAnEditorCommitsAndLeavesTheTable) {
    struct TCase {
        bool Back;
        QWidget* Next;
    };
    for (const TCase& C : {TCase{false, Ui->bReadAll}, TCase{true, Ui->leVerPO}}) {
        EditCell(0, 1);
        auto* Edit = qobject_cast<QLineEdit*>(Ui->vstParams->Editor());
        ASSERT_NE(Edit, nullptr);
        Edit->setText(C.Back ? QStringLiteral("8") : QStringLiteral("9"));
        Tab(C.Back);
        EXPECT_EQ(Ui->vstParams->Editor(), nullptr);
        EXPECT_EQ(Cell(0, 1), C.Back ? QStringLiteral("8") : QStringLiteral("9"));
        EXPECT_EQ(QApplication::focusWidget(), C.Next);
    }
}

// The buttons' access keys run their commands; no two controls of the window share a key.
TEST_F(TKeyboardTest, AccessKeysRunTheCommands) {
    AltKey(QChar(0x412));  // В
    Settle();
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    Window->Rows().SetCell(0, 1, "4");
    AltKey(QChar(0x417));  // З
    Settle();
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Конфигурация записана и проверена"));
    EXPECT_EQ(Window->Simulator().Snapshot().Hoses[0].Addr, 4);

    QStringList Keys;
    auto Key = [&Keys](const QString& Text) {
        const qsizetype At = Text.indexOf(QLatin1Char('&'));
        ASSERT_GE(At, 0) << Text.toStdString() << " has no access key";
        Keys << Text.mid(At + 1, 1).toLower();
    };
    for (QPushButton* B : {Ui->bReadID, Ui->bReadAll, Ui->bWriteAll}) Key(B->text());
    for (QAction* A : Window->menuBar()->actions()) Key(A->text());
    QStringList Unique = Keys;
    Unique.removeDuplicates();
    EXPECT_EQ(Unique.size(), Keys.size()) << Keys.join(u' ').toStdString();
}

// F10 opens the menu bar's first menu for the arrow keys.
TEST_F(TKeyboardTest, F10OpensTheMenu) {
    Ui->eID->setFocus();
    QTest::keyClick(Ui->eID, Qt::Key_F10);
    Settle();
    ASSERT_NE(Window->menuBar()->activeAction(), nullptr);
    EXPECT_EQ(Window->menuBar()->activeAction(), Window->menuBar()->actions().first());
}

// Alt pressed and released alone opens the menu bar too.
TEST_F(TKeyboardTest, AltAloneOpensTheMenu) {
    Ui->eID->setFocus();
    QTest::keyPress(Ui->eID, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(Ui->eID, Qt::Key_Alt);
    Settle();
    EXPECT_EQ(Window->menuBar()->activeAction(), Window->menuBar()->actions().first());
}
