// Start-up and shutdown: the windows, their owner and the log attached from the start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <functional>

#include "app/uStartup.h"
#include "platform/uSettingsFile.h"
#include "support/SettingsSandbox.h"
#include "ui/uDialogs.h"
#include "ui/uMain.h"
#include "ui/uTerminal.h"

using namespace kv;  // the program's names

namespace {

class StartupTest : public testing::Test {
protected:
    ~StartupTest() override {
        if (fMain || fTerm) StopProgram();
    }
    TSettingsSandbox Settings;  // settings away from the user's
};

#ifndef _WIN32
// Handles events until Done holds; the bound is reached only when the program hangs.
bool Until(const std::function<bool()>& Done) {
    const QDeadlineTimer Limit(60000);
    while (!Done() && !Limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}
#endif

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
    EXPECT_EQ(fTerm->parentWidget(), fMain);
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

    StopProgram();
    EXPECT_EQ(fTerm, nullptr);
    EXPECT_EQ(fMain, nullptr);
    EXPECT_EQ(Dev, nullptr);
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
