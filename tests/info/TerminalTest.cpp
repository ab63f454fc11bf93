// The terminal window: its line list, pop-up menu, copy, save and clear.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cerrno>
#include <system_error>
#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/FileSizeLimit.h"
#include "support/KillDuring.h"
#endif

#include "WindowTest.h"
#include "channel/uLog.h"
#include "protocol/uCodec20.h"
#include "support/SettingsSandbox.h"
#include "ui/uDialogs.h"
#include "ui/uLogStore.h"
#include "ui/uLogView.h"
#include "ui/uTerminal.h"

using namespace kv;  // the program's names

namespace {

// Fixture with a terminal window that is created hidden under an owner window. Tests write lines
// through the terminal's line list and read them back from its view, its menu or a saved file in
// the temporary folder.
class TerminalTest : public testing::Test {
protected:
    TerminalTest() {
        Owner.setGeometry(100, 100, 800, 600);
        Term = new TfTerm(&Owner);
    }
    // The terminal is deleted before the members are destroyed. Its destructor takes it off the
    // owner's list of children, so the owner does not delete it a second time.
    ~TerminalTest() override { delete Term; }

    // The text is stored as UTF-8, so columns in the view count bytes, not letters.
    void Add(const QString& Line) { Term->Lines().Add(Line.toStdString()); }
    QString Text() const { return Term->mLog->toPlainText(); }
    // The fields stand in the order copy, save, select all, clear; the tables of expected values
    // in the tests rely on it.
    struct TEnabled {
        bool Copy, Save, Sel, Clear;
        bool operator==(const TEnabled&) const = default;
    };
    // Calls the handler that prepares the menu without opening the menu, then reads the four
    // states. Each call also checks two rules that hold for any content: both save items are
    // enabled together, and the explanation item can be chosen.
    TEnabled MenuState() {
        Term->PopupMenu1Popup();
        EXPECT_EQ(Term->miSaveExplained->isEnabled(), Term->miSave->isEnabled());
        EXPECT_TRUE(Term->miExplain->isEnabled());
        return {Term->miCopy->isEnabled(), Term->miSave->isEnabled(), Term->miSel->isEnabled(),
                Term->miClear->isEnabled()};
    }
    // The view shown at the terminal's size, its lines in sight.
    void ShowTerm() {
        // The owner comes first, as the terminal is placed over it. Processing events lets the
        // show and resize reach the view, so that rows are measured at the real width.
        Owner.show();
        Term->show();
        QCoreApplication::processEvents();
    }
    // The window is shown before the lines are added, so they are laid out at the width on the
    // screen. The pointer returned belongs to the terminal.
    TLogView* ShowWith(std::initializer_list<std::string> Lines) {
        ShowTerm();
        for (const std::string& Line : Lines) Term->Lines().Add(Line);
        return Term->mLog;
    }
    // Reads without the text mode, so CR and LF arrive as they are in the file. EXPECT is used
    // because ASSERT cannot leave a function that returns a value; if the file does not open, the
    // result is empty.
    QByteArray FileBytes(const QString& Path) {
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly));
        return F.readAll();
    }
    // WriteOnly cuts an existing file to nothing first. A failed ASSERT leaves this helper only,
    // and the calling test goes on.
    void WriteBytes(const QString& Path, const QByteArray& Bytes) {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        ASSERT_EQ(F.write(Bytes), Bytes.size());
    }
    // The names in the test's folder, sorted.
    QStringList Names() const {
        // Hidden entries are listed too, so a leftover temporary file cannot escape the
        // comparison.
        return QDir(Dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    // Adds Count log lines of about 60 bytes and returns them as a save writes them.
    QByteArray AddMany(int Count) {
        QByteArray Saved;
        for (int I = 0; I < Count; ++I) {
            const std::string Line =
                "12:00:00:000 >> 7F 02 21 5E 4E 31 40 3F 46 39 03 " + std::to_string(I);
            // The number at the end makes each line different, so a line lost, doubled or moved in
            // a save changes the bytes compared. For I = 7 the line ends in "03 7" and Saved gets
            // it with CR LF behind it.
            Term->Lines().Add(Line);
            Saved += QByteArray::fromStdString(Line) + "\r\n";
        }
        return Saved;
    }

    // Members are built before the constructor's body runs and destroyed after the destructor's
    // body, so the sandbox is in force for the terminal's whole life. Creating the terminal before
    // it would let it read the user's settings.
    TSettingsSandbox Settings;  // settings away from the user's
    QWidget Owner;
    TfTerm* Term;
    QTemporaryDir Dir;
};

TEST_F(TerminalTest, WindowLooksAsItShould) {
    EXPECT_EQ(Term->windowTitle(), QStringLiteral("Терминал"));
    EXPECT_EQ(Term->size(), QSize(426, 286));
    // A window of its own, which the owner can be raised over, that keeps no program running.
    EXPECT_EQ(Term->parentWidget(), nullptr);
    EXPECT_TRUE(Term->isWindow());
    EXPECT_EQ(Term->windowType(), Qt::Window);
    EXPECT_FALSE(Term->testAttribute(Qt::WA_QuitOnClose));
    const Qt::WindowFlags Flags = Term->windowFlags();
    EXPECT_TRUE(Flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(Flags & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(Term->mLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Term->mLog->font(), ProgramFont());
    EXPECT_FALSE(Term->isVisible());  // hidden until shown

    const QList<QAction*> Items = Term->PopupMenu1->actions();
    ASSERT_EQ(Items.size(), 8);
    EXPECT_EQ(Items[0], Term->miCopy);
    EXPECT_EQ(Items[0]->text(), QStringLiteral("Копировать"));
    EXPECT_EQ(Items[1]->text(), QStringLiteral("Сохранить в файл..."));
    EXPECT_EQ(Items[2], Term->miSaveExplained);
    EXPECT_EQ(Items[2]->text(), QStringLiteral("Сохранить с расшифровкой…"));
    EXPECT_TRUE(Items[3]->isSeparator());
    EXPECT_EQ(Items[4]->text(), QStringLiteral("Выделить все"));
    EXPECT_EQ(Items[5], Term->miExplain);
    EXPECT_EQ(Items[5]->text(), QStringLiteral("Расшифровка"));
    EXPECT_TRUE(Items[5]->isCheckable());
    EXPECT_FALSE(Items[5]->isChecked());  // off by default
    EXPECT_TRUE(Items[6]->isSeparator());
    EXPECT_EQ(Items[7]->text(), QStringLiteral("Очистить"));
}

TEST_F(TerminalTest, KeysThatWouldEditChangeNothing) {
    ShowTerm();
    Add("12:00:00:000 >> 01");
    Add("Журнал");
    // The clipboard holds something that a working paste would insert.
    QGuiApplication::clipboard()->setText("pasted");
    Term->mLog->setFocus();
    for (const QKeySequence& Keys :
         {QKeySequence("x"), QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete),
          QKeySequence(Qt::Key_Return), QKeySequence(QKeySequence::Paste),
          QKeySequence(QKeySequence::Cut), QKeySequence(QKeySequence::Undo)}) {
        // With all the text selected, a key that edits would replace or remove everything, so even
        // one edit that gets through shows up.
        Term->mLog->selectAll();
        QTest::keySequence(Term->mLog, Keys);
        EXPECT_EQ(Text(), QStringLiteral("12:00:00:000 >> 01\nЖурнал"))
            << Keys.toString().toStdString();
    }
    // The clipboard still holds the old text, so the cut key did not copy the selection either.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "pasted");
}

// First shown beside its owner, top to top, not over it; nothing keeps it in front of the owner.
TEST_F(TerminalTest, FirstShownBesideTheOwnerAndClosingOnlyHides) {
    Owner.setGeometry(20, 30, 300, 250);
    Owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Owner));
    Term->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Term));
    ASSERT_NE(Term->windowHandle(), nullptr);
    EXPECT_EQ(Term->windowHandle()->transientParent(), nullptr);
    const QRect Main = Owner.frameGeometry();
    EXPECT_EQ(Term->frameGeometry().topLeft(), QPoint(Main.right() + 1, Main.top()));
    EXPECT_EQ(Term->size(), QSize(426, 286));
    EXPECT_FALSE(Term->frameGeometry().intersects(Main));
    Add("line");
    Term->close();
    EXPECT_FALSE(Term->isVisible());
    EXPECT_EQ(Text(), "line");  // the content stays
    Term->move(10, 10);
    Term->show();
    EXPECT_EQ(Term->pos(), QPoint(10, 10));  // placed only the first time
}

// Where the terminal goes on a screen of 1280 x 1024 (a task bar of 40 at the bottom) beside the
// main window's frame, its own frame adding 10 x 30.
TEST(TerminalPlaceTest, BesideTheOwnerWhereThereIsRoom) {
    const QRect Screen(0, 0, 1280, 984);
    const QSize Client(426, 286);
    const QSize Frame(10, 30);
    const struct {
        const char* Name;
        QRect Owner;
        TWindowPlace Place;
    } Cases[] = {
        {"room on the right", {100, 100, 615, 490}, {Client, {715, 100}}},
        {"room on the left only", {600, 50, 615, 490}, {Client, {164, 50}}},
        {"the right edge exactly", {0, 0, 844, 490}, {Client, {844, 0}}},
        // The window centred: neither side has room for the terminal; the right is narrowed to
        // it, as tall as the main window.
        {"narrowed on the right", {332, 247, 615, 490}, {{323, 460}, {947, 247}}},
        {"narrowed on the left", {400, 247, 870, 490}, {{390, 460}, {0, 247}}},
        // Too little room on either side: at the screen's edge, over as little as can be.
        {"no room: the right edge", {150, 0, 900, 490}, {Client, {844, 0}}},
        {"no room: the left edge", {250, 0, 900, 490}, {Client, {0, 0}}},
        {"maximised", {0, 0, 1280, 984}, {Client, {844, 0}}},
        // Its top at the main window's, kept on the screen.
        {"low on the screen", {0, 800, 600, 180}, {Client, {600, 668}}},
        {"above the screen", {0, -40, 600, 400}, {Client, {600, 0}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(PlaceBeside(C.Owner, Client, Frame, Screen, kLeastBesideWidth), C.Place);
    }
    // A screen smaller than the terminal: no larger than the screen.
    EXPECT_EQ(PlaceBeside({0, 0, 200, 200}, Client, Frame, QRect(0, 0, 400, 250), 300),
              (TWindowPlace{{390, 220}, {0, 0}}));
    // A second screen to the right of the first.
    EXPECT_EQ(PlaceBeside({1380, 100, 615, 490}, Client, Frame, QRect(1280, 0, 1920, 1040), 300),
              (TWindowPlace{Client, {1995, 100}}));
}

TEST_F(TerminalTest, MenuEnabledStates) {
    EXPECT_EQ(MenuState(), (TEnabled{false, false, false, false})) << "empty memo";

    Add("");
    // One blank line gives an empty text but counts as a line. Whether saving, selecting and
    // clearing are enabled must therefore follow the line count and not the text.
    EXPECT_EQ(Term->LineCount(), 1);
    EXPECT_EQ(MenuState(), (TEnabled{false, true, true, true})) << "one blank line";

    Add("12:00:00:000 >> 01");
    EXPECT_EQ(MenuState(), (TEnabled{false, true, true, true})) << "lines, no selection";

    Term->miSelClick();
    EXPECT_EQ(MenuState(), (TEnabled{true, true, true, true})) << "selection";

    Term->miClearClick();
    EXPECT_EQ(MenuState(), (TEnabled{false, false, false, false})) << "cleared";
}

// "Очистить" frees what the lines took (the store's blocks, the widths and the layouts at every
// width used) instead of keeping it for lines to come; the view goes on as new.
TEST_F(TerminalTest, ClearReleasesTheLinesMemory) {
    ShowTerm();
    const std::string Long = QString("AB ").repeated(300).toStdString();
    // Every hundredth line is 900 bytes long and wraps; the other lines are short numbers. That
    // gives 300 long lines among the 30000.
    for (int I = 0; I < 30000; ++I) Term->Lines().Add(I % 100 == 0 ? Long : std::to_string(I));
    Term->resize(300, 200);  // a second layout
    QCoreApplication::processEvents();
    const size_t Full = Term->mLog->MemoryUsed();
    // The memory reported must exceed the text by more than 90000 bytes, three for each line, so
    // it has to count the bookkeeping as well as the characters.
    EXPECT_GT(Full, Term->mLog->Lines().TextBytes() + size_t{30000} * 3);
    Term->miClearClick();
    EXPECT_EQ(Term->mLog->Lines().MemoryUsed(), 0U);
    // The store must report exactly zero, while the view may keep a little for itself, less than
    // 4096 bytes.
    EXPECT_LT(Term->mLog->MemoryUsed(), 4096U);
    Add("after");
    EXPECT_EQ(Text(), "after");
}

TEST_F(TerminalTest, MenuStateIsSetWhenTheMenuOpens) {
    Add("x");
    // The item is given the wrong state on purpose. Only a handler that runs as the menu opens can
    // put it right.
    Term->miCopy->setEnabled(true);
    // popup() returns at once, unlike exec(), so the states can be read while the menu is open.
    Term->PopupMenu1->popup(QPoint(0, 0));
    EXPECT_FALSE(Term->miCopy->isEnabled());
    EXPECT_TRUE(Term->miSave->isEnabled());
    Term->PopupMenu1->hide();
}

TEST_F(TerminalTest, TheViewsContextMenuIsThePopupMenu) {
    ShowWith({"x"});
    // Scroll areas receive such events on their viewport, so the event is sent there, with the
    // same point given in local and in global coordinates.
    QContextMenuEvent Event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            Term->mLog->viewport()->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(Term->mLog->viewport(), &Event);
    EXPECT_TRUE(Term->PopupMenu1->isVisible());
    EXPECT_TRUE(Term->miSave->isEnabled());  // set as it opened
    Term->PopupMenu1->hide();
}

TEST_F(TerminalTest, CopyPutsTheSelectionWithCyrillicOnTheClipboard) {
    QClipboard* Clipboard = QGuiApplication::clipboard();
    Clipboard->setText("before");
    Add("Привет, мир");
    Term->miCopyClick();  // nothing selected: the clipboard keeps what it held
    EXPECT_EQ(Clipboard->text(), "before");

    Add("Ёлка ъ");
    // Six Cyrillic letters of two bytes each, a comma and a blank make 14, so the selection starts
    // at the seventh letter's place, right before the last word.
    const size_t At = std::string("Привет, ").size();  // bytes of UTF-8
    Term->mLog->Select({0, At}, {1, std::string("Ёлка ъ").size()});
    Term->miCopyClick();
    EXPECT_EQ(Clipboard->text(), QStringLiteral("мир\nЁлка ъ"));

    // Ctrl+C in the view copies as well.
    Term->mLog->Select({0, 0}, {0, At - 2});
    QTest::keySequence(Term->mLog, QKeySequence::Copy);
    EXPECT_EQ(Clipboard->text(), QStringLiteral("Привет"));
}

TEST_F(TerminalTest, NewLineReplacesTheSelectionByTheCaretAtTheEnd) {
    Add("a");
    Add("b");
    Term->miSelClick();
    ASSERT_TRUE(Term->mLog->HasSelection());
    Add("cd");
    EXPECT_FALSE(Term->mLog->HasSelection());
    // Lines and columns count from 0: the third line has index 2, and column 2 is behind its
    // second byte.
    EXPECT_EQ(Term->mLog->Caret(), (TTextPos{2, 2}));  // after the last character
    EXPECT_EQ(Text(), "a\nb\ncd");
}

TEST_F(TerminalTest, ScrollsToTheNewestLine) {
    ShowTerm();
    for (int I = 0; I < 200; ++I) Add(QString("line %1").arg(I));
    QScrollBar* Bar = Term->mLog->verticalScrollBar();
    EXPECT_GT(Bar->maximum(), 0);
    EXPECT_EQ(Bar->value(), Bar->maximum());
    // The newest line is the last row in sight and wholly inside the view.
    const auto Rows = Term->mLog->VisibleRows();
    ASSERT_FALSE(Rows.empty());
    EXPECT_EQ(Rows.back().Line, 199U);
    EXPECT_LE(Rows.back().Top + Term->mLog->fontMetrics().lineSpacing(),
              Term->mLog->viewport()->height());

    // Scrolled up, a new line brings the view back to the end.
    Bar->setValue(0);
    EXPECT_EQ(Term->mLog->VisibleRows().front().Line, 0U);
    Add("newest");
    EXPECT_EQ(Bar->value(), Bar->maximum());
    EXPECT_EQ(Term->mLog->VisibleRows().back().Line, 200U);
}

TEST_F(TerminalTest, SaveWritesEveryLineWithCrLf) {
    ShowTerm();
    const QString Long = QString("AB ").repeated(200);  // wraps on the screen
    Add("");
    Add("14:03:07:045 >> 01 02");
    Add(Long);
    Add("Журнал");
    const QString Path = Dir.filePath("log.txt");
    // The terminal asks this function for the file name; replacing it keeps the file dialog from
    // opening.
    Term->SaveDialog1 = [&] { return Path; };
    EXPECT_TRUE(CloseModalsDuring([&] { Term->miSaveClick(); }).isEmpty());
    // A blank line is saved as a bare CR LF, and the last line gets its CR LF too.
    EXPECT_EQ(FileBytes(Path),
              "\r\n14:03:07:045 >> 01 02\r\n" + Long.toUtf8() + "\r\n" + QByteArray("Журнал\r\n"));

    // Saving again overwrites the file.
    Term->miClearClick();
    // The new content is much shorter than the old, so any rest of the old file would show.
    Add("one");
    Term->miSaveClick();
    EXPECT_EQ(FileBytes(Path), "one\r\n");
}

TEST_F(TerminalTest, SaveToAMissingFolderShowsTheNoticeAndKeepsTheMemo) {
    Add("");
    Add("12:00:00:000 << 06");
    const QString Before = Text();
    Term->SaveDialog1 = [&] { return Dir.filePath("missing/folder/log.txt"); };
    const QStringList Notices = CloseModalsDuring([&] { Term->miSaveClick(); });
    ASSERT_EQ(Notices.size(), 1);
    const QString Heading = QStringLiteral("Не удалось сохранить лог в файл:\r\n");
    EXPECT_TRUE(Notices[0].startsWith(Heading)) << Notices[0].toStdString();
    EXPECT_EQ(Notices[0].mid(Heading.size()), QStringLiteral("нет такого файла или папки"));
    EXPECT_EQ(Text(), Before);
    EXPECT_EQ(Term->LineCount(), 2);
}

TEST_F(TerminalTest, SaveDialogAsksBeforeOverwritingAndCancelChangesNothing) {
    Add("x");
    const QString Path = Dir.filePath("old.txt");
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("old");
    }
    // SaveDialog1 is left alone here, so the real file dialog opens. The flag shows that the
    // checks inside the callback ran; without it the test would pass even if no file dialog
    // appeared.
    bool Seen = false;
    const QStringList Notices = CloseModalsDuring(
        [&] { Term->miSaveClick(); },
        [&](QWidget* Modal) {
            auto* D = qobject_cast<QFileDialog*>(Modal);
            if (!D) return;
            Seen = true;
            EXPECT_EQ(D->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(D->defaultSuffix(), "txt");
            EXPECT_EQ(D->nameFilters(), QStringList{QStringLiteral("Файлы логов (*.txt)")});
            // With this option unset, the dialog itself asks before an existing file is chosen.
            EXPECT_FALSE(D->testOption(QFileDialog::DontConfirmOverwrite));
        });
    EXPECT_TRUE(Seen);
    EXPECT_TRUE(Notices.isEmpty());
    EXPECT_EQ(FileBytes(Path), "old");
    EXPECT_EQ(Text(), "x");
}

TEST_F(TerminalTest, SaveReplacesTheOldFileWholeAndRemovesWhatAKilledSaveLeft) {
    Add("12:00:00:000 >> 01 02");
    const QString Path = Dir.filePath("log.txt");
    // The old file is far longer than the new log, so writing over its start without cutting it
    // would leave a tail of "o".
    WriteBytes(Path, QByteArray(100000, 'o'));
    WriteBytes(Path + ".tmp", "left by a killed save");
    WriteBytes(Path + ".tmp12", "left by a killed save of the numbered kind");
    // Of the three leftovers, ".tmp" and ".tmp12" must go, while ".tmpx" stays, because what
    // follows ".tmp" there is not a number. The cleaning must not take names that merely begin
    // alike.
    WriteBytes(Path + ".tmpx", "another file");
    Term->SaveDialog1 = [&] { return Path; };
    EXPECT_TRUE(CloseModalsDuring([&] { Term->miSaveClick(); }).isEmpty());
    EXPECT_EQ(FileBytes(Path), "12:00:00:000 >> 01 02\r\n");
    EXPECT_EQ(Names(), (QStringList{"log.txt", "log.txt.tmpx"}));
}

TEST_F(TerminalTest, ASaveToAFolderShowsTheReasonAndLeavesTheFolder) {
    Add("12:00:00:000 >> 01 02");
    ASSERT_TRUE(QDir(Dir.path()).mkpath("taken.txt/inside"));
    Term->SaveDialog1 = [&] { return Dir.filePath("taken.txt"); };
    const QStringList Notices = CloseModalsDuring([&] { Term->miSaveClick(); });
    ASSERT_EQ(Notices.size(), 1);
    EXPECT_EQ(Notices[0],
              QStringLiteral("Не удалось сохранить лог в файл:\r\n") + QStringLiteral("это папка"));
    EXPECT_EQ(Names(), QStringList{"taken.txt"});
    EXPECT_EQ(QDir(Dir.filePath("taken.txt")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"inside"});
}

#ifndef _WIN32
TEST_F(TerminalTest, AWriteThatFailsPartWayShowsTheReasonAndLeavesTheOldFile) {
    AddMany(3000);  // about 180 KB
    const QString Path = Dir.filePath("log.txt");
    const QByteArray Old = "the log saved before\r\n";
    WriteBytes(Path, Old);
    Term->SaveDialog1 = [&] { return Path; };
    // No file may grow past 64 KiB for the moment: the write fails with EFBIG.
    QStringList Notices;
    ASSERT_TRUE(WithFileSizeLimit(
        65536, [&] { Notices = CloseModalsDuring([&] { Term->miSaveClick(); }); }));
    ASSERT_EQ(Notices.size(), 1);
    EXPECT_EQ(Notices[0], QStringLiteral("Не удалось сохранить лог в файл:\r\n") +
                              QStringLiteral("файл слишком велик"));
    EXPECT_EQ(FileBytes(Path), Old);
    EXPECT_EQ(Names(), QStringList{"log.txt"});
}

// A child process saves a long log again and again and is killed at a moment that differs each
// round; the file is then the one before or the child's, whole. Any kill moment is a valid one.
TEST_F(TerminalTest, AKilledSaveLeavesTheOldFileOrTheNewOneWhole) {
    QByteArray Expected = AddMany(40000);  // about 2.4 MB
    const QString Path = Dir.filePath("log.txt");
    Term->SaveDialog1 = [&] { return Path; };
    const auto Start = std::chrono::steady_clock::now();
    // An undisturbed save comes first: it leaves a whole file to start from, and its duration sets
    // the range for the kill moments.
    ASSERT_TRUE(CloseModalsDuring([&] { Term->miSaveClick(); }).isEmpty());
    const auto OneSave = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - Start);
    ASSERT_TRUE(FileBytes(Path) == Expected);
    // The delays reach up to twice the time of one save, but at most 100 ms, so kills fall within
    // a first save as well as in a later one. A save of 30 ms gives a spread of 60 ms.
    const auto Spread = std::min(2 * OneSave, std::chrono::microseconds(100000));
    QByteArray Before = Expected;
    int Kept = 0, Replaced = 0;
    for (int Round = 1; Round <= 30; ++Round) {
        const std::string Line = "12:00:01:000 << round " + std::to_string(Round);
        // Each round adds one line to the log and to the expected bytes, so the file before and
        // the child's file differ in length and cannot be confused.
        Add(QString::fromStdString(Line));
        Expected += QByteArray::fromStdString(Line) + "\r\n";
        std::string Why;
        const auto Saves = [&](const std::function<void()>& Started) {
            // This is set in the child's own memory, so the parent's function from the start of
            // the test stays in place for the last save. Started() is called as each save asks for
            // its file name, which marks the beginning of a save.
            Term->SaveDialog1 = [&] {
                Started();
                return Path;
            };
            // The loop has no exit of its own; the child ends by being killed.
            for (;;) Term->miSaveClick();
        };
        // The delay goes through the spread in fifteenths: round 1 waits 1/15 of it, round 15 all
        // of it, round 16 nothing, and round 17 begins again with 1/15. With a spread of 60 ms
        // round 5 waits 20 ms.
        ASSERT_TRUE(KillDuring(Saves, Spread * (Round % 16) / 15, Why))
            << "round " << Round << ": " << Why;
        const QByteArray After = FileBytes(Path);
        if (After == Expected) {
            ++Replaced;
        } else {
            // The sizes are compared first for a short message. The contents are compared inside
            // ASSERT_TRUE, which does not print megabytes of log on a failure as ASSERT_EQ would.
            ASSERT_EQ(After.size(), Before.size()) << "round " << Round;
            ASSERT_TRUE(After == Before) << "round " << Round << ": neither the old nor the new";
            ++Kept;
        }
        // What is on the disk now is the old file for the next round. After several rounds that
        // kept it, it may lack more than one of the added lines.
        Before = After;
    }
    // Either outcome is valid in any round, so the two counts are only recorded and not checked.
    RecordProperty("kept", Kept);
    RecordProperty("replaced", Replaced);
    Term->miClearClick();
    Add("end");
    // One last complete save must also remove the temporary files that killed saves may have left,
    // so that the log is alone in the folder.
    ASSERT_TRUE(CloseModalsDuring([&] { Term->miSaveClick(); }).isEmpty());
    EXPECT_EQ(FileBytes(Path), "end\r\n");
    EXPECT_EQ(Names(), QStringList{"log.txt"});
}
#endif

TEST_F(TerminalTest, AfterClearTheNextExchangeStartsAtTheTop) {
    TLog Log;
    // The log keeps the address of the terminal's list. Clearing must therefore empty that list in
    // place; a new list would leave the log writing to the old one.
    Log.Lines = &Term->Lines();
    Log.WriteText("");
    Log.WriteData(TBytes("\x01\x02", 2), ldSent);
    Term->miClearClick();
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Term->LineCount(), 0);

    Log.WriteText("");
    Log.WriteData(TBytes("\x06", 1), ldReceived);
    // The count is two, the blank line and the data line, so nothing from the exchange before the
    // clear is left and the blank line is at index 0.
    EXPECT_EQ(Term->LineCount(), 2);
    EXPECT_EQ(Term->mLog->Line(0), "");
    EXPECT_TRUE(Term->mLog->Line(1).ends_with(" << 06"));
}

TEST_F(TerminalTest, LinesWrittenBeforeTheWindowIsShownAreThere) {
    TLog Log;
    Log.Lines = &Term->Lines();
    Log.WriteText("");
    Log.WriteData(TBytes("\x7F\x01", 2), ldSent);
    // An entry without data still makes a line: its stamp and the " :: " mark with nothing behind
    // it.
    Log.WriteData(TBytes(), ldIncomplete);
    ASSERT_FALSE(Term->isVisible());
    Owner.show();
    Term->show();
    const QStringList Lines = Text().split('\n');
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_EQ(Lines[0], "");
    EXPECT_TRUE(Lines[1].endsWith(" >> 7F 01"));
    EXPECT_TRUE(Lines[2].endsWith(" :: "));
}

// Long lines wrap at the view's width: at the last blank that fits, else anywhere; every row as
// full as it can be; a new width wraps them anew.
TEST_F(TerminalTest, LongLinesWrapAtTheWidth) {
    // Both texts are 600 bytes of plain ASCII, so a byte offset is also a character offset and
    // cutting at row starts cannot split a letter.
    const std::string Words = QString("AB ").repeated(200).toStdString();
    const std::string NoBlanks = QString("0123456789").repeated(60).toStdString();
    ShowWith({"x", Words, NoBlanks});
    const QFontMetricsF Metrics(Term->mLog->font());
    // Checks one line's layout and returns its number of rows. Each row must fit the width, and
    // each but the last must be too full to take the next word or character.
    const auto Check = [&](size_t Index, const std::string& Text, bool AtBlanks) {
        const std::vector<size_t> Starts = Term->mLog->RowStarts(Index);
        // The margin is taken off on the left and on the right.
        const double Avail = Term->mLog->viewport()->width() - 2 * TLogView::kMargin;
        EXPECT_GT(Starts.size(), 2U);
        for (size_t R = 0; R < Starts.size(); ++R) {
            // A row ends where the next one starts; the last ends with the text.
            const size_t End = R + 1 < Starts.size() ? Starts[R + 1] : Text.size();
            const QString Row = QString::fromStdString(Text.substr(Starts[R], End - Starts[R]));
            // The blank at which a row breaks may hang over the edge, so it is trimmed before
            // measuring. The extra pixel allows for rounding.
            EXPECT_LE(Metrics.horizontalAdvance(Row.trimmed()), Avail + 1) << R;
            // The last row has nothing after it that could have been pulled up, so it may be
            // short.
            if (R + 1 == Starts.size()) continue;
            if (AtBlanks) {
                EXPECT_EQ(Text[End - 1], ' ') << R;
            }
            // One more word (or character) would not have fitted.
            const QString More = QString::fromStdString(
                Text.substr(Starts[R], End - Starts[R] + (AtBlanks ? 2 : 1)));
            EXPECT_GT(Metrics.horizontalAdvance(More), Avail - 1) << R;
        }
        return Starts.size();
    };
    const size_t WordRows = Check(1, Words, true);
    const size_t DigitRows = Check(2, NoBlanks, false);
    // The 1 is the single row of the line "x".
    EXPECT_EQ(Term->mLog->RowCount(), 1 + WordRows + DigitRows);
    const std::vector<size_t> Before = Term->mLog->RowStarts(1);

    Term->resize(852, 286);
    QCoreApplication::processEvents();
    EXPECT_LT(Check(1, Words, true), WordRows);
    EXPECT_EQ(Term->mLog->RowCount(),
              1 + Term->mLog->RowStarts(1).size() + Term->mLog->RowStarts(2).size());
    Term->resize(426, 286);
    QCoreApplication::processEvents();
    // Going back to the first width must give exactly the same breaks, so the layout depends on
    // the width and not on the widths used before.
    EXPECT_EQ(Term->mLog->RowStarts(1), Before);
    EXPECT_EQ(Term->mLog->RowCount(), 1 + WordRows + DigitRows);
    // Saving adds no line breaks for the wrapping.
    const QString Path = Dir.filePath("wrapped.txt");
    Term->SaveDialog1 = [&] { return Path; };
    Term->miSaveClick();
    EXPECT_EQ(FileBytes(Path).toStdString(), "x\r\n" + Words + "\r\n" + NoBlanks + "\r\n");
}

TEST_F(TerminalTest, ALineOfHundredsOfRowsScrollsRowByRow) {
    const std::string Huge = QString("AB ").repeated(20000).toStdString();
    TLogView* View = ShowWith({"a", Huge, "b"});
    const std::vector<size_t> Starts = View->RowStarts(1);
    ASSERT_GT(Starts.size(), 300U);
    EXPECT_EQ(View->RowCount(), 2 + Starts.size());
    // The scroll bar counts rows over all lines. Row 0 is the line "a", so row 301 is the long
    // line's row with index 300.
    View->verticalScrollBar()->setValue(1 + 300);
    const auto Rows = View->VisibleRows();
    ASSERT_FALSE(Rows.empty());
    EXPECT_EQ(Rows.front().Line, 1U);
    EXPECT_EQ(Rows.front().Begin, Starts[300]);
    EXPECT_EQ(Rows.front().End, Starts[301]);
    View->verticalScrollBar()->setValue(View->verticalScrollBar()->maximum());
    EXPECT_EQ(View->VisibleRows().back().Line, 2U);
    // The last line takes one row only, so at the very end the top of the view still shows the
    // long line.
    EXPECT_EQ(View->VisibleRows().front().Line, 1U);
}

// The store keeps every line whole across its blocks, a line longer than a block as well.
TEST(LogStoreTest, KeepsEveryLineAcrossBlocks) {
    TLogStore Store;
    std::vector<std::string> Lines;
    // Every seventh line is empty, and the others end in a letter of two bytes, so both empty
    // lines and text beyond ASCII meet the block borders.
    for (int I = 0; I < 60000; ++I) Lines.push_back(I % 7 == 0 ? "" : std::to_string(I) + " Ж");
    // A line of 3 MiB is put in at index 30000, and the lines after it move up by one.
    Lines.insert(Lines.begin() + 30000, std::string(3u << 20, 'x'));
    size_t Bytes = 0;
    for (const std::string& L : Lines) {
        Store.Add(L);
        Bytes += L.size();
    }
    ASSERT_EQ(Store.Count(), Lines.size());
    EXPECT_EQ(Store.TextBytes(), Bytes);
    for (size_t I = 0; I < Lines.size(); ++I) ASSERT_EQ(Store.Line(I), Lines[I]) << I;
    std::string All, Expected;
    // The range includes 29990 and excludes 30010, so it takes 20 lines with the 3 MiB one among
    // them. The last argument asks for the line end after the last line too, as the expected text
    // has it.
    Store.AppendText(All, 29990, 30010, "\r\n", true);
    for (size_t I = 29990; I < 30010; ++I) Expected += Lines[I] + "\r\n";
    EXPECT_EQ(All, Expected);
    // The store may use one and a half times the text and 2 MiB more, which bounds what blocks
    // left partly empty can waste.
    EXPECT_LT(Store.MemoryUsed(), Bytes + Bytes / 2 + (2u << 20));
    Store.Clear();
    EXPECT_EQ(Store.Count(), 0U);
    EXPECT_EQ(Store.MemoryUsed(), 0U);
    Store.Add("after");
    EXPECT_EQ(Store.Line(0), "after");
}

TEST_F(TerminalTest, MouseAndKeyboardSelectAcrossWrappedRows) {
    const std::string Words = QString("AB ").repeated(200).toStdString();
    TLogView* View = ShowWith({"first", Words, "last"});
    const std::vector<size_t> Starts = View->RowStarts(1);
    ASSERT_GT(Starts.size(), 3U);
    const int Half = View->fontMetrics().lineSpacing() / 2;
    // PointOf gives the upper left corner of a position. One pixel to the right and half a row
    // down lies inside the character, so rounding cannot move the hit to a neighbour.
    const auto Inside = [&](TTextPos Pos) {
        const QPoint At = View->PointOf(Pos);
        EXPECT_GE(At.y(), 0);
        return At + QPoint(1, Half);
    };

    // A drag from the first row of the long line to its third.
    QTest::mousePress(View->viewport(), Qt::LeftButton, {}, Inside({1, 4}));
    // The event is built by hand so that it says the left button is held down while no button
    // changes; that is what makes the move a drag.
    QMouseEvent Move(QEvent::MouseMove, QPointF(Inside({1, Starts[2] + 4})), QPointF(),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(View->viewport(), &Move);
    QTest::mouseRelease(View->viewport(), Qt::LeftButton, {}, Inside({1, Starts[2] + 4}));
    EXPECT_EQ(View->Anchor(), (TTextPos{1, 4}));
    EXPECT_EQ(View->Caret(), (TTextPos{1, Starts[2] + 4}));
    // From column 4 to column Starts[2] + 4 there are exactly Starts[2] bytes, hence the length
    // given here.
    EXPECT_EQ(View->SelectedText(), Words.substr(4, Starts[2]));

    // Shift+Down goes one visual row down, the same distance from the left.
    QTest::keyClick(View, Qt::Key_Down, Qt::ShiftModifier);
    // Each row of this line begins with "AB ", so the same distance from the left is again four
    // columns into the row.
    EXPECT_EQ(View->Caret(), (TTextPos{1, Starts[3] + 4}));
    EXPECT_EQ(View->Anchor(), (TTextPos{1, 4}));

    // From the long line's last row into the next line; Ctrl+C copies the lines joined by "\n".
    View->Select({1, 4}, {1, Starts.back() + 1});
    QTest::keyClick(View, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(View->Caret().Line, 2U);
    // How many letters of "last" lie left of the caret depends on the font, so only a column above
    // 0 is required, and the copied text is worked out from the real column.
    EXPECT_GT(View->Caret().Column, 0U);
    QTest::keySequence(View, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              Words.substr(4) + "\n" + std::string("last").substr(0, View->Caret().Column));

    // Shift+Right and Shift+Left by characters; Shift+Left at a line's start goes to the end of
    // the line before; a plain arrow drops the selection.
    View->Select({2, 0}, {2, 0});
    QTest::keyClick(View, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(View, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(View->SelectedText(), "la");
    View->Select({2, 0}, {2, 0});
    QTest::keyClick(View, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(View->Caret(), (TTextPos{1, Words.size()}));
    // The selection holds nothing but the break between the two lines.
    EXPECT_EQ(View->SelectedText(), "\n");
    QTest::keyClick(View, Qt::Key_Left);
    EXPECT_FALSE(View->HasSelection());

    // Ctrl+A selects everything.
    QTest::keySequence(View, QKeySequence::SelectAll);
    EXPECT_EQ(View->SelectedText(), "first\n" + Words + "\nlast");
}

// Fixture whose terminal uses a small explainer of its own in place of the protocol's, over a log
// of two exchanges. The expected texts are thus fixed, and Asked keeps what the terminal passed
// in.
class TerminalExplainTest : public TerminalTest {
protected:
    TerminalExplainTest() {
        // A request line gets one fixed word. A reply repeats the last two characters of its
        // request, so "<< 06" after ">> 01 02" is explained with "02", and a reply ending in 15
        // gets a second line. A blank line gets an empty text. A reply needs a request of at least
        // two characters, which each reply in this log has.
        Term->Explain = [this](std::string_view Line, std::string_view Request) {
            // The arguments are views, so copies are stored that stay valid after the call.
            Asked.emplace_back(Line, Request);
            if (Line.find(" >> ") != std::string_view::npos) return std::string("запрос");
            if (Line.find(" << ") != std::string_view::npos)
                return "ответ на " + std::string(Request.substr(Request.size() - 2)) +
                       (Line.ends_with("15") ? "\nконец" : "");  // two lines
            return std::string();
        };
        for (const char* Line : {"", "12:00:00:000 >> 01 02", "12:00:00:050 << 06", "",
                                 "12:00:01:000 >> 03", "12:00:01:050 << 15"})
            Term->Lines().Add(Line);
    }
    // The rows in sight: (line, explanation text or "" for a log row).
    std::vector<std::pair<size_t, std::string>> Rows() const {
        std::vector<std::pair<size_t, std::string>> Out;
        // Only explanation rows carry their text here; a log row gives "", so the lists compared
        // show which kind each row is.
        for (const auto& R : Term->mLog->VisibleRows())
            Out.emplace_back(R.Line, R.Explanation ? R.Text : std::string());
        return Out;
    }
    std::vector<std::pair<std::string, std::string>> Asked;
    // The log begins with "\n" because its first line is blank, and there is no break after the
    // last line.
    const QString Log =
        "\n12:00:00:000 >> 01 02\n12:00:00:050 << 06\n\n12:00:01:000 >> 03\n12:00:01:050 << 15";
};

TEST_F(TerminalExplainTest, ShownInGreyRowsUnderTheirLinesWhenChosen) {
    ShowTerm();
    using TRows = std::vector<std::pair<size_t, std::string>>;
    const TRows Plain{{0, ""}, {1, ""}, {2, ""}, {3, ""}, {4, ""}, {5, ""}};
    EXPECT_EQ(Rows(), Plain);  // off by default
    // trigger() acts like a click in the menu: it changes the check mark and runs the handler.
    Term->miExplain->trigger();
    ASSERT_TRUE(Term->miExplain->isChecked());
    EXPECT_EQ(Rows(), (TRows{{0, ""},
                             {1, ""},
                             {1, "запрос"},
                             {2, ""},
                             {2, "ответ на 02"},
                             {3, ""},
                             {4, ""},
                             {4, "запрос"},
                             {5, ""},
                             {5, "ответ на 03"},
                             {5, "конец"}}));
    // Drawn lighter than the log: the darkest pixel of an explanation row against a log row's.
    const QImage Picture = Term->mLog->viewport()->grab().toImage();
    const auto Darkest = [&](int Top) {
        int Min = 255;
        for (int Y = Top; Y < Top + Term->mLog->fontMetrics().lineSpacing(); ++Y)
            for (int X = 0; X < Picture.width(); ++X)
                Min = std::min(Min, qGray(Picture.pixel(X, Y)));
        return Min;
    };
    const auto Painted = Term->mLog->VisibleRows();
    ASSERT_TRUE(Painted[2].Explanation);
    // Row 1 is the first request and row 2 its explanation. The darkest pixel must be more than 40
    // grey levels lighter, and the next check makes sure that the row is not simply blank.
    EXPECT_GT(Darkest(Painted[2].Top), Darkest(Painted[1].Top) + 40);
    EXPECT_LT(Darkest(Painted[2].Top), 230);  // but drawn

    // The request given with a line is the latest request line before it.
    const auto RequestOf = [&](const std::string& Line) {
        for (const auto& [Asked1, Request] : Asked)
            if (Asked1 == Line) return Request;
        return std::string("not asked");
    };
    // A request line is not its own request: the first one gets nothing, and the second gets the
    // one before it.
    EXPECT_EQ(RequestOf("12:00:00:000 >> 01 02"), "");
    EXPECT_EQ(RequestOf("12:00:00:050 << 06"), "12:00:00:000 >> 01 02");
    EXPECT_EQ(RequestOf("12:00:01:000 >> 03"), "12:00:00:000 >> 01 02");
    EXPECT_EQ(RequestOf("12:00:01:050 << 15"), "12:00:01:000 >> 03");

    // Never part of the log's text: select all and copy take the log lines only.
    Term->miSelClick();
    Term->miCopyClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Log);
    EXPECT_EQ(Text(), Log);

    Term->miExplain->trigger();
    EXPECT_EQ(Rows(), Plain);
}

TEST_F(TerminalExplainTest, TheNewestLineAndItsExplanationStayInSight) {
    ShowTerm();
    Term->miExplain->trigger();
    for (int I = 0; I < 100; ++I) Term->Lines().Add("12:00:02:000 >> " + std::to_string(I));
    const auto Rows = Term->mLog->VisibleRows();
    ASSERT_GE(Rows.size(), 2U);
    // The last two rows must both belong to the newest line, first the line itself and then its
    // explanation, so scrolling to the end has to count explanation rows as well.
    EXPECT_EQ(Rows.back().Line, Term->mLog->LineCount() - 1);
    EXPECT_EQ(Rows.back().Text, "запрос");
    EXPECT_EQ(Rows[Rows.size() - 2].Line, Term->mLog->LineCount() - 1);
    EXPECT_LE(Rows.back().Top + Term->mLog->fontMetrics().lineSpacing(),
              Term->mLog->viewport()->height());
}

TEST_F(TerminalExplainTest, ThePlainSaveTakesTheLogAndTheSecondSaveTheExplanationsToo) {
    const QString Path = Dir.filePath("log.txt");
    Term->SaveDialog1 = [&] { return Path; };
    Term->miExplain->trigger();  // shown or not, the plain save is the log
    Term->miSaveClick();
    // The shown text has no break at its end while the file has one after each line, so one is
    // added before all are turned into CR LF.
    EXPECT_EQ(FileBytes(Path), (Log + "\n").toUtf8().replace("\n", "\r\n"));
    Term->miExplain->trigger();  // shown or not, the second save explains
    Term->miSaveExplainedClick();
    EXPECT_EQ(FileBytes(Path), QByteArray("\r\n12:00:00:000 >> 01 02\r\nзапрос\r\n"
                                          "12:00:00:050 << 06\r\nответ на 02\r\n\r\n"
                                          "12:00:01:000 >> 03\r\nзапрос\r\n"
                                          "12:00:01:050 << 15\r\nответ на 03\r\nконец\r\n"));
}

TEST_F(TerminalExplainTest, TheChoiceIsKeptInTheSettings) {
    Term->miExplain->trigger();
    {
        // A second terminal built over the same settings stands for the next start of the program.
        // It is destroyed before the owner and so takes itself off the owner's children.
        TfTerm Next(&Owner);
        EXPECT_TRUE(Next.miExplain->isChecked());
        EXPECT_TRUE(Next.mLog->ShowExplanations());
    }
    Term->miExplain->trigger();
    TfTerm Next(&Owner);
    EXPECT_FALSE(Next.miExplain->isChecked());
}

}  // namespace

// The window explains with the protocol's own explainer: a read of registers and its reply.
TEST_F(TerminalTest, ExplainsFramesWithTheProtocolsExplainer) {
    T20Request Read;
    Read.Kind = T20RequestKind::rkReadValues;
    Read.Addr = 5;
    Read.Codes = {64, 70};
    TLog Log;
    Log.Lines = &Term->Lines();
    const TSystemTime At{14, 3, 7, 45};
    Log.WriteText("");
    Log.WriteStamped(At, ldSent, HexText(EncodeRequest(Read)));
    Log.WriteStamped(At, ldIncomplete, "");
    ShowTerm();
    Term->miExplain->setChecked(true);
    Term->miExplainClick();
    std::vector<std::string> Explanations;
    for (const auto& R : Term->mLog->VisibleRows())
        if (R.Explanation) Explanations.push_back(R.Text);
    EXPECT_EQ(Explanations,
              (std::vector<std::string>{"адрес 5: чтение регистров 64, 70", "нет ответа"}));
}
