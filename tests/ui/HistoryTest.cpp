// The device history from the window: what a read and a write keep, the dialog that lists it and
// opens an entry into the table to be written back, "Сравнить с устройством" and the backup
// setting.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "UiTestUtil.h"
#include "config/uConfigFile.h"
#include "config/uConfigForms.h"
#include "history/uHistory.h"
#include "platform/uSettingsStore.h"
#include "protocol/uProtocolConst.h"
#include "ui/uHistoryDialog.h"

using namespace kv;  // the program's names

namespace {

// The simulator's folder of its ID: what the window on the simulator reads and writes is kept
// there.
const THistoryDevice kSimulated{12345, THistorySource::hsSimulator};

// A window on the simulator whose history is in a folder of the test's own.
class THistoryTest : public TWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Data.isValid());
        for (const char* Name : {"XDG_DATA_HOME", "LOCALAPPDATA"}) {
            Saved.emplace_back(Name, qgetenv(Name));
            qputenv(Name, Data.path().toLocal8Bit());
        }
        MakeWindow();
        SelectSim();
        Window->Simulator().WithState([](TSimState& S) { S.Hoses[1].Addr = 2; });
    }
    void TearDown() override {
        TWindowTest::TearDown();
        for (const auto& [Name, Value] : Saved) qputenv(Name.c_str(), Value);
    }
    QAction* Item(const char* Name) const { return Child<QAction>(*Window, Name); }
    void Trigger(const char* Name) {
        RunAndWait(*Window, [this, Name] { Item(Name)->trigger(); });
    }
    void Edit(int Row, int Column, const QString& Text) {
        ASSERT_TRUE(Window->Model()->setData(Window->Model()->index(Row, Column), Text));
    }
    THistory History() const {
        return THistory(std::filesystem::path(Data.path().toStdU16String()) / "Kvarel" /
                        "Kvset540" / "history");
    }
    // The history dialog opened from the menu.
    THistoryDialog* OpenHistory() {
        Item("miHistory")->trigger();
        auto* D = Window->findChild<THistoryDialog*>();
        EXPECT_NE(D, nullptr);
        return D;
    }
    // The dialog's rows: time, kind and changes.
    static std::vector<QStringList> Rows(const THistoryDialog& D) {
        std::vector<QStringList> R;
        for (int i = 0; i < D.List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* Item = D.List()->topLevelItem(i);
            R.push_back({Item->text(0), Item->text(1), Item->text(2)});
        }
        return R;
    }

    QTemporaryDir Data;
    std::vector<std::pair<std::string, QByteArray>> Saved;
};

// Read, write a changed table; the dialog lists both with the change in words; the entry before,
// opened into the table (as edits: nothing sent) and written back, brings the device back.
TEST_F(THistoryTest, TheEntryBeforeAWriteOpensIntoTheTableAndRestoresTheDevice) {
    Click(Ui->bReadAll);
    ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    const TSimState Fresh = Window->Simulator().Snapshot();
    Edit(0, 2, QStringLiteral("7"));
    Click(Ui->bWriteAll);
    ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация записана и проверена"));
    ASSERT_EQ(Window->Simulator().Snapshot().Hoses[1].Addr, 7);
    ASSERT_EQ(History().List(kSimulated).size(), 2U);

    THistoryDialog* D = OpenHistory();
    ASSERT_NE(D, nullptr);
    const std::vector<QStringList> R = Rows(*D);
    ASSERT_EQ(R.size(), 2U);
    EXPECT_EQ(R[0][1], QStringLiteral("записано (симулятор)"));
    EXPECT_EQ(R[0][2], QStringLiteral("Рукав 2: Сетевой адрес 2 → 7"));
    EXPECT_EQ(R[1][1], QStringLiteral("считано (симулятор)"));
    EXPECT_EQ(R[1][2], QStringLiteral("первая запись"));
    EXPECT_EQ(R[1][0], Q(HistoryTimeText(D->Entries()[1].TimeMs)));

    // Saved as a file: the entry's table, as "Сохранить конфигурацию…" writes one.
    QString SavedFile = Data.filePath(QStringLiteral("saved.txt"));
    D->List()->setCurrentItem(D->List()->topLevelItem(1));
    D->SaveDialog1 = [SavedFile] { return SavedFile; };
    Child<QPushButton>(*D, "bSave")->click();
    THistoryTable Back, Entry;
    std::string Error;
    ASSERT_TRUE(ReadHistoryEntry(std::filesystem::path(SavedFile.toStdU16String()), Back, Error))
        << Error;
    ASSERT_TRUE(ReadHistoryEntry(D->Entries()[1].Path, Entry, Error)) << Error;
    EXPECT_EQ(Back.Cells, Entry.Cells);

    const int Requests = Window->Simulator().Snapshot().Requests;
    Child<QPushButton>(*D, "bOpen")->click();
    EXPECT_EQ(Cell(0, 2), QStringLiteral("2"));
    EXPECT_TRUE(Bold(0, 2));
    EXPECT_FALSE(Bold(0, 1));
    EXPECT_EQ(Window->Simulator().Snapshot().Requests, Requests);  // nothing sent
    Click(Ui->bWriteAll);
    ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация записана и проверена"));
    const TSimState Restored = Window->Simulator().Snapshot();
    for (size_t h = 0; h < 2; ++h) {
        EXPECT_EQ(Restored.Hoses[h].Addr, Fresh.Hoses[h].Addr);
        EXPECT_EQ(Restored.Hoses[h].Mode, Fresh.Hoses[h].Mode);
        EXPECT_EQ(Restored.Hoses[h].Regs, Fresh.Hoses[h].Regs);
    }
}

// Hose 2 switched off with a changed value: the write says that the value was not written (its
// hose is off), the cell stays bold, the device and the history keep what the device holds, and
// the table shows what the write read back (the counter "недоступно").
TEST_F(THistoryTest, AValueOfAHoseSwitchedOffIsToldAsNotWrittenAndStaysBold) {
    Click(Ui->bReadAll);
    ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    Edit(1, 2, QStringLiteral("отключен"));
    Edit(3, 2, QStringLiteral("2 табло"));
    Click(Ui->bWriteAll);
    EXPECT_EQ(Window->StatusText(),
              QStringLiteral("Конфигурация записана и проверена. Не записано: Рукав 2 — "
                             "Количество табло на сторону, Формат отображения суммы к оплате и "
                             "цены (рукав отключен)"));
    const TSimState State = Window->Simulator().Snapshot();
    EXPECT_EQ(State.Hoses[1].Mode, 0);
    EXPECT_EQ(State.Hoses[1].Regs.at(64), "1");
    EXPECT_EQ(Cell(3, 2), QStringLiteral("2 табло"));
    EXPECT_TRUE(Bold(3, 2));
    EXPECT_FALSE(Bold(1, 2));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("недоступно"));
    EXPECT_FALSE(Bold(2, 2));
    const std::vector<THistoryEntry> Entries = History().List(kSimulated);
    ASSERT_EQ(Entries.size(), 2U);  // the read (the backup is the same reading), the write
    THistoryTable Written;
    std::string Error;
    ASSERT_TRUE(ReadHistoryEntry(Entries.back().Path, Written, Error)) << Error;
    EXPECT_EQ(Entries.back().Kind, THistoryKind::hkWritten);
    EXPECT_EQ(Written.Cells[3][1], "недоступно");

    // The hose switched back on: the table shows its counter and values again.
    Edit(1, 2, QStringLiteral("включен"));
    Click(Ui->bWriteAll);
    EXPECT_EQ(Cell(2, 2), QStringLiteral("0.00"));
    EXPECT_EQ(Cell(3, 2), QStringLiteral("2 табло"));
    EXPECT_EQ(Window->Simulator().Snapshot().Hoses[1].Regs.at(64), "2");
    for (int Row = 0; Row < 5; ++Row) EXPECT_FALSE(Bold(Row, 2)) << Row;
}

// A device whose hose is off is restored from its history: the entry opens into the table as it
// stands and is written back.
TEST_F(THistoryTest, ADeviceWithAHoseSwitchedOffIsRestoredFromItsHistory) {
    Window->Simulator().WithState([](TSimState& S) {
        S.Hoses[1].Mode = 0;
        S.Hoses[1].Regs[kvp::RegMode] = "0";
    });
    Click(Ui->bReadAll);
    ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    const TSimState Fresh = Window->Simulator().Snapshot();
    Window->Simulator().WithState([](TSimState& S) { S.Hoses[0].Addr = 9; });
    THistoryDialog* D = OpenHistory();
    ASSERT_NE(D, nullptr);
    ASSERT_EQ(D->List()->topLevelItemCount(), 1);
    D->List()->setCurrentItem(D->List()->topLevelItem(0));
    Child<QPushButton>(*D, "bOpen")->click();
    EXPECT_EQ(Cell(3, 2), QStringLiteral("недоступно"));
    Ui->eID->setText(QStringLiteral("12345"));
    Click(Ui->bWriteAll);
    EXPECT_EQ(Window->StatusText().left(33), QStringLiteral("Конфигурация записана и проверена"));
    const TSimState Restored = Window->Simulator().Snapshot();
    for (size_t h = 0; h < 2; ++h) {
        EXPECT_EQ(Restored.Hoses[h].Addr, Fresh.Hoses[h].Addr);
        EXPECT_EQ(Restored.Hoses[h].Mode, Fresh.Hoses[h].Mode);
        EXPECT_EQ(Restored.Hoses[h].Regs, Fresh.Hoses[h].Regs);
    }
}

// "Сравнить с устройством": the device read, the differing cells marked with the device's text,
// a summary on the status line; the table and the device stay.
TEST_F(THistoryTest, CompareMarksTheCellsThatDifferAndWritesNothing) {
    Click(Ui->bReadAll);
    Trigger("miCompare");
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Таблица совпадает с устройством"));
    Edit(0, 2, QStringLiteral("9"));
    const TSimState Before = Window->Simulator().Snapshot();
    Trigger("miCompare");
    EXPECT_EQ(Window->StatusText(),
              QStringLiteral("Отличается от устройства (1): Рукав 2 — Сетевой адрес: в таблице "
                             "«9», в устройстве «2»"));
    const QModelIndex Marked = Window->Model()->index(0, 2);
    EXPECT_TRUE(Marked.data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(Marked.data(Qt::ToolTipRole).toString(), QStringLiteral("В устройстве: «2»"));
    EXPECT_FALSE(Window->Model()->index(0, 1).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(Cell(0, 2), QStringLiteral("9"));
    EXPECT_TRUE(Bold(0, 2));
    EXPECT_EQ(Window->Simulator().Snapshot().Hoses[1].Addr, Before.Hoses[1].Addr);
    // The next command's result takes the marks away.
    AnswerNextQuestion(QStringLiteral("Да"));  // the edit is lost
    Click(Ui->bReadAll);
    EXPECT_FALSE(Window->Model()->index(0, 2).data(Qt::BackgroundRole).isValid());
}

// The backup read: on by default, kept in the settings; off, a write keeps only what it wrote.
TEST_F(THistoryTest, TheBackupSettingIsKeptAndDecidesTheReadBeforeAWrite) {
    EXPECT_TRUE(Item("miBackup")->isChecked());
    Click(Ui->bReadAll);
    for (const bool Backup : {true, false}) {
        SCOPED_TRACE(Backup);
        if (Item("miBackup")->isChecked() != Backup) Item("miBackup")->trigger();
        // The device changed since the read: the backup has something new to keep.
        Window->Simulator().WithState([](TSimState& S) { S.Hoses[0].Addr = 5; });
        const size_t Kept = History().List(kSimulated).size();
        Click(Ui->bWriteAll);
        ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация записана и проверена"));
        EXPECT_EQ(History().List(kSimulated).size(), Kept + (Backup ? 2 : 1));
    }
    const std::unique_ptr<TSettingsKey> Key = OpenSettingsKey(false);
    ASSERT_TRUE(Key);
    EXPECT_FALSE(ReadBoolDef(*Key, kSettingBackup, true));
    MakeWindow();
    EXPECT_FALSE(Item("miBackup")->isChecked());
}

// A device on a serial port and the simulator answer under the same ID: the simulator's read is
// not among the device's entries, and the dialog lists both, the simulator's marked as its.
TEST_F(THistoryTest, ASimulatorsReadIsNotAmongTheDevicesEntriesOfTheSameId) {
    TSimulator Device;  // the device on the line, behind the system's ports
    Device.WithState([](TSimState& S) { S.Hoses[1].Addr = 5; });
    TMainOptions O = Options();
    O.SystemPorts = [this, &Device](const std::string&) {
        return std::unique_ptr<TSerialPort>(std::make_unique<TSimPort>(Device, Clock, true));
    };
    UseWindow(std::make_unique<TfMain>(O));
    SelectPort(QStringLiteral("/dev/ttyUSB0"));
    Click(Ui->bReadAll);
    ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    ASSERT_EQ(Cell(0, 2), QStringLiteral("5"));
    SelectSim();
    Click(Ui->bReadAll);
    ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    ASSERT_EQ(Cell(0, 2), QStringLiteral("2"));

    const std::vector<THistoryEntry> Devices = History().List(12345);
    ASSERT_EQ(Devices.size(), 1U);
    THistoryTable Table;
    std::string Error;
    ASSERT_TRUE(ReadHistoryEntry(Devices[0].Path, Table, Error)) << Error;
    EXPECT_EQ(Table.Cells[0][1], "5");
    const std::vector<THistoryEntry> Simulated = History().List(kSimulated);
    ASSERT_EQ(Simulated.size(), 1U);
    ASSERT_TRUE(ReadHistoryEntry(Simulated[0].Path, Table, Error)) << Error;
    EXPECT_EQ(Table.Cells[0][1], "2");

    THistoryDialog* D = OpenHistory();
    ASSERT_NE(D, nullptr);
    const std::vector<QStringList> R = Rows(*D);
    ASSERT_EQ(R.size(), 2U);
    EXPECT_EQ(R[0][1], QStringLiteral("считано (симулятор)"));
    EXPECT_EQ(R[0][2], QStringLiteral("первая запись"));
    EXPECT_EQ(R[1][1], QStringLiteral("считано"));
    EXPECT_EQ(R[1][2], QStringLiteral("первая запись"));
    EXPECT_EQ(D->Entries()[0].Path, Simulated[0].Path);
    EXPECT_EQ(D->Entries()[1].Path, Devices[0].Path);
    EXPECT_EQ(Child<QLabel>(*D, "lDevice")->text(),
              QStringLiteral("Устройство 12345, записей: 2, из них симулятора: 1 (у устройства и "
                             "у симулятора хранятся последние 200)"));
}

// History that cannot be kept is said on the status line; the read stands.
TEST_F(THistoryTest, HistoryNotKeptIsToldOnTheStatusLine) {
    std::ofstream(std::filesystem::path(Data.path().toStdU16String()) / "Kvarel") << "file";
    Click(Ui->bReadAll);
    EXPECT_TRUE(Window->StatusText().startsWith(QStringLiteral("Конфигурация считана. ") +
                                                Q(kHistoryNotKept)))
        << Window->StatusText().toStdString();
    EXPECT_EQ(Cell(0, 2), QStringLiteral("2"));
    // No device in the field: the dialog is not opened, and the line says why.
    Ui->eID->clear();
    Item("miHistory")->trigger();
    EXPECT_EQ(Window->findChild<THistoryDialog*>(), nullptr);
    EXPECT_TRUE(Window->StatusText().contains(QStringLiteral("ID-номер")));
}

}  // namespace
