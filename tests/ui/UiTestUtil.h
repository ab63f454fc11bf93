// Window test helpers: settings of the test's own, a main window whose system ports are a
// scripted port and whose time is a fake clock (its controls found by name), and answers for
// modal dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MainControls.h"
#include "channel/uClock.h"
#include "sim/uSimPort.h"
#include "sim/uSimulator.h"
#include "support/ScriptedPort.h"
#include "support/SettingsSandbox.h"
#include "support/TestFolder.h"
#include "ui/uMain.h"
#include "ui/uParamsModel.h"

using namespace kv;  // the program's names

// The system's error number of a port that another program holds.
#ifdef _WIN32
inline constexpr int kPortBusyCode = 5;  // ERROR_ACCESS_DENIED
#else
inline constexpr int kPortBusyCode = EBUSY;
#endif

inline QString Q(const std::string& S) {
    return QString::fromStdString(S);
}

// The test's own folder (TestFolder), made empty when it is made and removed with everything in
// it when it goes; its paths as Qt writes them.
class TTestDir {
public:
    explicit TTestDir(const std::string& Prefix) : Folder(TestFolder(Prefix)) {
        std::error_code Ec;
        std::filesystem::remove_all(Folder, Ec);
        Made = std::filesystem::create_directories(Folder, Ec);
    }
    ~TTestDir() {
        std::error_code Ignored;
        std::filesystem::remove_all(Folder, Ignored);
    }
    TTestDir(const TTestDir&) = delete;
    TTestDir& operator=(const TTestDir&) = delete;
    bool isValid() const { return Made; }
    QString path() const {
        return QDir::fromNativeSeparators(QString::fromStdU16String(Folder.u16string()));
    }
    QString filePath(const QString& Name) const { return path() + QLatin1Char('/') + Name; }

private:
    std::filesystem::path Folder;
    bool Made = false;
};

// Runs Answer on the next modal dialog as soon as it is shown (polling the event loop).
inline void AnswerNextDialog(std::function<void(QWidget*)> Answer) {
    auto* Poll = new QTimer;
    Poll->setInterval(0);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Answer = std::move(Answer)] {
        QWidget* Modal = QApplication::activeModalWidget();
        if (Modal == nullptr || !Modal->isVisible()) return;
        Poll->stop();
        Poll->deleteLater();
        Answer(Modal);
    });
    Poll->start();
}

// Answers the next question box with its button captioned Button; Asked, when given, gets the
// question's text.
inline void AnswerNextQuestion(const QString& Button, QString* Asked = nullptr) {
    AnswerNextDialog([Button, Asked](QWidget* D) {
        auto* Box = qobject_cast<QMessageBox*>(D);
        ASSERT_NE(Box, nullptr);
        if (Asked != nullptr) *Asked = Box->text();
        for (QAbstractButton* B : Box->buttons())  // the caption less its access key's mark
            if (QString(B->text()).remove(QLatin1Char('&')) == Button) return B->click();
        ADD_FAILURE() << "no button " << Button.toStdString();
        Box->reject();
    });
}

// The base of the window's fixtures: the program's main window of a test, made and shown by it,
// gone at the end.
class TWindowTest : public ::testing::Test {
protected:
    void TearDown() override { Window.reset(); }

    TMainOptions Options() {
        TMainOptions O;
        O.EnumPorts = [this] {
            std::vector<TPortInfo> List;
            for (const std::string& Name : Ports) List.push_back({Name, Descriptions[Name]});
            return List;
        };
        O.SystemPorts = [this](const std::string& Name) {
            Opened.push_back(Name);
            return Port.Factory()(Name);
        };
        O.Clock = &Clock;
        O.SimTimed = true;  // paced on the fake clock
        return O;
    }
    TfMain& MakeWindow() { return UseWindow(std::make_unique<TfMain>(Options())); }
    // The window the test works with, and its controls.
    TfMain& UseWindow(std::unique_ptr<TfMain> W) {
        Window = std::move(W);
        Ui.emplace(*Window);
        return *Window;
    }
    void SelectPort(const QString& Name) {
        ASSERT_TRUE(Ui->ccbPort->SelectPort(Name)) << Name.toStdString();
    }
    void SelectSim() { SelectPort(QStringLiteral("Симулятор")); }
    // A click on a command's button, and the wait until its result shows.
    void Click(QAbstractButton* Button) { ClickAndWait(*Window, Button); }
    // The double click on the version field, and the wait until its result shows.
    void DoubleClickVersion() {
        RunAndWait(*Window, [this] { QTest::mouseDClick(Ui->leVerPO, Qt::LeftButton); });
    }
    QString Cell(int Row, int Column) const {
        return Window->Model()->index(Row, Column).data().toString();
    }
    bool Bold(int Row, int Column) const {
        return Window->Model()->index(Row, Column).data(Qt::FontRole).value<QFont>().bold();
    }

    TSettingsSandbox Settings;
    TFakeClock Clock{1000};
    TScriptedPort Port{Clock};
    std::vector<std::string> Ports{"/dev/ttyS0", "/dev/ttyUSB0"};
    std::map<std::string, std::string> Descriptions;  // by port name; none when missing
    std::vector<std::string> Opened;                  // system port names the window opened
    std::unique_ptr<TfMain> Window;
    std::optional<TMainControls> Ui;  // those of Window
};

// A window read from the simulator, shown and active: ready for the keyboard.
class TShownWindowTest : public TWindowTest {
protected:
    void SetUp() override {
        TWindowTest::SetUp();
        MakeWindow();
        SelectSim();
        Click(Ui->bReadAll);
        ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }
    // Lets posted events (a deferred edit, a forwarded key) run.
    static void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

// A port that works through another one (the simulator's) for its first writes, then goes silent
// or fails as a yanked adapter does.
class TCutPort : public TSerialPort {
public:
    enum TCut { ctSilent, ctYanked };
    TCutPort(std::unique_ptr<TSerialPort> Inner, int GoodWrites, TCut Cut,
             std::vector<Qt::CursorShape>* Cursors = nullptr)
        : Inner(std::move(Inner)), GoodWrites(GoodWrites), Cut(Cut), Cursors(Cursors) {}
    void Open(const std::string& Name, const TPortSettings& S) override { Inner->Open(Name, S); }
    void Close() override { Inner->Close(); }
    bool Connected() const override { return Inner->Connected(); }
    void ClearBuffer(bool I, bool O) override {
        if (Broken()) throw EComPort("device gone", EIO);
        Inner->ClearBuffer(I, O);
    }
    int32_t WriteStr(const TBytes& Str) override {
        if (Cursors != nullptr)
            Cursors->push_back(QApplication::overrideCursor()
                                   ? QApplication::overrideCursor()->shape()
                                   : Qt::ArrowCursor);
        ++Writes;
        if (Broken()) throw EComPort("device gone", EIO);
        if (Writes > GoodWrites) return static_cast<int32_t>(Str.size());  // silent from now on
        return Inner->WriteStr(Str);
    }
    int32_t ReadStr(TBytes& Str, int32_t Count) override {
        if (Broken()) throw EComPort("device gone", EIO);
        if (Writes > GoodWrites) {
            Str.clear();
            return 0;
        }
        return Inner->ReadStr(Str, Count);
    }

private:
    bool Broken() const { return Cut == ctYanked && Writes > GoodWrites; }
    std::unique_ptr<TSerialPort> Inner;
    int GoodWrites;
    TCut Cut;
    std::vector<Qt::CursorShape>* Cursors;
    int Writes = 0;
};
