// The window by keyboard alone: Tab through the controls, into and out of the table, access keys
// on either layout, the menu from F10, context menus from Shift+F10 and the Menu key.
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <map>
#include <string>

#include "UiTestUtil.h"
#include "ui/uDialogs.h"
#include "ui/uTerminal.h"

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
    // Alt with a key, as the keyboard sends it (a Cyrillic letter on the Russian layout, the
    // Latin one on the same key on the US layout); a button so pressed clicks itself a moment
    // later, and the status line then shows the end of its command.
    void AltKey(QChar Letter) {
        Window->ShowStatus(QString());
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(),
                            static_cast<Qt::Key>(Letter.toUpper().unicode()),
                            QString(Letter.toLower()), Qt::AltModifier);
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

// The buttons' access keys run their commands from the same keys on either layout ("Считать
// &все": Alt+В, and Alt+D on the US layout); no two controls of the window share a key.
TEST_F(TKeyboardTest, AccessKeysRunTheCommands) {
    const struct {
        const char* Layout;
        char16_t Read, Write;
        const char* Address;
    } Cases[] = {{"ru", u'В', u'З', "4"}, {"us", u'd', u'p', "5"}};
    for (const auto& C : Cases) {
        AltKey(QChar(C.Read));
        Settle();
        EXPECT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана")) << C.Layout;
        Window->Rows().SetCell(0, 1, C.Address);
        AltKey(QChar(C.Write));
        Settle();
        EXPECT_EQ(Window->StatusText(), QStringLiteral("Конфигурация записана и проверена"))
            << C.Layout;
        EXPECT_EQ(Window->Simulator().Snapshot().Hoses[0].Addr, std::stoi(C.Address)) << C.Layout;
    }

    QStringList Keys;
    auto Key = [&Keys](const QString& Text) {
        const qsizetype At = Text.indexOf(QLatin1Char('&'));
        ASSERT_GE(At, 0) << Text.toStdString() << " has no access key";
        Keys << Text.mid(At + 1, 1).toLower();
    };
    for (QPushButton* B : {Ui->bReadID, Ui->bReadAll, Ui->bWriteAll}) Key(B->text());
    for (QAction* A : Window->menuBar()->actions()) Key(A->text());
    // Nor on the Latin layout: each key there stands for one Cyrillic key.
    for (const QString& K : QStringList(Keys)) {
        ASSERT_NE(LatinKeyOf(K.at(0)), 0) << K.toStdString();
        Keys << QString(QChar(LatinKeyOf(K.at(0)))).toLower();
    }
    QStringList Unique = Keys;
    Unique.removeDuplicates();
    EXPECT_EQ(Unique.size(), Keys.size()) << Keys.join(u' ').toStdString();
}

// The menus answer to the keys of the US layout as to the Russian ones: Alt+A opens "&Файл",
// "j" in it picks "&Открыть конфигурацию…" (О), and the menu bar opened with Alt alone takes
// "t" for "С&ервис" (Е).
TEST_F(TKeyboardTest, MenusAnswerToTheLatinKeys) {
    int Asked = 0;
    Window->OpenDialog1 = [&Asked] {
        ++Asked;
        return QString();
    };
    QMenuBar* Bar = Window->menuBar();
    QAction* FileTitle = Bar->actions().at(0);
    QAction* ServiceTitle = Bar->actions().at(1);
    ASSERT_EQ(FileTitle->text(), QStringLiteral("&Файл"));
    ASSERT_EQ(ServiceTitle->text(), QStringLiteral("С&ервис"));

    Ui->eID->setFocus();
    QTest::keyClick(Ui->eID, Qt::Key_A, Qt::AltModifier);
    Settle();
    EXPECT_EQ(Bar->activeAction(), FileTitle);
    QMenu* File = FileTitle->menu();
    ASSERT_TRUE(File->isVisible());
    QTest::keyClick(File, Qt::Key_J);
    Settle();
    EXPECT_EQ(Asked, 1);
    EXPECT_FALSE(File->isVisible());

    Ui->eID->setFocus();
    QTest::keyPress(Ui->eID, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(Ui->eID, Qt::Key_Alt);
    Settle();
    ASSERT_EQ(Bar->activeAction(), FileTitle);  // the bar in keyboard mode, no menu open
    ASSERT_EQ(QApplication::focusWidget(), Bar);
    QTest::keyClick(Bar, Qt::Key_T);
    Settle();
    EXPECT_EQ(Bar->activeAction(), ServiceTitle);
    EXPECT_TRUE(ServiceTitle->menu()->isVisible());
    ServiceTitle->menu()->close();
    Settle();

    // A menu made later, a context menu: "r" picks "&Копировать" (К); "y" picks an item whose
    // own key it is before "&Новый" (Н).
    QMenu Popup;
    std::map<QString, int> Picked;
    for (const QString& Text :
         {QStringLiteral("&Копировать"), QStringLiteral("&Новый"), QStringLiteral("&Yes")})
        Popup.addAction(Text, [&Picked, Text] { ++Picked[Text]; });
    for (const Qt::Key Key : {Qt::Key_R, Qt::Key_Y}) {
        Popup.popup(Window->geometry().center());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Popup));
        QTest::keyClick(&Popup, Key);
        Settle();
        EXPECT_FALSE(Popup.isVisible()) << Key;
    }
    EXPECT_EQ(Picked, (std::map<QString, int>{{QStringLiteral("&Копировать"), 1},
                                              {QStringLiteral("&Yes"), 1}}));
}

// Shift+F10 and the Menu key open the focused widget's context menu, as a right click does: the
// ID field's and the terminal's. A menu already open (the system opens one itself for the Menu
// key) is the only one.
TEST_F(TKeyboardTest, ShiftF10AndTheMenuKeyOpenTheContextMenu) {
    TfTerm Term(Window.get());
    Term.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Term));
    const struct {
        const char* Where;
        QWidget* Widget;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
    } Cases[] = {{"eID", Ui->eID, Qt::Key_F10, Qt::ShiftModifier},
                 {"eID", Ui->eID, Qt::Key_Menu, Qt::NoModifier},
                 {"mLog", Term.mLog, Qt::Key_F10, Qt::ShiftModifier},
                 {"mLog", Term.mLog, Qt::Key_Menu, Qt::NoModifier}};
    for (const auto& C : Cases) {
        C.Widget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(C.Widget->window())) << C.Where;
        C.Widget->setFocus();
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr) << C.Where;
        QTest::keyClick(C.Widget, C.Key, C.Mods);
        Settle();
        QWidget* Menu = QApplication::activePopupWidget();
        ASSERT_NE(Menu, nullptr) << C.Where << " " << C.Key;
        if (C.Widget == Term.mLog) {
            EXPECT_EQ(Menu, Term.PopupMenu1) << C.Key;
        }
        QTest::keyClick(Menu, Qt::Key_Menu);
        Settle();
        EXPECT_EQ(QApplication::activePopupWidget(), Menu) << C.Where << " " << C.Key;
        Menu->close();
        Settle();
    }
}

// Tab into the table lands on a value cell and edits it, never on the row names: the first one
// at first, the row's first one after a click on a row name; Shift+Tab alike.
TEST_F(TKeyboardTest, TabIntoTheTableLandsOnAValueCell) {
    ASSERT_FALSE(Ui->vstParams->currentIndex().isValid());
    const struct {
        QWidget* From;
        bool Back;
        int NameRow;  // the row name that is current before, -1: none
        int Row;
    } Cases[] = {
        {Ui->leVerPO, false, -1, 0}, {Ui->bReadAll, true, 3, 3}, {Ui->leVerPO, false, 1, 1}};
    for (const auto& C : Cases) {
        if (C.NameRow >= 0) Ui->vstParams->setCurrentIndex(Window->Model()->index(C.NameRow, 0));
        C.From->setFocus();
        Settle();
        Tab(C.Back);
        Settle();
        EXPECT_EQ(Ui->vstParams->currentIndex(), Window->Model()->index(C.Row, 1)) << C.Row;
        ASSERT_NE(Ui->vstParams->Editor(), nullptr) << C.Row;
        EXPECT_EQ(QApplication::focusWidget(), Ui->vstParams->Editor()) << C.Row;
        Ui->vstParams->EndEdit();
    }
    // Back into the table at the cell that is current: its edit starts again.
    Ui->leVerPO->setFocus();
    Settle();
    Tab();
    Settle();
    EXPECT_EQ(Ui->vstParams->currentIndex(), Window->Model()->index(1, 1));
    EXPECT_NE(Ui->vstParams->Editor(), nullptr);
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
