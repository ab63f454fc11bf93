// Start-up and shutdown: the windows, their owner and the log attached from the start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <array>
#include <csignal>
#include <functional>

#include "app/uStartup.h"
#include "platform/uSettingsFile.h"
#include "sim/uSimulator.h"
#include "support/SettingsSandbox.h"
#include "ui/MainControls.h"
#include "ui/uDialogs.h"
#include "ui/uMain.h"
#include "ui/uTerminal.h"

#ifdef _WIN32
#include "wine/WinProcess.h"
#endif

using namespace kv;  // the program's names

namespace {

class StartupTest : public testing::Test {
protected:
    ~StartupTest() override {
        if (fMain || fTerm) StopProgram();
    }
    TSettingsSandbox Settings;  // settings away from the user's
};

// Handles events until Done holds; the bound is reached only when the program hangs.
bool Until(const std::function<bool()>& Done) {
    const QDeadlineTimer Limit(60000);
    while (!Done() && !Limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

QString WriteConfigFile(const QTemporaryDir& Folder) {
    const QString Name = Folder.filePath(QStringLiteral("given.txt"));
    QFile File(Name);
    if (File.open(QIODevice::WriteOnly)) File.write("ID-номер:  4711\nСетевой адрес    9    7\n");
    return Name;
}

TEST_F(StartupTest, WindowsComeUpInOrderWithTheLogAttached) {
    StartProgram("/opt/tools/KVSET540.EXE");
    ASSERT_NE(fMain, nullptr);
    ASSERT_NE(fTerm, nullptr);
    EXPECT_EQ(DialogCaption, TitleFromExecutable("/opt/tools/KVSET540.EXE"));
    // The terminal is a window of its own, which the main window can be raised over.
    EXPECT_EQ(fTerm->parentWidget(), nullptr);
    EXPECT_TRUE(fTerm->isWindow());
    EXPECT_FALSE(fTerm->isVisible());
    ASSERT_NE(Dev, nullptr);
    ASSERT_NE(fMain->Canal(), nullptr);
    EXPECT_EQ(fMain->Terminal(), fTerm);

    // An exchange before the terminal is ever opened shows in it later.
    fMain->Canal()->Log().WriteText("");
    fMain->Canal()->Log().WriteData(TBytes("\x01", 1), ldSent);
    fMain->show();
    fTerm->show();
    const QStringList Lines = fTerm->mLog->toPlainText().split('\n');
    ASSERT_EQ(Lines.size(), 2);
    EXPECT_TRUE(Lines[1].endsWith(" >> 01"));

    ASSERT_NE(fTerm->windowHandle(), nullptr);
    EXPECT_EQ(fTerm->windowHandle()->transientParent(), nullptr);

    const QPointer<TfTerm> Term = fTerm;
    StopProgram();
    EXPECT_EQ(Term, nullptr);  // the program's windows are gone with it
    EXPECT_EQ(fTerm, nullptr);
    EXPECT_EQ(fMain, nullptr);
    EXPECT_EQ(Dev, nullptr);
}

// The terminal left open keeps no program running: closing the main window ends the program's
// loop, as closing the last of its windows does.
TEST_F(StartupTest, TheOpenTerminalKeepsNoProgramRunning) {
    StartProgram("/opt/tools/kvset540");
    fMain->show();
    fMain->miTerminalClick();
    ASSERT_TRUE(fTerm->isVisible());
    int LastClosed = 0;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, fMain, [&] { ++LastClosed; });
    QTimer::singleShot(0, fMain, [] { fMain->close(); });
    QTimer Hung;  // reached only when the terminal keeps the loop running
    Hung.setSingleShot(true);
    QObject::connect(&Hung, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    Hung.start(60000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(LastClosed, 1);
}

// "Отмена" by Esc from any window of the program while a command waits for a device that does
// not answer: the terminal, the box of a failure's whole text; a pop-up menu open in the
// terminal takes Esc for itself.
TEST_F(StartupTest, EscCancelsACommandFromEveryWindowOfTheProgram) {
    StartProgram("/opt/tools/kvset540");
    const TMainControls Ui(*fMain);
    ASSERT_TRUE(Ui.ccbPort->SelectPort(QStringLiteral("Симулятор")));
    fMain->Simulator().WithState([](TSimState& S) { S.Fault = TSimFault::sfSilence; });
    fMain->Canal()->SetTimeout(600000);  // the command waits until it is cancelled
    fMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fMain));
    const struct {
        const char* Name;
        std::function<QWidget*()> Open;  // the window to press Esc in, active
        bool Popup;
    } Cases[] = {
        {"terminal",
         [] {
             fMain->miTerminalClick();
             return fTerm->mLog;
         },
         false},
        {"terminal with its pop-up menu open",
         [] {
             fMain->miTerminalClick();
             return fTerm->mLog;
         },
         true},
        {"a failure's text", [] { return ShowTextBox(fMain, QStringLiteral("text")); }, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Ui.bReadAll->click();
        ASSERT_TRUE(fMain->Busy());
        QWidget* Target = C.Open();
        QWidget* Window = Target->window();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
        ASSERT_NE(Window, fMain);
        if (C.Popup) {
            fTerm->PopupMenu1->popup(fTerm->mapToGlobal(QPoint(20, 20)));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(fTerm->PopupMenu1));
            QTest::keyClick(fTerm->PopupMenu1, Qt::Key_Escape);
            EXPECT_FALSE(fTerm->PopupMenu1->isVisible());
            EXPECT_TRUE(Ui.bCancel->isEnabled());  // the command goes on
            Window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
        }
        QTest::keyClick(Target, Qt::Key_Escape);
        ASSERT_EQ(fMain->StatusText(), QStringLiteral("Отмена…"));
        ASSERT_TRUE(Until([] { return !fMain->Busy(); }));
        EXPECT_TRUE(fMain->StatusText().startsWith(QStringLiteral("Прервано пользователем")))
            << fMain->StatusText().toStdString();
        EXPECT_TRUE(Window->isVisible());  // Esc went to the command, not to the window
        Window->close();
    }
}

// kvset540 FILE opens the file as "Открыть конфигурацию…" does: its cells become edits, nothing
// is sent; without an argument nothing is opened.
TEST_F(StartupTest, AFileGivenToTheProgramIsOpened) {
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Name = WriteConfigFile(Folder);
    StartProgram("/opt/tools/kvset540");
    OpenStartupFile({QStringLiteral("kvset540")});
    EXPECT_EQ(fMain->Rows().Rows[0].Cur[0], "");
    OpenStartupFile({QStringLiteral("kvset540"), Name});
    EXPECT_EQ(fMain->Rows().Rows[0].Cur[0], "9");
    EXPECT_EQ(fMain->Rows().Rows[0].Cur[1], "7");
    EXPECT_TRUE(fMain->Rows().IsBold(0, 1));
    EXPECT_TRUE(fMain->StatusText().startsWith(
        QStringLiteral("Конфигурация загружена из файла «given.txt»")));
    EXPECT_FALSE(fMain->Canal()->ComPort().Connected());
}

#ifdef _WIN32
// "kvset540.exe C:\Users\Иван\Рабочий стол\конфигурация.txt", as cmd or Explorer starts it: the
// UTF-16 command line reaches OpenStartupFile whole through QCoreApplication::arguments(), as main
// hands it on. This test program starts a copy of itself so (its one test chosen through the
// environment, the command line holding the file alone, argv as untouched as main's), and the copy
// writes down the argument, the status line, the first row's cells and any notice.
TEST_F(StartupTest, AFileNamedInTheUtf16CommandLineIsOpened) {
    if (const QString Report = qEnvironmentVariable("KV_STARTUP_REPORT"); !Report.isEmpty()) {
        StartProgram(QCoreApplication::applicationFilePath());
        // A file that cannot be opened brings up a notice: its text is written down and the box
        // closed, so that the copy ends.
        QString Notice;
        QTimer::singleShot(0, [&Notice] {
            if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Notice = Box->text();
                Box->reject();
            }
        });
        OpenStartupFile(QCoreApplication::arguments());
        const std::array<std::string, 2>& Cells = fMain->Rows().Rows[0].Cur;
        QFile File(Report);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(QCoreApplication::arguments().value(1).toUtf8() + "\n" +
                   fMain->StatusText().toUtf8() + "\n" + QByteArray::fromStdString(Cells[0]) + " " +
                   QByteArray::fromStdString(Cells[1]) + "\n" + Notice.toUtf8() + "\n");
        return;
    }
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Desk = Folder.filePath(QStringLiteral("Иван/Рабочий стол"));
    ASSERT_TRUE(QDir().mkpath(Desk));
    const QString Name = QDir::toNativeSeparators(Desk + QStringLiteral("/конфигурация.txt"));
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("ID-номер:  4711\nСетевой адрес    9    7\n");
    File.close();
    const QString Report = Folder.filePath(QStringLiteral("report.txt"));
    qputenv("GTEST_FILTER", "StartupTest.AFileNamedInTheUtf16CommandLineIsOpened");
    qputenv("KV_STARTUP_REPORT", Report.toUtf8());
    const TProcessRun Copy = RunProcess(
        {QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString(),
         Name.toStdWString()});
    qunsetenv("GTEST_FILTER");
    qunsetenv("KV_STARTUP_REPORT");
    ASSERT_TRUE(Copy.Started);
    EXPECT_EQ(Copy.Status, 0u) << Copy.Out << Copy.Err;
    QFile Written(Report);
    ASSERT_TRUE(Written.open(QIODevice::ReadOnly)) << Copy.Out << Copy.Err;
    const QStringList Lines = QString::fromUtf8(Written.readAll()).split(QLatin1Char('\n'));
    ASSERT_EQ(Lines.size(), 5) << Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Lines[0].toStdString(), Name.toStdString());
    EXPECT_TRUE(
        Lines[1].startsWith(QStringLiteral("Конфигурация загружена из файла «конфигурация.txt»")))
        << Lines[1].toStdString();
    EXPECT_EQ(Lines[2].toStdString(), "9 7");
    EXPECT_EQ(Lines[3].toStdString(), "");  // no notice
}
#endif

#ifndef _WIN32
// A logout or shutdown (SIGTERM) closes the window as the user would, without a question no one is
// there to answer, and the settings are kept; a dialog open at that moment (SIGHUP here) is
// dismissed first.
TEST_F(StartupTest, TheSystemEndingTheProgramClosesTheWindowAndKeepsTheSettings) {
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    for (const int Signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(Signal);
        StartProgram("/opt/tools/kvset540");
        fMain->show();
        OpenStartupFile({QStringLiteral("kvset540"), WriteConfigFile(Folder)});
        ASSERT_TRUE(fMain->Rows().AnyBold());  // "Выйти без записи?" would be asked of a user
        bool Dismissed = false;
        if (Signal == SIGHUP) {
            QMessageBox Box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("open"),
                            QMessageBox::Ok, fMain);
            QTimer::singleShot(0, [] { std::raise(SIGHUP); });
            Dismissed = Box.exec() != QMessageBox::Ok;
            EXPECT_TRUE(Dismissed);
        } else {
            std::raise(SIGTERM);
        }
        // A question would keep the window open, its box the active modal widget.
        QString Asked;
        ASSERT_TRUE(Until([&] {
            if (QWidget* Modal = QApplication::activeModalWidget()) {
                Asked = Modal->windowTitle();
                if (auto* Box = qobject_cast<QDialog*>(Modal)) Box->reject();
            }
            return !fMain->isVisible();
        }));
        EXPECT_EQ(Asked, QString());
        StopProgram();
        EXPECT_TRUE(QFile::exists(QString::fromStdString(SettingsFilePath())));
    }
    // The signals end the program at once again when it has none of its windows.
    struct sigaction Now {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &Now), 0);
    EXPECT_EQ(Now.sa_handler, SIG_DFL);
}
#endif

}  // namespace
