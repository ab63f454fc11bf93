// The terminal window: its line list, pop-up menu, copy, save and clear.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>

#include "WindowTest.h"
#include "channel/uLog.h"
#include "ui/uTerminal.h"

using namespace kv;  // the program's names

namespace {

class TerminalTest : public testing::Test {
protected:
    TerminalTest() {
        Owner.setGeometry(100, 100, 800, 600);
        Term = new TfTerm(&Owner);
    }
    ~TerminalTest() override { delete Term; }

    void Add(const QString& Line) { Term->Lines().Add(Line.toStdString()); }
    QString Text() const { return Term->mLog->toPlainText(); }
    struct TEnabled {
        bool Copy, Save, Sel, Clear;
        bool operator==(const TEnabled&) const = default;
    };
    TEnabled MenuState() {
        Term->PopupMenu1Popup();
        return {Term->miCopy->isEnabled(), Term->miSave->isEnabled(), Term->miSel->isEnabled(),
                Term->miClear->isEnabled()};
    }
    QByteArray FileBytes(const QString& Path) {
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly));
        return F.readAll();
    }

    QWidget Owner;
    TfTerm* Term;
    QTemporaryDir Dir;
};

TEST_F(TerminalTest, WindowLooksAsItShould) {
    EXPECT_EQ(Term->windowTitle(), QStringLiteral("Терминал"));
    EXPECT_EQ(Term->size(), QSize(426, 286));
    EXPECT_EQ(Term->parentWidget(), &Owner);
    EXPECT_TRUE(Term->isWindow());
    // A plain Qt::Window is not kept in front of its owner on X11; a dialog-type window is.
    EXPECT_EQ(Term->windowType(), Qt::Dialog);
    const Qt::WindowFlags Flags = Term->windowFlags();
    EXPECT_TRUE(Flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(Flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(Term->mLog->isReadOnly());
    EXPECT_EQ(Term->mLog->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(Term->mLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(Term->isVisible());  // hidden until shown

    const QList<QAction*> Items = Term->PopupMenu1->actions();
    ASSERT_EQ(Items.size(), 6);
    EXPECT_EQ(Items[0], Term->miCopy);
    EXPECT_EQ(Items[0]->text(), QStringLiteral("Копировать"));
    EXPECT_EQ(Items[1]->text(), QStringLiteral("Сохранить в файл..."));
    EXPECT_TRUE(Items[2]->isSeparator());
    EXPECT_EQ(Items[3]->text(), QStringLiteral("Выделить все"));
    EXPECT_TRUE(Items[4]->isSeparator());
    EXPECT_EQ(Items[5]->text(), QStringLiteral("Очистить"));
}

TEST_F(TerminalTest, FirstShownCentredOverTheOwnerAndClosingOnlyHides) {
    Owner.show();
    Term->show();
    ASSERT_NE(Term->windowHandle(), nullptr);
    EXPECT_EQ(Term->windowHandle()->transientParent(), Owner.windowHandle());  // owned
    EXPECT_LE((Term->frameGeometry().center() - Owner.frameGeometry().center()).manhattanLength(),
              4);  // rounding of odd sizes
    Add("line");
    Term->close();
    EXPECT_FALSE(Term->isVisible());
    EXPECT_EQ(Text(), "line");  // the content stays
    Term->move(10, 10);
    Term->show();
    EXPECT_EQ(Term->pos(), QPoint(10, 10));  // placed only the first time
}

TEST_F(TerminalTest, MenuEnabledStates) {
    EXPECT_EQ(MenuState(), (TEnabled{false, false, false, false})) << "empty memo";

    Add("");
    EXPECT_EQ(Term->LineCount(), 1);
    EXPECT_EQ(MenuState(), (TEnabled{false, true, true, true})) << "one blank line";

    Add("12:00:00:000 >> 01");
    EXPECT_EQ(MenuState(), (TEnabled{false, true, true, true})) << "lines, no selection";

    Term->miSelClick();
    EXPECT_EQ(MenuState(), (TEnabled{true, true, true, true})) << "selection";

    Term->miClearClick();
    EXPECT_EQ(MenuState(), (TEnabled{false, false, false, false})) << "cleared";
}

TEST_F(TerminalTest, MenuStateIsSetWhenTheMenuOpens) {
    Add("x");
    Term->miCopy->setEnabled(true);
    Term->PopupMenu1->popup(QPoint(0, 0));
    EXPECT_FALSE(Term->miCopy->isEnabled());
    EXPECT_TRUE(Term->miSave->isEnabled());
    Term->PopupMenu1->hide();
}

TEST_F(TerminalTest, CopyPutsTheSelectionWithCyrillicOnTheClipboard) {
    QClipboard* Clipboard = QGuiApplication::clipboard();
    Clipboard->setText("before");
    Add("Привет, мир");
    Term->miCopyClick();  // nothing selected: the clipboard keeps what it held
    EXPECT_EQ(Clipboard->text(), "before");

    Add("Ёлка ъ");
    QTextCursor Cursor = Term->mLog->textCursor();
    Cursor.setPosition(8);
    Cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    Term->mLog->setTextCursor(Cursor);
    Term->miCopyClick();
    EXPECT_EQ(Clipboard->text(), QStringLiteral("мир\nЁлка ъ"));
}

TEST_F(TerminalTest, NewLineReplacesTheSelectionByTheCaretAtTheEnd) {
    Add("a");
    Add("b");
    Term->miSelClick();
    ASSERT_TRUE(Term->mLog->textCursor().hasSelection());
    Add("c");
    EXPECT_FALSE(Term->mLog->textCursor().hasSelection());
    EXPECT_EQ(Term->mLog->textCursor().position(), Text().size());
    EXPECT_EQ(Text(), "a\nb\nc");
}

TEST_F(TerminalTest, ScrollsToTheNewestLine) {
    Owner.show();
    Term->show();
    for (int I = 0; I < 200; ++I) Add(QString("line %1").arg(I));
    QScrollBar* Bar = Term->mLog->verticalScrollBar();
    EXPECT_GT(Bar->maximum(), 0);
    EXPECT_EQ(Bar->value(), Bar->maximum());
}

TEST_F(TerminalTest, SaveWritesEveryLineWithCrLf) {
    Owner.show();
    Term->show();
    const QString Long = QString("AB ").repeated(200);  // wraps on the screen
    Add("");
    Add("14:03:07:045 >> 01 02");
    Add(Long);
    Add("Журнал");
    const QString Path = Dir.filePath("log.txt");
    Term->SaveDialog1 = [&] { return Path; };
    EXPECT_TRUE(CloseModalsDuring([&] { Term->miSaveClick(); }).isEmpty());
    EXPECT_EQ(FileBytes(Path),
              "\r\n14:03:07:045 >> 01 02\r\n" + Long.toUtf8() + "\r\n" + QByteArray("Журнал\r\n"));

    // Saving again overwrites the file.
    Term->miClearClick();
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
    QFile Probe(Dir.filePath("missing/folder/log.txt"));
    Probe.open(QIODevice::WriteOnly);
    EXPECT_EQ(Notices[0].mid(Heading.size()), Probe.errorString());  // the system's own message
    EXPECT_FALSE(Probe.errorString().isEmpty());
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
            EXPECT_FALSE(D->testOption(QFileDialog::DontConfirmOverwrite));
        });
    EXPECT_TRUE(Seen);
    EXPECT_TRUE(Notices.isEmpty());
    EXPECT_EQ(FileBytes(Path), "old");
    EXPECT_EQ(Text(), "x");
}

TEST_F(TerminalTest, AfterClearTheNextExchangeStartsAtTheTop) {
    TLog Log;
    Log.Lines = &Term->Lines();
    Log.WriteText("");
    Log.WriteData(TBytes("\x01\x02", 2), ldSent);
    Term->miClearClick();
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Term->LineCount(), 0);

    Log.WriteText("");
    Log.WriteData(TBytes("\x06", 1), ldReceived);
    EXPECT_EQ(Term->LineCount(), 2);
    EXPECT_EQ(Term->mLog->document()->blockCount(), 2);
    EXPECT_EQ(Term->mLog->document()->firstBlock().text(), "");
    EXPECT_TRUE(Term->mLog->document()->lastBlock().text().endsWith(" << 06"));
}

TEST_F(TerminalTest, LinesWrittenBeforeTheWindowIsShownAreThere) {
    TLog Log;
    Log.Lines = &Term->Lines();
    Log.WriteText("");
    Log.WriteData(TBytes("\x7F\x01", 2), ldSent);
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

}  // namespace
