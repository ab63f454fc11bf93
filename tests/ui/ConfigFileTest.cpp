// Configurations in files from the window: saved as the command-line tool prints them, opened as
// edits that only "Записать все" sends, and a malformed file refused with its name and line.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <filesystem>

#include "UiTestUtil.h"
#include "config/uConfigFile.h"
#include "config/uConfigForms.h"
#include "protocol/uProtocolConst.h"
#include "ui/uParamsModel.h"
#ifndef _WIN32
#include "cli/Processes.h"
#endif

using namespace kv;  // the program's names

namespace {

const QString kRead = QStringLiteral("Конфигурация считана");

// A file that cannot be opened comes back as the text "(unreadable)", so a comparison with the
// expected contents fails and shows why. The file is opened without the Text flag, so the bytes
// come back with their line ends as they are on disk.
QByteArray ReadFile(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("(unreadable)");
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves this function alone, and
// the calling test runs on. Without the Text flag the bytes go out unchanged, so the line numbers
// and line ends are those of Text on each system.
void WriteFile(const QString& Path, const std::string& Text) {
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Text.data(), static_cast<qint64>(Text.size()));
}

// A window read from the simulator, and a folder for its files.
class TConfigTest : public TWindowTest {
protected:
    void SetUp() override {
        TWindowTest::SetUp();
        MakeWindow();
        SelectSim();
        ASSERT_TRUE(Folder.isValid());
    }
    void ReadAll() {
        Click(Ui->bReadAll);
        ASSERT_EQ(Window->StatusText(), kRead);
    }
    QAction* Item(const char* Name) const { return Child<QAction>(*Window, Name); }
    void Open(const QString& Path) {
        Window->OpenDialog1 = [Path] { return Path; };
        Item("miOpenConfig")->trigger();
    }
    void Save(const QString& Path) {
        Window->SaveDialog1 = [Path] { return Path; };
        Item("miSaveConfig")->trigger();
    }
    QString Path(const QString& Name) const { return Folder.filePath(Name); }
    // The text of the next message box, which is then closed.
    void CatchNotice(QString& Text) {
        AnswerNextDialog([&Text](QWidget* W) {
            auto* Box = qobject_cast<QMessageBox*>(W);
            ASSERT_NE(Box, nullptr);
            Text = Box->text();
            Box->accept();
        });
    }
    std::vector<std::array<std::string, 2>> Cells() const {
        std::vector<std::array<std::string, 2>> C;
        for (const TRowData& R : Window->Rows().Rows) C.push_back(R.Cur);
        return C;
    }
    // The table printed by the command-line tool's read-all with these cells.
    static std::string CliTable(const std::vector<std::array<std::string, 2>>& Cells, uint32_t ID,
                                const std::string& Version, bool Json) {
        TDev Dev(nullptr);
        TRows Rows(Dev);
        for (size_t n = 0; n < Cells.size(); ++n) Rows.Rows[n].Cur = Cells[n];
        return FormatTable(Rows, ID, Version, Json);
    }
    QTemporaryDir Folder;
};

}  // namespace

TEST_F(TConfigTest, FileMenuOffersOpenAndSaveBeforeExit) {
    const QList<QAction*> Menus = Window->menuBar()->actions();
    ASSERT_FALSE(Menus.isEmpty());
    ASSERT_NE(Menus.first()->menu(), nullptr);
    QStringList Texts;
    // The text is a copy, so dropping the "&" of the keyboard shortcut leaves the menu item itself
    // alone. Separators become "-" so that the comparison covers the grouping as well as the
    // order.
    for (QAction* A : Menus.first()->menu()->actions())
        Texts << (A->isSeparator() ? QStringLiteral("-") : A->text().remove(QLatin1Char('&')));
    EXPECT_EQ(Texts, (QStringList{QStringLiteral("Открыть конфигурацию…"),
                                  QStringLiteral("Сохранить конфигурацию…"), QStringLiteral("-"),
                                  QStringLiteral("История устройства…"),
                                  QStringLiteral("Сравнить с устройством"), QStringLiteral("-"),
                                  QStringLiteral("Выход")}));
}

TEST_F(TConfigTest, SaveWritesTheTableAsTheCommandLineToolPrintsIt) {
    ReadAll();
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    // An edit still open is part of what is saved.
    Ui->vstParams->setFocus();
    // Column 0 is not a hose: column 1 is Cur[0] and column 2 is Cur[1], so what is typed here is
    // looked for in Cur[1] below.
    Ui->vstParams->setCurrentIndex(Window->Model()->index(0, 2));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    auto* Edit = qobject_cast<QLineEdit*>(Ui->vstParams->Editor());
    ASSERT_NE(Edit, nullptr);
    // No Enter follows, so the text is still in the editor when Save is triggered, and saving
    // itself has to bring it into the row.
    QTest::keyClicks(Edit, QStringLiteral("77"));
    const int Requests = Window->Simulator().Snapshot().Requests;
    for (const QString& Name : {QStringLiteral("conf.txt"), QStringLiteral("conf.json")}) {
        Save(Path(Name));
        EXPECT_EQ(Window->StatusText(),
                  QStringLiteral("Конфигурация сохранена в файл «%1»").arg(Name));
        // Built after Save, so Cells() already holds the 77 taken from the open editor.
        // SystemLineEnds is needed because ReadFile returns the raw bytes of the file.
        const std::string Expected = SystemLineEnds(
            CliTable(Cells(), 12345, "1.02", Name.endsWith(QStringLiteral(".json"))));
        EXPECT_EQ(ReadFile(Path(Name)).toStdString(), Expected);
    }
    EXPECT_EQ(Window->Rows().Rows[0].Cur[1], "77");
    EXPECT_TRUE(Bold(0, 2));
    EXPECT_EQ(Window->Simulator().Snapshot().Requests, Requests);  // nothing sent
}

TEST_F(TConfigTest, SaveRefusesABadIdAndReportsAFailedWrite) {
    ReadAll();
    Ui->eID->setText(QStringLiteral("12a45"));
    Save(Path(QStringLiteral("conf.txt")));
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Введен некорректный ID-номер"));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("conf.txt"))));

    // With a valid number again, the next save gets past the ID check and reaches the write that
    // has to fail.
    Ui->eID->setText(QStringLiteral("12345"));
    QString Notice;
    CatchNotice(Notice);
    Save(Folder.path());  // a folder is no file to save to
    // What follows the colon is the reason for the failure, which is not compared.
    EXPECT_TRUE(Notice.startsWith(QStringLiteral("Файл «%1»: не удалось сохранить конфигурацию: ")
                                      .arg(QFileInfo(Folder.path()).fileName())))
        << Notice.toStdString();
}

TEST_F(TConfigTest, OpenMakesTheFilesCellsEditsAndSendsNothing) {
    ReadAll();
    const auto Read = Cells();
    auto File = Read;
    File[0][0] = "9";                                          // address, hose 1
    File[1][1] = "отключен";                                   // mode, hose 2
    File[2] = {"999.99", "888.88"};                            // the counter cannot be edited
    File[4] = {"сумма 4/2, цена 2/2", "сумма 4/2, цена 2/2"};  // linked, one differs from the read
    for (const bool Json : {false, true}) {
        // Emptied in each round, so the 4711 found below must have come from this round's file.
        Ui->eID->clear();
        const QString Name = Json ? QStringLiteral("in.json") : QStringLiteral("in.txt");
        WriteFile(Path(Name), CliTable(File, 4711, "9.99", Json));
        const int Requests = Window->Simulator().Snapshot().Requests;
        Open(Path(Name));
        EXPECT_EQ(Ui->eID->text(), QStringLiteral("4711"));
        // The file says 9.99, but the version shown stays the one read from the device.
        EXPECT_EQ(Ui->leVerPO->text(), QStringLiteral("1.02"));
        // What the window should hold is the file's cells, except row 2, which keeps the values
        // read.
        auto Expected = File;
        Expected[2] = Read[2];
        EXPECT_EQ(Cells(), Expected);
        for (int r = 0; r < 5; ++r)
            for (int c = 1; c < 3; ++c) {
                const size_t h = static_cast<size_t>(c - 1);
                // A cell is bold exactly when it differs from the value read, not because the file
                // named it. For r = 0, c = 1 the file's "9" is compared with the address read for
                // hose 1; row 2 is unchanged and so must stay plain.
                EXPECT_EQ(Bold(r, c),
                          Expected[static_cast<size_t>(r)][h] != Read[static_cast<size_t>(r)][h])
                    << r << "," << c;
            }
        EXPECT_EQ(Window->Simulator().Snapshot().Requests, Requests);
        EXPECT_FALSE(Window->Canal()->ComPort().Connected());
        EXPECT_TRUE(Opened.empty());
        EXPECT_TRUE(Window->StatusText().startsWith(
            QStringLiteral("Конфигурация загружена из файла «%1»").arg(Name)));
        // Without this the second format would start from cells that already hold the file's
        // values, and would pass even if it loaded nothing.
        Window->FillTree();  // back to the cells as read
    }
    EXPECT_EQ(Window->StatusText(),
              QStringLiteral("Конфигурация загружена из файла «in.json» (изменено ячеек: 4)"));
}

// A file dropped on the window opens as "Открыть конфигурацию…" opens it; anything else dropped
// (two files, a web address) is not taken.
TEST_F(TConfigTest, AFileDroppedOnTheWindowIsOpened) {
    ReadAll();
    auto File = Cells();
    File[0][0] = "9";
    WriteFile(Path(QStringLiteral("dropped.txt")), CliTable(File, 4711, "", false));
    // Sends the drop even when the enter was refused, so the drop handler is tested on its own
    // too. The result tells whether the enter was accepted. Data can live on the stack because
    // sendEvent delivers both events before it returns.
    const auto Drop = [this](const QList<QUrl>& Urls) {
        QMimeData Data;
        Data.setUrls(Urls);
        const QPoint At = Window->rect().center();
        QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &Enter);
        const bool Taken = Enter.isAccepted();
        QDropEvent Dropped(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &Dropped);
        QCoreApplication::processEvents();
        return Taken;
    };
    const QUrl Local = QUrl::fromLocalFile(Path(QStringLiteral("dropped.txt")));
    // Both addresses name a good file, so it is their number that gets them refused.
    EXPECT_FALSE(Drop({Local, Local}));
    EXPECT_FALSE(Drop({QUrl(QStringLiteral("https://example.org/conf.txt"))}));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("1"));
    EXPECT_TRUE(Drop({Local}));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("9"));
    EXPECT_TRUE(Bold(0, 1));
    EXPECT_EQ(Ui->eID->text(), QStringLiteral("4711"));
    EXPECT_EQ(Window->StatusText(),
              QStringLiteral("Конфигурация загружена из файла «dropped.txt» (изменено ячеек: 1)"));
}

TEST_F(TConfigTest, AMalformedFileNamesTheFileAndLineAndChangesNothing) {
    ReadAll();
    ASSERT_TRUE(Window->Model()->setData(Window->Model()->index(0, 1), QStringLiteral("3")));
    const auto Before = Cells();
    const std::pair<QString, std::string> Files[] = {
        {QStringLiteral("bad.txt"),
         "ID-номер: 1\nСетевой адрес  5  6\n\nРежим работы  включен  включен\n\n# x\nАдрес  1  "
         "2\n"},
        {QStringLiteral("bad.json"), "{\"id\": 1,\n \"rows\": [\n  {\"name\": \"Адрес\"}]}"},
        {QStringLiteral("broken.json"), "{\"id\": 1,\n \"rows\": [\n\n  {\"name\": ,}]}"},
    };
    const QString Expected[] = {
        QStringLiteral("Файл «bad.txt», строка 7: неизвестный параметр «Адрес  1  2»"),
        QStringLiteral("Файл «bad.json», строка 3: неизвестный параметр «Адрес»"),
        QStringLiteral("Файл «broken.json», строка 4: ошибка в записи JSON"),
    };
    for (size_t i = 0; i < std::size(Files); ++i) {
        WriteFile(Path(Files[i].first), Files[i].second);
        QString Notice;
        CatchNotice(Notice);
        Open(Path(Files[i].first));
        EXPECT_EQ(Notice, Expected[i]);
        EXPECT_EQ(Cells(), Before) << i;
        EXPECT_EQ(Ui->eID->text(), QStringLiteral("12345"));
        EXPECT_TRUE(Bold(0, 1));
    }
    QString Notice;
    CatchNotice(Notice);
    Open(Path(QStringLiteral("none.txt")));
    EXPECT_EQ(Notice,
              QStringLiteral("Файл «none.txt»: не удалось прочитать: нет такого файла или папки"));
    EXPECT_EQ(Cells(), Before);
}

// A file gives each cell of the linked row its own text, as a read of a device that holds two
// shows them; the write sends both as they stand.
TEST_F(TConfigTest, TheLinkedRowOpensAsTheFileGivesIt) {
    ReadAll();
    const auto File =
        std::vector<std::array<std::string, 2>>{{"1", "2"},
                                                {"включен", "включен"},
                                                {"", ""},
                                                {"1 табло", "1 табло"},
                                                {"сумма 4/2, цена 2/2", "сумма 5/1, цена 2/2"}};
    WriteFile(Path(QStringLiteral("linked.txt")), CliTable(File, 12345, "", false));
    Open(Path(QStringLiteral("linked.txt")));
    EXPECT_EQ(Cell(4, 1), QStringLiteral("сумма 4/2, цена 2/2"));
    EXPECT_EQ(Cell(4, 2), QStringLiteral("сумма 5/1, цена 2/2"));
    Click(Ui->bWriteAll);
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Конфигурация записана и проверена"));
    EXPECT_EQ(Window->Simulator().Snapshot().Hoses[0].Regs[kvp::RegPriceFormat], "7");
    EXPECT_EQ(Window->Simulator().Snapshot().Hoses[1].Regs[kvp::RegPriceFormat], "6");
    EXPECT_FALSE(Bold(4, 1));
    EXPECT_FALSE(Bold(4, 2));
}

TEST_F(TConfigTest, OpenThenWriteAllWritesTheFileToTheDevice) {
    // A window that has read nothing: the file is the whole configuration.
    auto File = std::vector<std::array<std::string, 2>>{
        {"21", "22"},
        {"включен", "включен"},
        {"", ""},
        {"2 табло", "1 табло"},
        {"сумма 4/2, цена 2/2", ""}};  // a linked cell the file leaves empty takes the other's
    WriteFile(Path(QStringLiteral("conf.json")), CliTable(File, 12345, "", true));
    Open(Path(QStringLiteral("conf.json")));
    // Neither making the window nor opening the file has sent anything, so the write below starts
    // without a read before it.
    EXPECT_EQ(Window->Simulator().Snapshot().Requests, 0);
    EXPECT_EQ(Cell(4, 2), QStringLiteral("сумма 4/2, цена 2/2"));
    EXPECT_TRUE(Bold(4, 2));
    Click(Ui->bWriteAll);
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Конфигурация записана и проверена"));
    // The device holds the file's values.
    const TSimState State = Window->Simulator().Snapshot();
    EXPECT_EQ(State.Hoses[0].Addr, 21);
    EXPECT_EQ(State.Hoses[1].Addr, 22);
    // Reading back replaces the cells with the device's values, so the checks below do not merely
    // see what the file put in the table.
    Click(Ui->bReadAll);
    EXPECT_EQ(Cell(3, 1), QStringLiteral("2 табло"));
    EXPECT_EQ(Cell(3, 2), QStringLiteral("1 табло"));
    EXPECT_EQ(Cell(4, 1), QStringLiteral("сумма 4/2, цена 2/2"));
    EXPECT_EQ(Cell(4, 2), QStringLiteral("сумма 4/2, цена 2/2"));
}

#ifndef _WIN32
// The tool's read-all of the device that its write-all of the saved file left prints that file.
TEST_F(TConfigTest, TheCommandLineToolWritesAFileTheWindowSaved) {
    ReadAll();
    ASSERT_TRUE(Window->Model()->setData(Window->Model()->index(0, 1), QStringLiteral("31")));
    ASSERT_TRUE(Window->Model()->setData(Window->Model()->index(3, 2), QStringLiteral("2 табло")));
    for (const QString& Name : {QStringLiteral("saved.txt"), QStringLiteral("saved.json")}) {
        Save(Path(Name));
        const std::string File = Path(Name).toStdString();
        // Each format has its own state file, shared by the two runs of the tool: read-all sees
        // what write-all left, and the second format does not start from the device the first one
        // wrote.
        const std::string State = File + ".state";
        const e2e::TRun Write =
            e2e::Run(KV_CLI_PATH, {"--port", "sim", "--sim-state", State, "write-all", File});
        ASSERT_EQ(Write.Status, 0) << Write.Err;
        std::vector<std::string> Args = {"--port", "sim", "--sim-state", State, "read-all"};
        // The option goes before the command, at the front of the arguments.
        if (Name.endsWith(QStringLiteral(".json"))) Args.insert(Args.begin(), "--json");
        const e2e::TRun Read = e2e::Run(KV_CLI_PATH, Args);
        ASSERT_EQ(Read.Status, 0) << Read.Err;
        EXPECT_EQ(Read.Out, ReadFile(Path(Name)).toStdString());
        // Two equal outputs could both lack the edit; this looks for the address set above.
        EXPECT_NE(Read.Out.find("31"), std::string::npos);
    }
}
#endif
