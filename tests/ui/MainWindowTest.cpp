// The main window: its layout and every command against the built-in simulator and failing ports.
#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolButton>
#include <QWheelEvent>

#include "UiTestUtil.h"
#include "ui/uParamsModel.h"
#include "ui/uTerminal.h"

using namespace kv;  // the program's names

namespace {

// kVerified begins with the whole of kWritten, so the tests compare status texts for equality. A
// prefix check could not tell a verified write from one made with verification off.
const QString kRead = QStringLiteral("Конфигурация считана");
const QString kWritten = QStringLiteral("Конфигурация записана");
const QString kVerified = QStringLiteral("Конфигурация записана и проверена");
// kCount and kFormat are the captions of table rows 3 and 4. They are spliced into the expected
// status texts, because a failed write names its cells by row caption.
const QString kCount = QStringLiteral("Количество табло на сторону");
const QString kFormat = QStringLiteral("Формат отображения суммы к оплате и цены");

// A caption as shown: the access key's marker left out.
QString Shown(QString Text) {
    // Text is taken by value, so the caller's string keeps its marker. Every ampersand goes, so a
    // caption with a doubled one would lose both.
    return Text.remove(QLatin1Char('&'));
}

}  // namespace

// The main window: its layout, fields, table, buttons and their messages.
class TMainWindowTest : public TWindowTest {};

TEST_F(TMainWindowTest, WindowLayoutAtStart) {
    TfMain& W = MakeWindow();
    EXPECT_EQ(W.windowTitle(), QStringLiteral("Настройка \"Кварел 540-2\""));
    EXPECT_EQ(W.font().pointSize(), 8);
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    EXPECT_EQ(W.centralWidget()->height() + W.statusBar()->height(), 424);
    EXPECT_GE(W.width(), 599);
    EXPECT_EQ(W.minimumSize(), QSize(600, 270) - (W.frameGeometry().size() - W.geometry().size()));

    EXPECT_EQ(Ui->Panel2->height(), 55);
    EXPECT_EQ(Ui->Panel1->height(), 41);
    EXPECT_EQ(Ui->GroupBox2->title(), QStringLiteral(" COM-порт "));
    EXPECT_GT(Ui->GroupBox2->width(), 138);  // wider, for a usual port and what it is
    EXPECT_EQ(Ui->GroupBox1->title(), QStringLiteral(" ID-номер устройства "));
    EXPECT_EQ(Ui->PngSpeedButton1->size(), QSize(23, 23));
    ASSERT_FALSE(Ui->PngSpeedButton1->icon().isNull());
    EXPECT_EQ(Ui->PngSpeedButton1->icon().pixmap(16, 16).size(), QSize(16, 16));
    EXPECT_EQ(Shown(Ui->bReadID->text()), QStringLiteral("Считать"));
    EXPECT_EQ(Shown(Ui->bReadAll->text()), QStringLiteral("Считать все"));
    EXPECT_EQ(Shown(Ui->bWriteAll->text()), QStringLiteral("Записать все"));
    EXPECT_EQ(Ui->bReadAll->size(), QSize(90, 25));
    EXPECT_EQ(Ui->bWriteAll->size(), QSize(90, 25));
    EXPECT_TRUE(Ui->leVerPO->isReadOnly());
    EXPECT_EQ(Ui->leVerPO->palette().color(QPalette::Base),
              Ui->leVerPO->palette().color(QPalette::ToolTipBase));
    EXPECT_NE(Ui->leVerPO->palette().color(QPalette::Disabled, QPalette::Base),
              Ui->leVerPO->palette().color(QPalette::Disabled, QPalette::ToolTipBase));

    // Hints.
    EXPECT_EQ(Ui->ccbPort->toolTip(), QStringLiteral("Выбор COM-порта"));
    EXPECT_EQ(Ui->PngSpeedButton1->toolTip(), QStringLiteral("Настройки COM-порта"));
    EXPECT_TRUE(Ui->eID->toolTip().startsWith(QStringLiteral("При подключении нескольких")));
    EXPECT_EQ(
        Ui->bReadID->toolTip(),
        QStringLiteral("Чтение ID-номера устройства (только в случае 1 подключенного устройства)"));
    EXPECT_EQ(Ui->bReadAll->toolTip(), QStringLiteral("Считать конфигурацию устройства"));
    EXPECT_EQ(Ui->bWriteAll->toolTip(), QStringLiteral("Записать конфигурацию в устройство"));

    // Menu.
    EXPECT_EQ(Shown(Ui->N3->text()), QStringLiteral("Выход"));
    EXPECT_EQ(Shown(Ui->miSettings->text()), QStringLiteral("Таймаут ожидания ответа..."));
    EXPECT_TRUE(Ui->miEcho->isCheckable());
    EXPECT_FALSE(Ui->miEcho->isChecked());
    EXPECT_EQ(Ui->miTerminal->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    EXPECT_EQ(Shown(Ui->miAbout->text()), QStringLiteral("О программе"));
    QStringList Menus;
    for (QAction* A : W.menuBar()->actions()) Menus << Shown(A->text());
    EXPECT_EQ(Menus, (QStringList{"Файл", "Сервис", "Справка"}));

    // The table: five rows of 22 pixels, three columns.
    QAbstractItemModel* M = Ui->vstParams->model();
    ASSERT_EQ(M->rowCount(), 5);
    ASSERT_EQ(M->columnCount(), 3);
    EXPECT_EQ(Ui->vstParams->rowHeight(0), 22);
    QStringList Names;
    for (int r = 0; r < 5; ++r) Names << M->index(r, 0).data().toString();
    EXPECT_EQ(Names, (QStringList{"Сетевой адрес", "Режим работы", "Суммарный литровый счетчик",
                                  "Количество табло на сторону",
                                  "Формат отображения суммы к оплате и цены"}));
    EXPECT_EQ(M->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Параметр"));
    EXPECT_EQ(M->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Рукав 1"));
    EXPECT_EQ(M->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Рукав 2"));
    EXPECT_EQ(M->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
    EXPECT_EQ(M->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
    EXPECT_TRUE(Ui->vstParams->showGrid());
    EXPECT_EQ(Ui->vstParams->selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_TRUE(Ui->vstParams->horizontalHeader()->sectionsMovable());
    for (int r = 0; r < 5; ++r)
        for (int c = 1; c < 3; ++c) EXPECT_EQ(Cell(r, c), QString()) << r << "," << c;

    // Status line and timer.
    EXPECT_EQ(W.StatusText(), QString());
    EXPECT_EQ(Ui->StatusTimer->interval(), 4000);
    EXPECT_FALSE(Ui->StatusTimer->isActive());
}

TEST_F(TMainWindowTest, ResizingGoesToTheFirstColumnAndButtonsStayRight) {
    TfMain& W = MakeWindow();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    QHeaderView* H = Ui->vstParams->horizontalHeader();
    const int Viewport = Ui->vstParams->viewport()->width();
    EXPECT_NEAR(H->sectionSize(0), 325, 10);
    EXPECT_EQ(H->sectionSize(0), Viewport - 270);
    EXPECT_EQ(H->sectionSize(1), 135);
    EXPECT_EQ(H->sectionSize(2), 135);
    const int First = H->sectionSize(0);
    const int RightGap = Ui->Panel1->width() - Ui->bWriteAll->geometry().right();
    const int VersionGap = Ui->GroupBox1->width() - Ui->leVerPO->geometry().right();
    const int IdWidth = Ui->eID->width();
    W.resize(W.width() + 100, W.height() + 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(H->sectionSize(0), First + 100);
    EXPECT_EQ(H->sectionSize(1), 135);
    EXPECT_EQ(H->sectionSize(2), 135);
    // A hose column made wider takes its room from the first column.
    H->resizeSection(2, 165);
    EXPECT_EQ(H->sectionSize(0), First + 70);
    EXPECT_EQ(Ui->Panel1->width() - Ui->bWriteAll->geometry().right(), RightGap);
    EXPECT_EQ(Ui->GroupBox1->width() - Ui->leVerPO->geometry().right(), VersionGap);
    EXPECT_EQ(Ui->eID->width(), IdWidth + 100);
}

TEST_F(TMainWindowTest, PortListEndsWithTheSimulatorAndIsReadAgainOnOpening) {
    TfMain& W = MakeWindow();
    ASSERT_EQ(Ui->ccbPort->count(), 4);
    EXPECT_EQ(Ui->ccbPort->itemText(0), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(Ui->ccbPort->itemText(2), QStringLiteral("Симулятор"));
    EXPECT_EQ(Ui->ccbPort->itemText(3), QStringLiteral("Другой порт…"));
    // With no stored port the USB adapter is chosen before the legacy UART.
    EXPECT_EQ(Ui->ccbPort->currentIndex(), 1);
    EXPECT_EQ(W.Canal()->ComPort().Port, "/dev/ttyUSB0");
    SelectPort(QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(W.Canal()->ComPort().Port, "/dev/ttyS0");
    SelectPort(QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(W.Canal()->ComPort().Port, "/dev/ttyUSB0");

    // An adapter plugged in after start appears; the choice stays.
    Ports = {"/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB0"};
    Ui->ccbPort->showPopup();
    Ui->ccbPort->hidePopup();
    ASSERT_EQ(Ui->ccbPort->count(), 5);
    EXPECT_EQ(Ui->ccbPort->itemText(1), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(Ui->ccbPort->currentText(), QStringLiteral("/dev/ttyUSB0"));

    // The chosen adapter is pulled out: it stays chosen and the command says the port is gone.
    Ports = {"/dev/ttyS0"};
    Port.FailOn(TScriptedPort::opOpen, 0, ENOENT);
    Ui->ccbPort->showPopup();
    Ui->ccbPort->hidePopup();
    EXPECT_EQ(Ui->ccbPort->currentText(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(Ui->ccbPort->itemText(Ui->ccbPort->count() - 2), QStringLiteral("Симулятор"));
    Click(Ui->bReadAll);
    EXPECT_EQ(W.StatusText(), QStringLiteral("Не могу открыть COM порт (win error code: 2): порт "
                                             "не найден: адаптер отключен? Подключите его или "
                                             "выберите другой порт"));
    ASSERT_FALSE(Opened.empty());
    EXPECT_EQ(Opened.back(), "/dev/ttyUSB0");

    // Picking another entry drops the vanished one at the next opening.
    SelectSim();
    Ui->ccbPort->showPopup();
    Ui->ccbPort->hidePopup();
    EXPECT_EQ(Ui->ccbPort->findText(QStringLiteral("/dev/ttyUSB0")), -1);
    EXPECT_EQ(Ui->ccbPort->currentText(), QStringLiteral("Симулятор"));
}

// A stray wheel turn over the closed port list changes nothing: neither another port nor the
// "Другой порт…" dialog.
TEST_F(TMainWindowTest, WheelOverTheClosedPortListChangesNothing) {
    TfMain& W = MakeWindow();
    SelectSim();
    bool Asked = false;
    Ui->ccbPort->AskOtherPort = [&Asked](QString&) { return Asked = true; };
    const QPoint At = Ui->ccbPort->rect().center();
    for (const int Delta : {-120, -120, 120, 120, -360}) {
        QWheelEvent Wheel(At, Ui->ccbPort->mapToGlobal(At), QPoint(), QPoint(0, Delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Ui->ccbPort, &Wheel);
        EXPECT_EQ(Ui->ccbPort->currentText(), QStringLiteral("Симулятор")) << Delta;
    }
    EXPECT_FALSE(Asked);
    EXPECT_EQ(W.Canal()->ComPort().Port, kSimPortName);
}

// A long path shows how it ends in the closed list, elided in the middle; the tooltip holds it
// whole.
TEST_F(TMainWindowTest, LongPortPathsAreElidedInTheMiddle) {
    MakeWindow();
    const QString A =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KXYZ1-if00-port0");
    Ui->ccbPort->AskOtherPort = [&A](QString& Path) {
        Path = A;
        return true;
    };
    Ui->ccbPort->setCurrentIndex(Ui->ccbPort->count() - 1);
    ASSERT_EQ(Ui->ccbPort->CurrentPort(), A);
    Ui->ccbPort->resize(160, Ui->ccbPort->height());
    const QString Shown = Ui->ccbPort->ClosedText();
    EXPECT_LT(Shown.size(), A.size());
    EXPECT_TRUE(Shown.contains(QChar(0x2026))) << Shown.toStdString();
    EXPECT_TRUE(Shown.startsWith(QStringLiteral("/dev/"))) << Shown.toStdString();
    EXPECT_TRUE(Shown.endsWith(QStringLiteral("port0"))) << Shown.toStdString();
    EXPECT_EQ(Ui->ccbPort->toolTip(), A);
    // A port with a description shows its name whole, then what of the description fits.
    Ports = {"/dev/ttyUSB0"};
    Descriptions["/dev/ttyUSB0"] = "FT232R USB UART";
    Ui->ccbPort->Refill();
    SelectPort(QStringLiteral("/dev/ttyUSB0"));
    Ui->ccbPort->resize(
        Ui->ccbPort->fontMetrics().horizontalAdvance(QStringLiteral("/dev/ttyUSB0 — FT2")) + 40,
        Ui->ccbPort->height());
    EXPECT_TRUE(Ui->ccbPort->ClosedText().startsWith(QStringLiteral("/dev/ttyUSB0")))
        << Ui->ccbPort->ClosedText().toStdString();
    EXPECT_TRUE(Ui->ccbPort->ClosedText().endsWith(QChar(0x2026)));
    SelectSim();
    EXPECT_EQ(Ui->ccbPort->toolTip(), QStringLiteral("Симулятор"));
    EXPECT_EQ(Ui->ccbPort->ClosedText(), QStringLiteral("Симулятор"));  // short: whole
}

// Each port error on the status line: the message of the refused open or of the failed
// exchange, then its cause and what to do.
TEST_F(TMainWindowTest, PortErrorsSayTheirCauseOnTheStatusLine) {
    struct TCase {
        TScriptedPort::TOp Op;
        int Code;
        QString Status;
    };
    const QString Open = QStringLiteral("Не могу открыть COM порт (win error code: %1): ");
    const TCase Cases[] = {
#ifndef _WIN32
        {TScriptedPort::opOpen, EACCES,
         Open.arg(EACCES) +
             QStringLiteral("нет прав на порт: устройство принадлежит группе dialout; добавьте "
                            "пользователя в группу (sudo usermod -aG dialout $USER) и войдите "
                            "заново")},
#endif
        {TScriptedPort::opOpen, kPortBusyCode,
         Open.arg(kPortBusyCode) +
             QStringLiteral("порт занят другой программой: закройте ее и повторите команду")},
        {TScriptedPort::opOpen, ENOENT,
         Open.arg(ENOENT) + QStringLiteral("порт не найден: адаптер отключен? Подключите его "
                                           "или выберите другой порт")},
        {TScriptedPort::opWrite, EIO,
         QStringLiteral("Исключительная ситуация: scripted failure: связь с адаптером потеряна: "
                        "проверьте, что адаптер подключен, и повторите команду")},
    };
    TfMain& W = MakeWindow();
    for (const TCase& C : Cases) {
        Port.ClearFailures();
        Port.FailOn(C.Op, 0, C.Code);
        Click(Ui->bReadAll);
        EXPECT_EQ(W.StatusText(), C.Status) << C.Code;
    }
}

TEST_F(TMainWindowTest, NoSystemPortLeavesTheSimulatorChosen) {
    Ports.clear();
    TfMain& W = MakeWindow();
    ASSERT_EQ(Ui->ccbPort->count(), 2);
    EXPECT_EQ(Ui->ccbPort->currentText(), QStringLiteral("Симулятор"));
    Click(Ui->bReadAll);
    EXPECT_EQ(W.StatusText(), kRead);
}

// The port a first start chooses, with no port stored: COM1 where it is there, else a USB
// adapter, else the simulator; a built-in UART such as /dev/ttyS0 (there on nearly every PC,
// wired to nothing) never, so that "Считать все" does not wait for a device that is not there.
struct TStartCase {
    std::vector<std::string> Ports;
    std::map<std::string, std::string> Descriptions;
    std::string Chosen;
};

void PrintTo(const TStartCase& C, std::ostream* Out) {
    *Out << C.Ports.size() << " ports, " << C.Chosen;
}

class TStartPortTest : public TWindowTest, public ::testing::WithParamInterface<TStartCase> {};

TEST_P(TStartPortTest, AFirstStartChoosesCom1ElseAnAdapterElseTheSimulator) {
    Ports = GetParam().Ports;
    Descriptions = GetParam().Descriptions;
    TfMain& W = MakeWindow();
    EXPECT_EQ(Ui->ccbPort->CurrentPort(), Q(GetParam().Chosen));
    EXPECT_EQ(W.Canal()->ComPort().Port, GetParam().Chosen);
    if (GetParam().Chosen == "Симулятор") {
        Click(Ui->bReadAll);
        EXPECT_EQ(W.StatusText(), kRead);
        EXPECT_TRUE(Opened.empty());  // no system port was tried
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, TStartPortTest,
    ::testing::Values(TStartCase{{"/dev/ttyS0"}, {}, "Симулятор"},
                      TStartCase{{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2"}, {}, "Симулятор"},
                      TStartCase{{"/dev/ttyS0", "/dev/ttyUSB0"}, {}, "/dev/ttyUSB0"},
                      TStartCase{{"/dev/ttyACM0", "/dev/ttyS0"}, {}, "/dev/ttyACM0"},
                      TStartCase{{"COM1", "COM3"}, {{"COM3", "USB Serial Port"}}, "COM1"},
                      TStartCase{{"COM2", "COM3"}, {{"COM3", "USB Serial Port"}}, "COM3"},
                      TStartCase{{"COM2"}, {{"COM2", "Communications Port"}}, "Симулятор"}),
    [](const ::testing::TestParamInfo<TStartCase>& Info) {
        return "Case" + std::to_string(Info.index);
    });

TEST_F(TMainWindowTest, ReadAllWithEmptyIdFillsIdVersionAndTable) {
    TfMain& W = MakeWindow();
    SelectSim();
    W.Simulator().WithState([&](TSimState& S) {
        S.ID = 4711;
        S.SoftVersion = "205";
        S.Hoses[0].Addr = 7;
        S.Hoses[1].Addr = 8;
        S.Hoses[1].Regs[64] = "2";
        S.Hoses[1].Regs[70] = "7";
        S.Hoses[0].Total1 = "00012345";
    });
    Click(Ui->bReadAll);
    EXPECT_EQ(W.StatusText(), kRead);
    EXPECT_TRUE(Ui->StatusTimer->isActive());
    EXPECT_EQ(Ui->eID->text(), QStringLiteral("4711"));
    EXPECT_EQ(Ui->leVerPO->text(), QStringLiteral("2.05"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("7"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("8"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("включен"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("включен"));
    EXPECT_FALSE(Cell(2, 1).isEmpty());
    EXPECT_EQ(Cell(3, 1), QStringLiteral("1 табло"));
    EXPECT_EQ(Cell(3, 2), QStringLiteral("2 табло"));
    EXPECT_EQ(Cell(4, 1), QStringLiteral("сумма 5/1, цена 2/2"));
    EXPECT_EQ(Cell(4, 2), QStringLiteral("сумма 4/2, цена 2/2"));
    for (int r = 0; r < 5; ++r)
        for (int c = 1; c < 3; ++c) EXPECT_FALSE(Bold(r, c)) << r << "," << c;
    EXPECT_FALSE(W.Canal()->ComPort().Connected());
}

TEST_F(TMainWindowTest, ReadAllWithIdEnteredKeepsTheFields) {
    TfMain& W = MakeWindow();
    SelectSim();
    Ui->eID->setText(QStringLiteral("12345"));
    Ui->leVerPO->setText(QStringLiteral("old"));
    Click(Ui->bReadAll);
    EXPECT_EQ(W.StatusText(), kRead);
    EXPECT_EQ(Ui->leVerPO->text(), QStringLiteral("old"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("1"));

    // Another device's ID: nobody answers, the table keeps its texts.
    Ui->eID->setText(QStringLiteral("999"));
    Click(Ui->bReadAll);
    EXPECT_EQ(W.StatusText(),
              QStringLiteral("Устройство с ID-номером 999 не отвечает. Если на линии одно "
                             "устройство, нажмите «Считать», чтобы узнать его ID-номер"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("1"));
}

// After a change of port the ID field keeps the number it holds (it may have been typed for a
// line of several devices); a device that does not answer under it is told so, with what to try.
// "Записать все" before anything was read says there is nothing to write.
TEST_F(TMainWindowTest, AnIdNoDeviceAnswersUnderIsToldWithWhatToTry) {
    TfMain& W = MakeWindow();
    SelectSim();
    Click(Ui->bReadID);
    ASSERT_EQ(Ui->eID->text(), QStringLiteral("12345"));
    SelectPort(QStringLiteral("/dev/ttyUSB0"));  // no device answers there
    EXPECT_EQ(Ui->eID->text(), QStringLiteral("12345"));
    Click(Ui->bReadAll);
    EXPECT_EQ(W.StatusText(),
              QStringLiteral("Устройство с ID-номером 12345 не отвечает. Если на линии одно "
                             "устройство, нажмите «Считать», чтобы узнать его ID-номер"));
    EXPECT_EQ(Port.Writes.size(), 1u);  // the first request only
    Click(Ui->bWriteAll);
    EXPECT_EQ(W.StatusText(),
              QStringLiteral("Нечего записывать: конфигурация не считана и не открыта из файла"));
    EXPECT_EQ(Port.Writes.size(), 1u);
    EXPECT_EQ(Ui->eID->text(), QStringLiteral("12345"));
}

TEST_F(TMainWindowTest, SwitchedOffHoseAndBadMode) {
    TfMain& W = MakeWindow();
    SelectSim();
    W.Simulator().WithState([&](TSimState& S) { S.Hoses[1].Mode = 0; });
    Click(Ui->bReadAll);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("отключен"));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("недоступно"));
    EXPECT_EQ(Cell(3, 2), QStringLiteral("недоступно"));

    W.Simulator().WithState([&](TSimState& S) { S.Hoses[1].Mode = 2; });
    Click(Ui->bReadAll);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("Ошибка"));
    Click(Ui->bWriteAll);
    EXPECT_EQ(W.StatusText(), QStringLiteral("Не введен режим работы рукава"));
}

TEST_F(TMainWindowTest, ReadIdFillsIdAndVersionWithoutStatus) {
    TfMain& W = MakeWindow();
    SelectSim();
    W.Simulator().WithState([&](TSimState& S) { S.ID = 300; });
    Ui->eID->setText(QStringLiteral("77"));  // not read: the single device answers
    Click(Ui->bReadID);
    EXPECT_EQ(Ui->eID->text(), QStringLiteral("300"));
    EXPECT_EQ(Ui->leVerPO->text(), QStringLiteral("1.02"));
    EXPECT_EQ(W.StatusText(), QString());
}

TEST_F(TMainWindowTest, VersionDoubleClickReadsIdFirstWhenEmpty) {
    TfMain& W = MakeWindow();
    SelectSim();
    W.Simulator().WithState([&](TSimState& S) { S.SoftVersion = "311"; });
    DoubleClickVersion();
    EXPECT_EQ(Ui->eID->text(), QStringLiteral("12345"));
    EXPECT_EQ(Ui->leVerPO->text(), QStringLiteral("3.11"));
    EXPECT_EQ(W.StatusText(), QString());
}

// A typo in the ID field is refused before anything is sent, by the version's double click and
// "Считать все"; the fields and the table stay as they were. "Считать" ignores the field.
TEST_F(TMainWindowTest, IdFieldWithATypoIsRefused) {
    TfMain& W = MakeWindow();
    SelectSim();
    Click(Ui->bReadAll);
    const QString Version = Ui->leVerPO->text();
    const QString Address = Cell(0, 1);
    W.Simulator().WithState([](TSimState& S) { S.Hoses[0].Addr = 9; });
    const std::vector<std::pair<const char*, std::function<void()>>> Commands = {
        {"version", [this] { DoubleClickVersion(); }},
        {"read all", [this] { Click(Ui->bReadAll); }},
        {"write all", [this] { Click(Ui->bWriteAll); }},
    };
    for (const auto& [Name, Run] : Commands) {
        SCOPED_TRACE(Name);
        Ui->eID->setText(QStringLiteral("12a45"));
        const int Before = W.Simulator().Snapshot().Requests;
        Run();
        EXPECT_EQ(W.StatusText(), QStringLiteral("Введен некорректный ID-номер"));
        EXPECT_EQ(W.Simulator().Snapshot().Requests, Before);
        EXPECT_EQ(Ui->eID->text(), QStringLiteral("12a45"));
        EXPECT_EQ(Ui->leVerPO->text(), Version);
        EXPECT_EQ(Cell(0, 1), Address);
    }
    Click(Ui->bReadID);
    EXPECT_EQ(Ui->eID->text(), QStringLiteral("12345"));
}

TEST_F(TMainWindowTest, MinusOneIsTheLargestId) {
    TfMain& W = MakeWindow();
    SelectSim();
    W.Simulator().WithState([&](TSimState& S) {
        S.ID = 4294967295u - 1;
    });  // hose 2 would wrap; hose 1 answers under the ID
    Ui->eID->setText(QStringLiteral("-1"));
    Click(Ui->bReadAll);
    EXPECT_EQ(Dev->ID, 4294967295u);
}

// Each window owns its device: one that goes leaves the other's commands working.
TEST_F(TMainWindowTest, AWindowThatGoesLeavesTheOtherOneItsDevice) {
    MakeWindow();
    auto Second = std::make_unique<TfMain>(Options());
    const TMainControls Controls(*Second);
    Window.reset();
    ASSERT_NE(Dev, nullptr);
    Controls.ccbPort->setCurrentIndex(Controls.ccbPort->findText(QStringLiteral("Симулятор")));
    Second->Simulator().WithState([](TSimState& S) { S.ID = 4711; });
    ClickAndWait(*Second, Controls.bReadAll);
    EXPECT_EQ(Second->StatusText(), kRead);
    EXPECT_EQ(Controls.eID->text(), QStringLiteral("4711"));
    EXPECT_EQ(Dev->ID, 4711u);
    Second.reset();
    EXPECT_EQ(Dev, nullptr);
}

TEST_F(TMainWindowTest, EditMakesBoldAndWriteTakesItAway) {
    TfMain& W = MakeWindow();
    SelectSim();
    Click(Ui->bReadAll);
    ASSERT_EQ(W.StatusText(), kRead);
    ASSERT_TRUE(W.Model()->setData(W.Model()->index(0, 1), QStringLiteral("9")));
    ASSERT_TRUE(W.Model()->setData(W.Model()->index(3, 2), QStringLiteral("2 табло")));
    EXPECT_TRUE(Bold(0, 1));
    EXPECT_FALSE(Bold(0, 2));
    EXPECT_TRUE(Bold(3, 2));
    const int Before = W.Simulator().Snapshot().Requests;
    Click(Ui->bWriteAll);
    EXPECT_EQ(W.StatusText(), kVerified);
    EXPECT_GT(W.Simulator().Snapshot().Requests, Before);
    for (int r = 0; r < 5; ++r)
        for (int c = 1; c < 3; ++c) EXPECT_FALSE(Bold(r, c)) << r << "," << c;
    EXPECT_EQ(W.Simulator().Snapshot().Hoses[0].Addr, 9);
    EXPECT_EQ(W.Simulator().Snapshot().Hoses[1].Regs[64], "2");

    // What was written is what a new read shows.
    Click(Ui->bReadAll);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("9"));
    EXPECT_EQ(Cell(3, 2), QStringLiteral("2 табло"));
}

TEST_F(TMainWindowTest, FailedWriteKeepsBoldMarks) {
    TfMain& W = MakeWindow();
    Child<QAction>(W, "miBackup")->trigger();  // the write alone meets the silence
    SelectSim();
    Click(Ui->bReadAll);
    W.Model()->setData(W.Model()->index(0, 1), QStringLiteral("5"));
    W.Simulator().WithState([&](TSimState& S) { S.Fault = TSimFault::sfSilence; });
    Click(Ui->bWriteAll);
    EXPECT_EQ(W.StatusText(),
              QStringLiteral("Устройство с ID-номером 12345 не отвечает. Если на линии одно "
                             "устройство, нажмите «Считать», чтобы узнать его ID-номер. Считать "
                             "конфигурацию после сбоя не удалось. Не подтверждено: Рукав 1 — "
                             "Сетевой адрес. Не отправлено: Рукав 1 — Режим работы, ") +
                  kCount + QStringLiteral(", ") + kFormat +
                  QStringLiteral("; Рукав 2 — Сетевой адрес, Режим работы, ") + kCount +
                  QStringLiteral(", ") + kFormat);
    EXPECT_TRUE(Bold(0, 1));
}

// The input check's messages; nothing reaches the device.
TEST_F(TMainWindowTest, WriteRefusesBadInput) {
    TfMain& W = MakeWindow();
    SelectSim();
    struct TCase {
        QString Id;
        int Row, Column;
        QString Text;
        QString Status;
    } Cases[] = {
        {"", -1, 0, "", "Введен некорректный ID-номер"},
        {"abc", -1, 0, "", "Введен некорректный ID-номер"},
        {"12345", 0, 2, "x1", "'x1' is not a valid integer value"},
        {"12345", 3, 1, "нет такого",
         "Введено некорректное значение параметра\r\n"
         "Количество табло на сторону"},
    };
    for (const TCase& C : Cases) {
        if (W.Rows().AnyBold()) AnswerNextQuestion(QStringLiteral("Да"));  // the last case's edit
        Click(Ui->bReadAll);
        Ui->eID->setText(C.Id);
        if (C.Row >= 0)
            W.Rows().Rows[static_cast<size_t>(C.Row)].Cur[C.Column - 1] = C.Text.toStdString();
        const int Before = W.Simulator().Snapshot().Requests;
        Click(Ui->bWriteAll);
        EXPECT_EQ(W.StatusText(), C.Status);
        EXPECT_EQ(W.Simulator().Snapshot().Requests, Before) << C.Status.toStdString();
        EXPECT_FALSE(W.Canal()->ComPort().Connected());
    }
}

TEST_F(TMainWindowTest, WriteBeforeAnyReadSaysThereIsNothingToWrite) {
    TfMain& W = MakeWindow();
    SelectSim();
    for (const QString& Id : {QStringLiteral("12345"), QString()}) {
        Ui->eID->setText(Id);
        Click(Ui->bWriteAll);
        EXPECT_EQ(
            W.StatusText(),
            QStringLiteral("Нечего записывать: конфигурация не считана и не открыта из файла"));
        EXPECT_EQ(W.Simulator().Snapshot().Requests, 0);
    }
}

// The failure table: every command's message on the status line, the port closed afterwards.
TEST_F(TMainWindowTest, PortThatCannotBeOpened) {
    TfMain& W = MakeWindow();
    Port.FailOn(TScriptedPort::opOpen, 0, kPortBusyCode);  // taken by another program
    const QString Busy = QStringLiteral(
                             "Не могу открыть COM порт (win error code: %1): порт занят другой "
                             "программой: закройте ее и повторите команду")
                             .arg(kPortBusyCode);
    for (QPushButton* B : {Ui->bReadID, Ui->bReadAll, Ui->bWriteAll}) {
        W.StatusTimerTimer();
        Click(B);
        EXPECT_EQ(W.StatusText(), Busy) << B->text().toStdString();
    }
    DoubleClickVersion();
    EXPECT_EQ(W.StatusText(), Busy);
    EXPECT_TRUE(Port.Writes.empty());

    // The window stays usable.
    SelectSim();
    Click(Ui->bReadAll);
    EXPECT_EQ(W.StatusText(), kRead);
}

// A failure stays on the status line until the next command starts, and opens whole in a box
// to be read and copied; a success goes after its 4 seconds.
TEST_F(TMainWindowTest, AFailureStaysAndOpensWhole) {
    TfMain& W = MakeWindow();
    Port.FailOn(TScriptedPort::opOpen, 0, kPortBusyCode);
    Click(Ui->bReadAll);
    const QString Failure = W.StatusText();
    ASSERT_TRUE(Failure.startsWith(QStringLiteral("Не могу открыть COM порт")))
        << Failure.toStdString();
    EXPECT_FALSE(Ui->StatusTimer->isActive());
    EXPECT_FALSE(Ui->bDetails->isHidden());

    for (const bool ByLabel : {false, true}) {
        if (ByLabel)
            QTest::mouseClick(Ui->StatusBar1, Qt::LeftButton);
        else
            Ui->bDetails->click();
        auto* Box = W.findChild<QDialog*>(QStringLiteral("fDetails"));
        ASSERT_NE(Box, nullptr) << ByLabel;
        auto* Text = Box->findChild<QPlainTextEdit*>(QStringLiteral("mDetails"));
        ASSERT_NE(Text, nullptr);
        EXPECT_EQ(Text->toPlainText(), Failure);
        EXPECT_TRUE(Text->isReadOnly());
        QGuiApplication::clipboard()->clear();
        Box->findChild<QPushButton*>(QStringLiteral("bCopy"))->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), Failure);
        Box->findChild<QPushButton*>(QStringLiteral("bClose"))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(W.findChild<QDialog*>(QStringLiteral("fDetails")), nullptr);
    }

    // The next command takes the line; its success goes after its time.
    SelectSim();
    Click(Ui->bReadAll);
    EXPECT_EQ(W.StatusText(), kRead);
    EXPECT_TRUE(Ui->bDetails->isHidden());
    EXPECT_TRUE(Ui->StatusTimer->isActive());
    QTest::mouseClick(Ui->StatusBar1, Qt::LeftButton);
    EXPECT_EQ(W.findChild<QDialog*>(QStringLiteral("fDetails")), nullptr);
}

TEST_F(TMainWindowTest, SilentDeviceOnEveryCommand) {
    TfMain& W = MakeWindow();  // the scripted port answers nothing
    Click(Ui->bReadID);
    EXPECT_EQ(W.StatusText(), QStringLiteral("Устройство не отвечает"));
    EXPECT_EQ(Ui->eID->text(), QString());
    DoubleClickVersion();
    EXPECT_EQ(W.StatusText(), QStringLiteral("Устройство не отвечает"));
    Click(Ui->bReadAll);
    EXPECT_EQ(W.StatusText(), QStringLiteral("Устройство не отвечает"));
    EXPECT_EQ(Port.Calls[TScriptedPort::opOpen], 3);
    EXPECT_EQ(Port.Calls[TScriptedPort::opClose], 3);
    EXPECT_FALSE(Port.Connected());
}

TEST_F(TMainWindowTest, DeviceRefusals) {
    TfMain& W = MakeWindow();
    SelectSim();
    W.Simulator().WithState([&](TSimState& S) { S.Fault = TSimFault::sfNak; });
    Click(Ui->bReadAll);
    EXPECT_EQ(W.StatusText(), QStringLiteral("Невозможно выполнить команду"));
    W.Simulator().WithState([&](TSimState& S) { S.Fault = TSimFault::sfGarbled; });
    Click(Ui->bReadAll);
    EXPECT_EQ(W.StatusText(), QStringLiteral("Некорректный ответ"));
}

// Ports that work for the first requests and then fail, from a simulator of the test's own.
class TCutTest : public TWindowTest {
protected:
    // Replaces MakeWindow() in these tests and has to run before Ui or W() is used. GoodWrites
    // requests get through to FarSim, and then the port behaves as Cut says.
    void UseCutPort(int GoodWrites, TCutPort::TCut Cut) {
        Options_ = Options();
        // The path is ignored, so whichever system port the window has chosen leads to FarSim.
        // Each call builds a new port with the full number of good writes; the caller owns the
        // port, while FarSim, Clock and Cursors stay with the test.
        Options_.SystemPorts = [this, GoodWrites, Cut](const std::string&) {
            return std::unique_ptr<TSerialPort>(std::make_unique<TCutPort>(
                std::make_unique<TSimPort>(FarSim, Clock, false), GoodWrites, Cut, &Cursors));
        };
        UseWindow(std::make_unique<TfMain>(Options_));
    }
    // Valid once UseCutPort() has made the window, since it dereferences the pointer without a
    // check.
    TfMain& W() { return *Window; }
    TMainOptions Options_;
    // 555 is the device's ID, which the tests below expect to read or type in.
    TSimulator FarSim{555};
    // The cut ports add the cursor shapes they see during a command, and the test looks at them
    // afterwards.
    std::vector<Qt::CursorShape> Cursors;
};

// The version read failed after the ID came: "Считать" reads again to confirm the ID, and a
// device gone silent by then is reported, with nothing shown.
// "Считать" shows the ID it read whatever the version read gives: a silent one empties the
// version field, without a message.
TEST_F(TCutTest, DeviceSilentAfterTheIdLeavesTheIdAndEmptiesTheVersion) {
    UseCutPort(1, TCutPort::ctSilent);
    Ui->leVerPO->setText(QStringLiteral("old"));
    Click(Ui->bReadID);
    EXPECT_EQ(Ui->eID->text(), QStringLiteral("555"));
    EXPECT_EQ(Ui->leVerPO->text(), QString());
    EXPECT_EQ(Window->StatusText(), QString());
}

TEST_F(TCutTest, VersionFailingAfterIdReadStillShowsTheId) {
    UseCutPort(1, TCutPort::ctSilent);
    // The port is cut at the same place as in the test above, but the outcome differs: the double
    // click keeps the ID it has read and reports the version's failure beside it.
    DoubleClickVersion();
    EXPECT_EQ(Ui->eID->text(), QStringLiteral("555"));
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Устройство не отвечает"));
}

TEST_F(TCutTest, YankedAdapterDuringReadAll) {
    // Two requests succeed, the first of them for the ID. The ID field and the cells must still be
    // empty afterwards, because "read all" shows its results once the whole exchange has worked.
    UseCutPort(2, TCutPort::ctYanked);
    Click(Ui->bReadAll);
    // The code's text, then the port's own reason.
    EXPECT_EQ(Window->StatusText(),
              QStringLiteral("Исключительная ситуация: device gone: связь с адаптером потеряна: "
                             "проверьте, что адаптер подключен, и повторите команду"));
    EXPECT_FALSE(Window->Canal()->ComPort().Connected());
    for (int r = 0; r < 5; ++r) EXPECT_EQ(Cell(r, 1), QString());
    EXPECT_EQ(Ui->eID->text(), QString());
    // The busy cursor was up while the command ran, and is gone now.
    ASSERT_FALSE(Cursors.empty());
    // An empty list would pass this loop without checking anything, which the assertion before it
    // rules out.
    for (Qt::CursorShape C : Cursors) EXPECT_EQ(C, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A device that goes silent part-way through a write and cannot be read back: what it
// acknowledged is written, the request it left unanswered not confirmed, the rest not sent.
TEST_F(TCutTest, WriteThatStopsPartWayNamesWhatWasSent) {
    UseCutPort(3, TCutPort::ctSilent);           // both addresses and the first mode, then nothing
    Child<QAction>(W(), "miBackup")->trigger();  // the cut counts the write's requests
    Ui->eID->setText(QStringLiteral("555"));
    W().Rows().Rows[0].Cur = {"1", "2"};
    W().Rows().Rows[1].Cur = {"включен", "включен"};
    W().Rows().Rows[3].Cur = {"2 табло", "2 табло"};
    Click(Ui->bWriteAll);
    EXPECT_EQ(Window->StatusText(),
              QStringLiteral("Устройство не отвечает. Считать конфигурацию после сбоя не "
                             "удалось. Записано: Рукав 1 — Сетевой адрес, Режим работы; Рукав 2 — "
                             "Сетевой адрес. Не подтверждено: Рукав 1 — ") +
                  kCount + QStringLiteral(". Не отправлено: Рукав 2 — Режим работы, ") + kCount);
    EXPECT_EQ(FarSim.Snapshot().Hoses[0].Regs.at(64), "1");
    EXPECT_FALSE(Window->Canal()->ComPort().Connected());
}

TEST_F(TMainWindowTest, StatusTextClearsAfterFourSecondsAndRestartsOnANewText) {
    TfMain& W = MakeWindow();
    W.ShowStatus(QStringLiteral("первый"));
    EXPECT_EQ(W.StatusText(), QStringLiteral("первый"));
    EXPECT_EQ(Ui->StatusBar1->text(), QStringLiteral("первый"));
    ASSERT_TRUE(Ui->StatusTimer->isActive());
    EXPECT_EQ(Ui->StatusTimer->interval(), 4000);

    // Most of the wait has passed when the next text comes: the wait starts again.
    Ui->StatusTimer->start(50);
    W.ShowStatus(QStringLiteral("второй"));
    EXPECT_TRUE(Ui->StatusTimer->isActive());
    EXPECT_EQ(Ui->StatusTimer->interval(), 4000);
    EXPECT_GT(Ui->StatusTimer->remainingTime(), 3000);

    QMetaObject::invokeMethod(Ui->StatusTimer, "timeout");
    EXPECT_EQ(W.StatusText(), QString());
    EXPECT_EQ(Ui->StatusBar1->text(), QString());
    EXPECT_FALSE(Ui->StatusTimer->isActive());
}

TEST_F(TMainWindowTest, LineBreaksOfAStatusTextShowOnOneLine) {
    TfMain& W = MakeWindow();
    W.ShowStatus(QStringLiteral("a\r\nb"));
    EXPECT_EQ(W.StatusText(), QStringLiteral("a\r\nb"));
    EXPECT_EQ(Ui->StatusBar1->text(), QStringLiteral("a b"));
}

// A typed text that looks like markup is shown as typed, on one line of the status bar.
TEST_F(TMainWindowTest, StatusTextIsShownAsPlainText) {
    TfMain& W = MakeWindow();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    W.ShowStatus(QStringLiteral("x"));
    QCoreApplication::processEvents();
    const int BarHeight = W.statusBar()->height();
    const int TableHeight = Ui->vstParams->height();
    const int LabelHint = Ui->StatusBar1->sizeHint().height();
    Ui->eID->setText(QStringLiteral("12345"));
    W.Rows().Rows[0].Cur[0] = "<h1>x";
    Click(Ui->bWriteAll);
    EXPECT_EQ(W.StatusText(), QStringLiteral("'<h1>x' is not a valid integer value"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Ui->StatusBar1->sizeHint().height(), LabelHint);
    EXPECT_EQ(W.statusBar()->height(), BarHeight);
    EXPECT_EQ(Ui->vstParams->height(), TableHeight);
}

// A long status text (a failed write names every cell) is cut at the window's edge: the window
// keeps its size, and the status line's hint shows the text whole until it goes.
TEST_F(TMainWindowTest, LongStatusTextKeepsTheWindowsSize) {
    TfMain& W = MakeWindow();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    const QSize Size = W.size();
    const QSize Minimum = W.minimumSizeHint();
    const QString Long = QStringLiteral("Не записано: ").repeated(40);
    W.ShowStatus(Long);
    QCoreApplication::processEvents();
    EXPECT_EQ(W.size(), Size);
    EXPECT_EQ(W.minimumSizeHint(), Minimum);
    EXPECT_EQ(Ui->StatusBar1->text(), Long);
    EXPECT_EQ(Ui->StatusBar1->toolTip(), Long);
    W.StatusTimerTimer();
    EXPECT_EQ(Ui->StatusBar1->toolTip(), QString());
}

// "Проверять запись": on at start, a write is read back and its success says so; off, a write is
// the plain exchange.
TEST_F(TMainWindowTest, VerifyItemReadsTheWriteBack) {
    TfMain& W = MakeWindow();
    QStringList Service;
    for (QAction* A : W.menuBar()->actions()[1]->menu()->actions()) Service << Shown(A->text());
    EXPECT_EQ(Service,
              (QStringList{"Таймаут ожидания ответа...", "Эхоподавление", "Проверять запись",
                           "Резервная копия перед записью", "", "Терминал"}));
    // The write's own exchange: without the backup read before it.
    Child<QAction>(W, "miBackup")->trigger();
    EXPECT_TRUE(Ui->miVerify->isCheckable());
    EXPECT_TRUE(Ui->miVerify->isChecked());
    Ui->miVerify->trigger();
    EXPECT_FALSE(Ui->miVerify->isChecked());
    SelectSim();
    Click(Ui->bReadAll);
    int Before = W.Simulator().Snapshot().Requests;
    Click(Ui->bWriteAll);
    EXPECT_EQ(W.StatusText(), kWritten);
    const int Plain = W.Simulator().Snapshot().Requests - Before;
    EXPECT_EQ(Plain, 8);

    Ui->miVerify->trigger();
    EXPECT_TRUE(Ui->miVerify->isChecked());
    ASSERT_TRUE(W.Model()->setData(W.Model()->index(3, 2), QStringLiteral("2 табло")));
    Before = W.Simulator().Snapshot().Requests;
    Click(Ui->bWriteAll);
    EXPECT_EQ(W.StatusText(), kVerified);
    EXPECT_EQ(W.Simulator().Snapshot().Requests - Before, Plain + 6);
    EXPECT_FALSE(Bold(3, 2));

    // Two hoses on one address: the device takes every write, and holds what it should not.
    ASSERT_TRUE(W.Model()->setData(W.Model()->index(0, 2), QStringLiteral("1")));
    ASSERT_TRUE(W.Model()->setData(W.Model()->index(3, 1), QStringLiteral("2 табло")));
    ASSERT_TRUE(W.Model()->setData(W.Model()->index(3, 2), QStringLiteral("1 табло")));
    const auto WriteAnyway = [] {  // the question about the one address
        AnswerNextDialog(
            [](QWidget* D) { static_cast<QMessageBox*>(D)->button(QMessageBox::Yes)->click(); });
    };
    WriteAnyway();
    Click(Ui->bWriteAll);
    EXPECT_EQ(W.StatusText(), QStringLiteral("Ошибка при проверке записи: Рукав 1 — ") + kCount +
                                  QStringLiteral(": записано «2 табло», в устройстве «1 табло»"));
    EXPECT_FALSE(Bold(0, 2));  // the device holds it
    EXPECT_TRUE(Bold(3, 1));   // it does not

    Ui->miVerify->trigger();
    WriteAnyway();
    Click(Ui->bWriteAll);
    EXPECT_EQ(W.StatusText(), kWritten);
}

TEST_F(TMainWindowTest, TerminalShowsTheExchangesMadeBeforeItWasOpened) {
    TfMain& W = MakeWindow();
    auto Term = std::make_unique<TfTerm>(nullptr);
    W.AttachTerminal(Term.get());
    SelectSim();
    Click(Ui->bReadAll);
    EXPECT_FALSE(Term->isVisible());
    EXPECT_GT(Term->LineCount(), 3);
    W.show();
    W.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
    QTest::keySequence(&W, QKeySequence(QStringLiteral("Ctrl+T")));
    EXPECT_TRUE(Term->isVisible());
    // The terminal goes first at the end; the window then talks to nobody's memo.
    Term.reset();
    Click(Ui->bReadAll);
    EXPECT_EQ(W.StatusText(), kRead);
}
