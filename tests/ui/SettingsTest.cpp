// The window's settings: read once at creation, written when the user changes one and at
// destruction, the time-out dialog and the echo item.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

#include "UiTestUtil.h"
#include "platform/uSettingsFile.h"
#include "platform/uSettingsStore.h"
#include "ui/uDialogs.h"
#include "ui/uPortCombo.h"

using namespace kv;  // the program's names

namespace {

class TSettingsTest : public TWindowTest {
protected:
#ifndef _WIN32
    std::string Path() const {
        return SettingsFilePath();
    }
    // Stores a settings file as a previous run (or a user with an editor) left it.
    void Store(const QByteArray& Values) {
        // Opening a file for writing creates the file but not its folders, and on a first run the
        // folder may not exist yet.
        QDir().mkpath(QFileInfo(QString::fromStdString(Path())).path());
        QFile F(QString::fromStdString(Path()));
        // A failed assertion here leaves only this helper, and the test goes on. WriteOnly also
        // truncates, so each call replaces the whole file, including values that an earlier window
        // wrote.
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Kvarel\\Kvset540]\r\n" +
            Values);
    }
    QByteArray FileText() const {
        QFile F(QString::fromStdString(Path()));
        // A file that can't be opened reads as empty, so a comparison with the expected text fails
        // and shows the difference.
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }
    bool Stored() const {
        return QFile::exists(QString::fromStdString(Path()));
    }
    // Opened anew on each call, so a check made after a change reads the store as it is then and
    // not through an older handle.
    std::unique_ptr<TSettingsKey> Key() const {
        return OpenSettingsFile(Path(), false);
    }
#else
    // Stores the values of lines in the registry's export syntax ("Name"="text",
    // "Name"=dword:hex) in the key, as a previous run or regedit left them.
    void Store(const QByteArray& Values) {
        auto K = OpenSettingsKey(true);
        ASSERT_NE(K, nullptr);
        // Group 1 is the name, group 2 a text value, group 3 exactly eight hex digits. The
        // optional \r is there because splitting at \n leaves it on the line. For example,
        // "Timeout"=dword:000001f4 gives the name Timeout and the digits 000001f4, which is 500.
        static const QRegularExpression Line(
            QStringLiteral("^\"([^\"]+)\"=(?:\"([^\"]*)\"|dword:([0-9a-fA-F]{8}))\r?$"));
        for (const QByteArray& L : Values.split('\n')) {
            const auto M = Line.match(QString::fromUtf8(L));
            // Skips what is not a value, such as the empty piece after the last line break.
            if (!M.hasMatch()) continue;
            const std::string Name = M.captured(1).toStdString();
            // A matched number has eight digits, so a length of zero means text. Testing group 2
            // instead would take an empty text for a number.
            if (M.capturedLength(3) > 0)
                ASSERT_TRUE(K->WriteDword(Name, M.captured(3).toUInt(nullptr, 16)));
            else
                ASSERT_TRUE(K->WriteString(Name, M.captured(2).toStdString()));
        }
    }
    bool Stored() const {
        return OpenSettingsKey(false) != nullptr;
    }
    std::unique_ptr<TSettingsKey> Key() const {
        return OpenSettingsKey(false);
    }
#endif

    // Answers the time-out dialog with Text (and the notice that may follow it).
    void AnswerTimeout(const QString& Text, QString* Notice = nullptr, QString* Initial = nullptr) {
        // Runs later from the event loop, when this method has already returned, so Text is
        // captured by copy. Notice and Initial are copied as pointers only: the strings they point
        // to must live until the dialog has been answered.
        AnswerNextDialog([=](QWidget* Dialog) {
            auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("Edit"));
            ASSERT_NE(Edit, nullptr);
            // Taken before setText below replaces what the dialog offered.
            if (Initial != nullptr) *Initial = Edit->text();
            EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Таймаут ожидания ответа"));
            auto* Prompt = Dialog->findChild<QLabel*>(QStringLiteral("Prompt"));
            ASSERT_NE(Prompt, nullptr);
            EXPECT_TRUE(Prompt->text().startsWith(QStringLiteral("Введите время в миллисекундах")));
            Edit->setText(Text);
            // Armed before Ok is clicked, so that the answer is already waiting if the click
            // brings up the notice. The poll can't mistake the time-out dialog for the notice in
            // between, as its timer fires only when an event loop runs again.
            if (Notice != nullptr)
                AnswerNextDialog([Notice](QWidget* Box) {
                    *Notice = static_cast<QMessageBox*>(Box)->text();
                    static_cast<QMessageBox*>(Box)->button(QMessageBox::Ok)->click();
                });
            Dialog->findChild<QPushButton*>(QStringLiteral("Ok"))->click();
        });
    }
};

}  // namespace

TEST_F(TSettingsTest, FirstRunUsesDefaultsAndCreatesTheKeyAtExit) {
    ASSERT_FALSE(Stored());
    TfMain& W = MakeWindow();
    // The adapter is second in the scripted list, after /dev/ttyS0, so this default is not simply
    // the first entry.
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), QStringLiteral("/dev/ttyUSB0"));  // the adapter first
    EXPECT_EQ(W.Canal()->Timeout(), 400);
    EXPECT_FALSE(W.Canal()->Echo());
    EXPECT_FALSE(Ui->miEcho->isChecked());
    EXPECT_TRUE(Ui->miVerify->isChecked());  // a write is read back unless switched off
    EXPECT_FALSE(Stored());                  // nothing written while running
    Window.reset();
    auto K = Key();
    ASSERT_NE(K, nullptr);
    EXPECT_EQ(K->ReadString("Port"), "/dev/ttyUSB0");
    EXPECT_EQ(K->ReadDword("Timeout"), 400u);
    EXPECT_EQ(K->ReadDword("Echo"), 0u);
    EXPECT_EQ(K->ReadDword("Verify"), 1u);
    EXPECT_EQ(K->ReadDword("Backup"), 1u);
#ifndef _WIN32
    // Compares the file byte for byte: the header, the order of the names, CRLF line ends, eight
    // lower-case hex digits and the closing empty line. The time-out of 400 is 0x190. No OtherPort
    // line is expected, since no path was typed.
    EXPECT_EQ(FileText(), QByteArray("Windows Registry Editor Version 5.00\r\n\r\n"
                                     "[HKEY_CURRENT_USER\\SOFTWARE\\Kvarel\\Kvset540]\r\n"
                                     "\"Port\"=\"/dev/ttyUSB0\"\r\n"
                                     "\"Timeout\"=dword:00000190\r\n"
                                     "\"Echo\"=dword:00000000\r\n"
                                     "\"Verify\"=dword:00000001\r\n"
                                     "\"Backup\"=dword:00000001\r\n\r\n"));
#endif
}

TEST_F(TSettingsTest, StoredValuesAreTakenAndWrittenBack) {
    // 0x1f4 is 500. The port differs from the listed one only in letter case, and the window must
    // take the list's spelling.
    Store("\"Port\"=\"/DEV/TTYUSB0\"\r\n\"Timeout\"=dword:000001f4\r\n\"Echo\"=dword:00000001\r\n");
    TfMain& W = MakeWindow();
    EXPECT_EQ(Ui->ccbPort->currentText(), QStringLiteral("/dev/ttyUSB0"));  // letter case ignored
    EXPECT_EQ(W.Canal()->ComPort().Port, "/dev/ttyUSB0");
    EXPECT_EQ(W.Canal()->Timeout(), 500);
    EXPECT_TRUE(W.Canal()->Echo());
    SelectSim();
    Window.reset();
    auto K = Key();
    ASSERT_NE(K, nullptr);
    // The simulator is stored under its caption, in the same value as a system port's name.
    EXPECT_EQ(K->ReadString("Port"), "Симулятор");
    EXPECT_EQ(K->ReadDword("Timeout"), 500u);
    EXPECT_EQ(K->ReadDword("Echo"), 1u);

    // The simulator is found again at the next start.
    MakeWindow();
    EXPECT_EQ(Ui->ccbPort->currentText(), QStringLiteral("Симулятор"));
}

TEST_F(TSettingsTest, MissingPortSelectsTheAdapterAndIsReplacedAtExit) {
    // COM7 is not among the scripted ports.
    Store("\"Port\"=\"COM7\"\r\n");
    TfMain& W = MakeWindow();
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(W.Canal()->ComPort().Port, "/dev/ttyUSB0");
    Window.reset();
    // The port chosen instead overwrites the stored name, so COM7 is not remembered for a later
    // run.
    EXPECT_EQ(Key()->ReadString("Port"), "/dev/ttyUSB0");
}

TEST_F(TSettingsTest, ValuesOfTheWrongTypeGiveTheirDefaults) {
    // Each value has the other type: numbers as text, and the port as a number. The text "500"
    // must not be converted, so 400 is expected below.
    Store("\"Timeout\"=\"500\"\r\n\"Echo\"=\"1\"\r\n\"Port\"=dword:00000001\r\n");
    TfMain& W = MakeWindow();
    EXPECT_EQ(W.Canal()->Timeout(), 400);
    EXPECT_FALSE(W.Canal()->Echo());
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), QStringLiteral("/dev/ttyUSB0"));
    Window.reset();
    EXPECT_EQ(Key()->ReadDword("Timeout"), 400u);  // rewritten with the right type
}

TEST_F(TSettingsTest, AnyNonZeroEchoIsOn) {
    Store("\"Echo\"=dword:00000005\r\n");
    TfMain& W = MakeWindow();
    EXPECT_TRUE(W.Canal()->Echo());
    EXPECT_TRUE(Ui->miEcho->isChecked());
    Window.reset();
    // The stored 5 comes back as 1: what is kept is the on/off state, not the number.
    EXPECT_EQ(Key()->ReadDword("Echo"), 1u);
}

TEST_F(TSettingsTest, NegativeTimeoutSurvivesARun) {
    // 0xffffff9c is 2^32 - 100, which as a signed 32-bit number is -100. The same bits must be
    // written back at exit.
    Store("\"Timeout\"=dword:ffffff9c\r\n");
    TfMain& W = MakeWindow();
    EXPECT_EQ(W.Canal()->Timeout(), -100);
    Window.reset();
    EXPECT_EQ(Key()->ReadDword("Timeout"), 0xffffff9cu);
}

#ifndef _WIN32
// The text file's own failures; the registry has no such states.
TEST_F(TSettingsTest, CorruptFileFallsBackSilently) {
    // The length is passed explicitly because the data begin with a zero byte, which would
    // otherwise end the string at once. The time-out has no hex digits and the last line breaks
    // off inside a name. The echo line has one digit instead of eight and is still read.
    Store(
        QByteArray("\x00\xff\xfe garbage \"Timeout\"=dword:zz\r\n\"Echo\"=dword:1\r\n\"Port", 51));
    TfMain& W = MakeWindow();
    EXPECT_EQ(W.Canal()->Timeout(), 400);
    EXPECT_TRUE(W.Canal()->Echo());  // the one readable line
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), QStringLiteral("/dev/ttyUSB0"));
}

TEST_F(TSettingsTest, UnwritableFolderLetsTheProgramEnd) {
    // The configuration folder is a file: nothing can be stored, nothing fails.
    const QString Blocker = QString::fromStdString(Settings.Folder()) + QStringLiteral("/blocked");
    QFile F(Blocker);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    // No folder can be created below a plain file. Set before the window is made, so that both its
    // reading and its writing at exit meet the blocked path.
    qputenv("XDG_CONFIG_HOME", Blocker.toUtf8());
    MakeWindow();
    EXPECT_NO_THROW(Window.reset());
    EXPECT_EQ(OpenSettingsKey(false), nullptr);
}
#endif

TEST_F(TSettingsTest, TimeoutDialogTakesAnyInteger) {
    TfMain& W = MakeWindow();
    QString Initial;
    AnswerTimeout(QStringLiteral("0"), nullptr, &Initial);
    // The answer is armed first, since a modal dialog holds up this call until it is closed.
    Ui->miSettings->trigger();
    EXPECT_EQ(Initial, QStringLiteral("400"));
    EXPECT_EQ(W.Canal()->Timeout(), 0);

    AnswerTimeout(QStringLiteral("-5"));
    // The button opens the same dialog as the menu item above.
    Ui->PngSpeedButton1->click();
    EXPECT_EQ(W.Canal()->Timeout(), -5);
    // -5 is stored as 2^32 - 5. The window still exists here, so this value can't come from the
    // write at exit.
    EXPECT_EQ(Key()->ReadDword("Timeout"), 0xfffffffbu);  // written at once
    Window.reset();
    EXPECT_EQ(Key()->ReadDword("Timeout"), 0xfffffffbu);
}

// Each change the user makes is in the store at once, so that a program the system ends without
// its windows being destroyed keeps it; what was only read is not written until the end.
TEST_F(TSettingsTest, AChangeIsWrittenAtOnce) {
    Store("\"Timeout\"=dword:000001f4\r\n");
    TfMain& W = MakeWindow();
    // nullopt means that the value is absent, as opposed to stored but empty. The window has
    // already chosen a port by now, yet has not stored it.
    EXPECT_EQ(Key()->ReadString("Port"), std::nullopt);  // reading wrote nothing
    SelectSim();
    EXPECT_EQ(Key()->ReadString("Port"), "Симулятор");
    // 0x1f4 from the prepared settings: storing the port must leave the other values alone.
    EXPECT_EQ(Key()->ReadDword("Timeout"), 500u);  // the others as they are
    Ui->miEcho->trigger();
    EXPECT_EQ(Key()->ReadDword("Echo"), 1u);
    // Verify is not in the prepared settings and so starts on; one trigger turns it off.
    Ui->miVerify->trigger();
    EXPECT_EQ(Key()->ReadDword("Verify"), 0u);
    AnswerTimeout(QStringLiteral("700"));
    Ui->miSettings->trigger();
    EXPECT_EQ(W.Canal()->Timeout(), 700);
    EXPECT_EQ(Key()->ReadDword("Timeout"), 700u);
}

TEST_F(TSettingsTest, TimeoutDialogRefusesText) {
    TfMain& W = MakeWindow();
    // Differs from the default of 400, so the last check can tell a kept value from one reset to
    // the default.
    W.Canal()->SetTimeout(250);
    QString Notice;
    AnswerTimeout(QStringLiteral("abc"), &Notice);
    Ui->miSettings->trigger();
    EXPECT_EQ(Notice, QStringLiteral("Введено некорректное значение"));
    EXPECT_EQ(W.Canal()->Timeout(), 250);
}

TEST_F(TSettingsTest, TimeoutDialogCancelledChangesNothing) {
    TfMain& W = MakeWindow();
    AnswerNextDialog([](QWidget* Dialog) {
        // A valid number is typed before Cancel, so a dialog that applied its text anyway would
        // show up as 9 instead of 400.
        Dialog->findChild<QLineEdit*>(QStringLiteral("Edit"))->setText(QStringLiteral("9"));
        Dialog->findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
    });
    Ui->miSettings->trigger();
    EXPECT_EQ(W.Canal()->Timeout(), 400);
}

TEST_F(TSettingsTest, EchoItemTogglesTheChannel) {
    TfMain& W = MakeWindow();
    Ui->miEcho->trigger();
    EXPECT_TRUE(Ui->miEcho->isChecked());
    EXPECT_TRUE(W.Canal()->Echo());
    Ui->miEcho->trigger();
    EXPECT_FALSE(W.Canal()->Echo());
    // The third trigger leaves the item on, so the stored 1 can't be confused with the default 0.
    Ui->miEcho->trigger();
    Window.reset();
    EXPECT_EQ(Key()->ReadDword("Echo"), 1u);
}

// "Verify" as "Echo": any non-zero number is on, another type is the default (off); the item's
// state is written at exit.
TEST_F(TSettingsTest, VerifyItemIsKept) {
    const struct {
        QByteArray Stored;
        bool On;
    } Cases[] = {{"\"Verify\"=dword:00000001\r\n", true},
                 {"\"Verify\"=dword:00000005\r\n", true},
                 {"\"Verify\"=dword:00000000\r\n", false},
                 {"\"Verify\"=\"0\"\r\n", true}};  // of the wrong type: the default
    // Each case uses three windows: the first reads the value and writes it back as 0 or 1, the
    // second flips the item, the third must show the flipped state. A stored 5 is read as on and
    // written as 1, then flipped to 0, and the third window shows the item off.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Stored.toStdString());
        Store(C.Stored);
        MakeWindow();
        EXPECT_EQ(Ui->miVerify->isChecked(), C.On);
        // Has to come before the next MakeWindow, which builds the new window before it lets go of
        // the old one. Without the reset the new window would read the settings before the old one
        // had written them at exit.
        Window.reset();
        EXPECT_EQ(Key()->ReadDword("Verify"), C.On ? 1u : 0u);
        MakeWindow();
        Ui->miVerify->trigger();
        Window.reset();
        EXPECT_EQ(Key()->ReadDword("Verify"), C.On ? 0u : 1u);
        MakeWindow();
        EXPECT_EQ(Ui->miVerify->isChecked(), !C.On);
        Window.reset();
    }
}

TEST_F(TSettingsTest, PortsShowWhatTheyAreAndTheSettingKeepsTheName) {
    Descriptions["/dev/ttyUSB0"] = "FT232R USB UART";
    TfMain& W = MakeWindow();
    // Two system ports, the simulator and the entry that asks for another port.
    ASSERT_EQ(Ui->ccbPort->count(), 4);
    // No description is set for this port, so its bare name is shown, without a dash.
    EXPECT_EQ(Ui->ccbPort->itemText(0), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(Ui->ccbPort->itemText(1), QStringLiteral("/dev/ttyUSB0 — FT232R USB UART"));
    SelectPort(QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(W.Canal()->ComPort().Port, "/dev/ttyUSB0");
    // Another adapter on the same name: the new description, the same choice.
    Descriptions["/dev/ttyUSB0"] = "CP2102 USB to UART Bridge Controller";
    // Opening the list enumerates the ports again, which picks up the changed description.
    Ui->ccbPort->showPopup();
    Ui->ccbPort->hidePopup();
    EXPECT_EQ(Ui->ccbPort->currentText(),
              QStringLiteral("/dev/ttyUSB0 — CP2102 USB to UART Bridge Controller"));
    EXPECT_EQ(W.Canal()->ComPort().Port, "/dev/ttyUSB0");
    Window.reset();
    auto K = Key();
    ASSERT_NE(K, nullptr);
    // The bare name is stored, not the caption, so the setting still matches when the description
    // changes.
    EXPECT_EQ(K->ReadString("Port"), "/dev/ttyUSB0");
    MakeWindow();
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), QStringLiteral("/dev/ttyUSB0"));
}

TEST_F(TSettingsTest, AnotherPortIsAskedForKeptAndListedWhileItExists) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Path = Dir.filePath(QStringLiteral("ttyKV"));
    // An ordinary file takes the place of a device node.
    QFile Node(Path);
    ASSERT_TRUE(Node.open(QIODevice::WriteOnly));
    Node.close();
    TfMain& W = MakeWindow();
    const int Other = Ui->ccbPort->count() - 1;
    ASSERT_EQ(Ui->ccbPort->itemText(Other), QStringLiteral("Другой порт…"));

    // Cancelled: the previous choice stays.
    SelectPort(QStringLiteral("/dev/ttyUSB0"));
    int Asked = 0;
    // Replaces the question to the user. Typed arrives holding the path to offer and returns the
    // one entered; a result of false means cancelled.
    Ui->ccbPort->AskOtherPort = [&](QString& Typed) {
        ++Asked;
        EXPECT_EQ(Typed, QString());
        return false;
    };
    Ui->ccbPort->setCurrentIndex(Other);
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(W.Canal()->ComPort().Port, "/dev/ttyUSB0");

    // Typed: the path is the choice, listed before the simulator.
    Ui->ccbPort->AskOtherPort = [&](QString& Typed) {
        Typed = Path;
        return true;
    };
    Ui->ccbPort->setCurrentIndex(Other);
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), Path);
    EXPECT_EQ(Ui->ccbPort->currentText(), Path);
    // The typed path follows the two system ports at 0 and 1. This moves the simulator to 3 and
    // the asking entry to 4, so Other no longer points at that entry from here on.
    EXPECT_EQ(Ui->ccbPort->currentIndex(), 2);
    EXPECT_EQ(W.Canal()->ComPort().Port, Path.toStdString());
    Click(Ui->bReadID);
    ASSERT_FALSE(Opened.empty());
    // Shows that the command opened the typed path itself, not merely that the list displays it.
    EXPECT_EQ(Opened.back(), Path.toStdString());
    Window.reset();
    auto K = Key();
    ASSERT_NE(K, nullptr);
    EXPECT_EQ(K->ReadString("Port"), Path.toStdString());
    // Port holds the current choice and OtherPort the typed path, so the path outlasts a change to
    // another port.
    EXPECT_EQ(K->ReadString("OtherPort"), Path.toStdString());

    // Kept: listed and chosen at the next start, and asked for again with its path.
    MakeWindow();
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), Path);
    SelectSim();
    // Still listed although the simulator is now the choice, since the file exists.
    EXPECT_EQ(Ui->ccbPort->findText(Path), 2);
    QString Offered;
    Ui->ccbPort->AskOtherPort = [&](QString& Typed) {
        Offered = Typed;
        return false;
    };
    // The index is worked out afresh, because the kept path has made the list one entry longer.
    Ui->ccbPort->setCurrentIndex(Ui->ccbPort->count() - 1);
    EXPECT_EQ(Offered, Path);
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), QStringLiteral("Симулятор"));
    Window.reset();

    // Gone: no longer listed, still kept for when it comes back.
    ASSERT_TRUE(QFile::remove(Path));
    MakeWindow();
    EXPECT_EQ(Ui->ccbPort->findText(Path), -1);
    // Back to the four entries of a list without a typed path.
    EXPECT_EQ(Ui->ccbPort->count(), 4);
    Window.reset();
    // The write at exit must not clear the path just because the list left it out.
    EXPECT_EQ(Key()->ReadString("OtherPort"), Path.toStdString());
}

namespace {

// Ports typed for "Другой порт…": files in a folder of the test, present until removed.
class TTypedPortsTest : public TSettingsTest {
protected:
    void SetUp() override {
        TSettingsTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
    }
    QString Make(const QString& Name) {
        const QString Path = Dir.filePath(Name);
        QFile Node(Path);
        EXPECT_TRUE(Node.open(QIODevice::WriteOnly));
        return Path;
    }
    void Type(const QString& Path) {
        Ui->ccbPort->AskOtherPort = [Path](QString& Typed) {
            Typed = Path;
            return true;
        };
        Ui->ccbPort->setCurrentIndex(Ui->ccbPort->count() - 1);
    }
    // The typed ports the list shows: what stands between the computer's ports and the simulator.
    QStringList Listed() {
        Ui->ccbPort->showPopup();
        Ui->ccbPort->hidePopup();
        QStringList L;
        for (int i = static_cast<int>(Ports.size()); i < Ui->ccbPort->count() - 2; ++i)
            L << Ui->ccbPort->itemData(i).toString();
        EXPECT_EQ(Ui->ccbPort->itemText(Ui->ccbPort->count() - 2), QStringLiteral("Симулятор"));
        return L;
    }
    QStringList StoredOthers() {
        auto K = Key();
        QStringList L;
        if (K == nullptr) return L;
        for (const std::string& P : ReadStringList(*K, kSettingOtherPort, kKeptOtherPorts))
            L << QString::fromStdString(P);
        return L;
    }
    QTemporaryDir Dir;
};

}  // namespace

// The last five typed ports are kept, newest first: listed after the computer's ports, stored,
// listed so again at the next start; typing a sixth forgets the oldest.
TEST_F(TTypedPortsTest, TheLastFiveTypedPortsAreKeptNewestFirst) {
    QStringList Paths;
    for (int i = 1; i <= 6; ++i) Paths << Make(QStringLiteral("ttyKV%1").arg(i));
    TfMain& W = MakeWindow();
    QStringList Want;
    for (const QString& P : Paths) {
        Type(P);
        EXPECT_EQ(W.Canal()->ComPort().Port, P.toStdString());
        Want.prepend(P);
        if (Want.size() > 5) Want.removeLast();
        EXPECT_EQ(Listed(), Want);
        EXPECT_EQ(Ui->ccbPort->CurrentPort(), P);
    }
    EXPECT_EQ(Want.size(), 5);
    EXPECT_FALSE(Want.contains(Paths.front()));
    Window.reset();
    EXPECT_EQ(StoredOthers(), Want);
    EXPECT_EQ(Key()->ReadString("Port"), Paths.back().toStdString());

    MakeWindow();
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), Paths.back());
    EXPECT_EQ(Listed(), Want);
    // The newest is offered when another port is asked for.
    QString Offered;
    Ui->ccbPort->AskOtherPort = [&Offered](QString& Typed) {
        Offered = Typed;
        return false;
    };
    Ui->ccbPort->setCurrentIndex(Ui->ccbPort->count() - 1);
    EXPECT_EQ(Offered, Paths.back());
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), Paths.back());
}

// A kept port chosen from the list, or typed again, becomes the newest and is never listed twice;
// one that is gone is not listed but stays kept.
TEST_F(TTypedPortsTest, AKeptPortChosenAgainBecomesTheNewest) {
    const QString A = Make(QStringLiteral("ttyKVa"));
    const QString B = Make(QStringLiteral("ttyKVb"));
    const QString C = Make(QStringLiteral("ttyKVc"));
    TfMain& W = MakeWindow();
    for (const QString& P : {A, B, C}) Type(P);
    ASSERT_EQ(Listed(), (QStringList{C, B, A}));
    Ui->ccbPort->setCurrentIndex(Ui->ccbPort->findData(A));
    EXPECT_EQ(W.Canal()->ComPort().Port, A.toStdString());
    EXPECT_EQ(Listed(), (QStringList{A, C, B}));
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), A);
    Type(B);
    EXPECT_EQ(Listed(), (QStringList{B, A, C}));
    EXPECT_EQ(Ui->ccbPort->OtherPorts(), (QStringList{B, A, C}));
    SelectSim();
    Window.reset();
    EXPECT_EQ(StoredOthers(), (QStringList{B, A, C}));

    ASSERT_TRUE(QFile::remove(C));
    MakeWindow();
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), QStringLiteral("Симулятор"));
    EXPECT_EQ(Listed(), (QStringList{B, A}));
    Window.reset();
    EXPECT_EQ(StoredOthers(), (QStringList{B, A, C}));
}

// The one path an older version kept under "OtherPort" is read as the newest; values that are
// blank or of another type are skipped; the list is written back whole.
TEST_F(TTypedPortsTest, ThePortKeptByAnOlderVersionIsTheNewest) {
    const QString Old = Make(QStringLiteral("ttyKVold"));
    const QString Kept = Make(QStringLiteral("ttyKVkept"));
    const QString New = Make(QStringLiteral("ttyKVnew"));
    Store("\"Port\"=\"" + Old.toUtf8() + "\"\r\n\"OtherPort\"=\"" + Old.toUtf8() +
          "\"\r\n\"OtherPort2\"=\"\"\r\n\"OtherPort3\"=dword:00000001\r\n\"OtherPort4\"=\"" +
          Kept.toUtf8() + "\"\r\n");
    MakeWindow();
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), Old);
    EXPECT_EQ(Listed(), (QStringList{Old, Kept}));
    Type(New);
    EXPECT_EQ(Listed(), (QStringList{New, Old, Kept}));
    Window.reset();
    EXPECT_EQ(StoredOthers(), (QStringList{New, Old, Kept}));
    // An older version reads its one value: the port chosen last.
    EXPECT_EQ(Key()->ReadString("OtherPort"), New.toStdString());
    EXPECT_EQ(Key()->ReadString("Port"), New.toStdString());
}

// The closed port list shows a usual port and what it is whole, and the window at its smallest
// width still has room for the ID group's controls.
TEST_F(TSettingsTest, TheClosedPortListShowsAUsualPortWhole) {
    const QString Usual = TPortComboBox::UsualPortText();
    const int Dash = static_cast<int>(Usual.indexOf(QStringLiteral(" — ")));
    ASSERT_GT(Dash, 0);
    const std::string Name = Usual.left(Dash).toStdString();
    Ports = {Name};
    Descriptions[Name] = Usual.mid(Dash + 3).toStdString();
    TfMain& W = MakeWindow();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    W.resize(W.minimumSize());
    QApplication::processEvents();
    ASSERT_EQ(Ui->ccbPort->CurrentPort().toStdString(), Name);
    EXPECT_EQ(Ui->ccbPort->ClosedText(), Usual);
    EXPECT_GT(Ui->GroupBox2->width(), 138);
    // A whole ID fits, and the version field stays inside its group.
    EXPECT_GE(Ui->eID->width(),
              Ui->eID->fontMetrics().horizontalAdvance(QStringLiteral("4294967295")) + 8);
    EXPECT_LE(Ui->leVerPO->geometry().right(), Ui->GroupBox1->contentsRect().right());
    EXPECT_LE(Ui->GroupBox1->geometry().right(), Ui->Panel2->width());
    // What does not fit still shows the name whole.
    Descriptions[Name] = "CP2102N USB to UART Bridge Controller with a longer name";
    Ui->ccbPort->Refill();
    EXPECT_TRUE(Ui->ccbPort->ClosedText().startsWith(Usual.left(Dash) + QStringLiteral(" — ")))
        << Ui->ccbPort->ClosedText().toStdString();
    EXPECT_TRUE(Ui->ccbPort->ClosedText().endsWith(QChar(0x2026)));
}
