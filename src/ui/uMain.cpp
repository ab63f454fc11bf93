#include "ui/uMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "config/uConfigFile.h"
#include "info/uAbout.h"
#include "platform/uPortList.h"
#include "platform/uSettingsStore.h"
#include "platform/uStoredSettings.h"
#include "platform/uSystemPort.h"
#include "sim/uSimPort.h"
#include "sim/uSimulator.h"
#include "ui/VTVEditors.h"
#include "ui/uDialogs.h"
#include "ui/uFileFolder.h"
#include "ui/uGuide.h"
#include "ui/uHistoryDialog.h"
#include "ui/uParamsModel.h"
#include "ui/uTerminal.h"

namespace kv {

TDev* Dev = nullptr;
TfMain* fMain = nullptr;

namespace {

constexpr int kStatusMs = 4000;
const QSize kLeastClient(200, 150);  // the window's client area is never made smaller
const QString kCaption = QStringLiteral("Настройка \"Кварел 540-2\"");
const QString kCancelling = QStringLiteral("Отмена…");
// The question before bold cells would be lost, followed by what would lose them.
const QString kUnwrittenEdits =
    QStringLiteral("Измененные значения (выделены жирным) не записаны в устройство.\n");

QString Q(const std::string& S) {
    return QString::fromStdString(S);
}

// A command's change to a text field.
void ShowField(QLineEdit& Field, const TFieldUpdate& Update) {
    if (Update.Change == TFieldChange::fcSet)
        Field.setText(Q(Update.Text));
    else if (Update.Change == TFieldChange::fcClear)
        Field.clear();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void TVersionEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
    QLineEdit::mouseDoubleClickEvent(Event);
    emit doubleClicked();
}

QWidget* TParamsView::Editor() const {
    return IsEditing() ? indexWidget(currentIndex()) : nullptr;
}

void TParamsView::EndEdit() {
    if (QWidget* Ed = Editor()) {
        commitData(Ed);
        closeEditor(Ed, QAbstractItemDelegate::NoHint);
    }
}

void TParamsView::resizeEvent(QResizeEvent* Event) {
    QTableView::resizeEvent(Event);
    AdjustAutoSize();
}

void TParamsView::keyboardSearch(const QString& Search) {
    Searching = true;
    QTableView::keyboardSearch(Search);
    Searching = false;
}

void TParamsView::AdjustAutoSize() {
    QHeaderView* Header = horizontalHeader();
    if (Header->count() < 1 || Adjusting) return;
    int Others = 0;
    for (int i = 1; i < Header->count(); ++i)
        if (!Header->isSectionHidden(i)) Others += Header->sectionSize(i);
    Adjusting = true;
    Header->resizeSection(0, qMax(Header->minimumSectionSize(), viewport()->width() - Others));
    Adjusting = false;
}

// ---------------------------------------------------------------------------------------------

// The channel's log lines to the terminal: on the window's thread at once, from the command's
// thread queued to the window, so that they arrive in order; none once the window has gone.
class TfMain::TWindowLink : public TLogLines {
public:
    explicit TWindowLink(TfMain& Window) : Window(&Window) {}
    void Add(const std::string& Line) override {
        {
            const std::lock_guard<std::mutex> Guard(Lock);
            if (Window == nullptr) return;
            if (QThread::currentThread() == Window->thread()) {
                if (Window->Term != nullptr) Window->Term->Lines().Add(Line);  // may throw
                return;
            }
        }
        Post([Line](TfMain& W) {
            try {
                if (W.Term != nullptr) W.Term->Lines().Add(Line);
            } catch (...) {
                // a line the terminal cannot take is lost; the command has gone on
            }
        });
    }
    // Runs Fn on the window's thread later, unless the window has gone by then.
    void Post(std::function<void(TfMain&)> Fn) {
        const std::lock_guard<std::mutex> Guard(Lock);
        if (Window == nullptr) return;
        QMetaObject::invokeMethod(
            Window, [W = Window, Fn = std::move(Fn)] { Fn(*W); }, Qt::QueuedConnection);
    }
    // The window goes: nothing reaches it from now on (what was posted goes with it).
    void Forget() {
        const std::lock_guard<std::mutex> Guard(Lock);
        Window = nullptr;
    }

private:
    std::mutex Lock;
    TfMain* Window;
};

// A running command and all it works on: the window's channel, handed over for the command's
// time, a device of the command's own over it and a copy of the table's rows. The command's
// thread shares it, so that a command the window cannot wait for still has all it uses.
struct TfMain::TCommandRun {
    uint64_t Serial = 0;
    std::shared_ptr<TWindowLink> Link;
    std::unique_ptr<TCanal> Canal;  // its port factory keeps the simulator its ports may use
    std::unique_ptr<TDev> Dev;
    std::unique_ptr<TRows> Rows;
    TCommandControl Control;
    TCommandResult Result;  // written by the command's thread before Ended
    std::mutex Lock;
    std::condition_variable Changed;
    bool Ended = false;

    void End() {
        const std::lock_guard<std::mutex> Guard(Lock);
        Ended = true;
        Changed.notify_all();
    }
    bool AwaitEnd(int Ms) {
        std::unique_lock<std::mutex> Guard(Lock);
        return Changed.wait_for(Guard, std::chrono::milliseconds(std::max(0, Ms)),
                                [this] { return Ended; });
    }
};

TfMain::TfMain(QWidget* Parent) : TfMain(TMainOptions{}, Parent) {}

TfMain::TfMain(TMainOptions Opts, QWidget* Parent) : QMainWindow(Parent), Options(std::move(Opts)) {
    if (!Options.EnumPorts) Options.EnumPorts = [] { return ListSerialPorts(); };
    if (!Options.SystemPorts) Options.SystemPorts = SystemPortFactory();
    Clock = Options.Clock != nullptr ? Options.Clock : &RealClock();
    if (fMain == nullptr) fMain = this;
    BuildWindow();
    FormCreate();
}

TfMain::~TfMain() {
    CloseWhenDone = false;
    WaitForCommand();
    Link->Forget();
    FormDestroy();
    if (fMain == this) fMain = nullptr;
}

TCanal* TfMain::Canal() const {
    return CanalObj.get();
}

void TfMain::BuildWindow() {
    setWindowTitle(kCaption);
    setFont(ProgramFont());

    auto* Central = new QWidget(this);
    auto* Main = new QVBoxLayout(Central);
    Main->setContentsMargins(0, 0, 0, 0);
    Main->setSpacing(0);

    // Top panel: port and ID.
    Panel2 = new QWidget(Central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(55);
    auto* Top = new QHBoxLayout(Panel2);
    Top->setContentsMargins(0, 0, 0, 5);
    Top->setSpacing(0);

    GroupBox2 = new QGroupBox(QStringLiteral(" COM-порт "), Panel2);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* PortRow = new QHBoxLayout(GroupBox2);
    PortRow->setContentsMargins(6, 2, 6, 4);
    PortRow->setSpacing(4);
    ccbPort = new TPortComboBox(Options.EnumPorts, GroupBox2);
    ccbPort->setObjectName(QStringLiteral("ccbPort"));
    ccbPort->setToolTip(QStringLiteral("Выбор COM-порта"));
    PortRow->addWidget(ccbPort, 1);
    PngSpeedButton1 = new QToolButton(GroupBox2);
    PngSpeedButton1->setObjectName(QStringLiteral("PngSpeedButton1"));
    PngSpeedButton1->setFixedSize(23, 23);
    PngSpeedButton1->setIcon(QIcon(QStringLiteral(":/kvui/settings16.png")));
    PngSpeedButton1->setIconSize(QSize(16, 16));
    PngSpeedButton1->setAutoRaise(true);
    PngSpeedButton1->setToolTip(QStringLiteral("Настройки COM-порта"));
    PortRow->addWidget(PngSpeedButton1);
    Top->addWidget(GroupBox2);

    GroupBox1 = new QGroupBox(QStringLiteral(" ID-номер устройства "), Panel2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* IdRow = new QHBoxLayout(GroupBox1);
    IdRow->setContentsMargins(6, 2, 6, 4);
    IdRow->setSpacing(6);
    eID = new QLineEdit(GroupBox1);
    eID->setObjectName(QStringLiteral("eID"));
    eID->setToolTip(QStringLiteral(
        "При подключении нескольких устройств в линии необходимо указать ID-номер вручную"));
    IdRow->addWidget(eID, 1);
    bReadID = new QPushButton(QStringLiteral("С&читать"), GroupBox1);
    bReadID->setObjectName(QStringLiteral("bReadID"));
    bReadID->setFixedSize(75, 23);
    bReadID->setToolTip(
        QStringLiteral("Чтение ID-номера устройства (только в случае 1 подключенного устройства)"));
    IdRow->addWidget(bReadID);
    IdRow->addSpacing(12);
    lVerPO = new QLabel(QStringLiteral("Версия ПО"), GroupBox1);
    lVerPO->setObjectName(QStringLiteral("lVerPO"));
    IdRow->addWidget(lVerPO);
    leVerPO = new TVersionEdit(GroupBox1);
    leVerPO->setObjectName(QStringLiteral("leVerPO"));
    leVerPO->setReadOnly(true);
    leVerPO->setFixedWidth(65);
    {
        QPalette P = leVerPO->palette();
        // The hint colours while it can be used; disabled during a command it looks disabled.
        for (const QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive}) {
            P.setColor(G, QPalette::Base, P.color(G, QPalette::ToolTipBase));
            P.setColor(G, QPalette::Text, P.color(G, QPalette::ToolTipText));
        }
        leVerPO->setPalette(P);
    }
    lVerPO->setBuddy(leVerPO);
    IdRow->addWidget(leVerPO);
    Top->addWidget(GroupBox1, 1);
    // The port list wide enough for a usual port and what it is, while the ID group keeps room
    // for its controls at the window's smallest width (600 with a frame of up to 16 pixels).
    constexpr int SmallestClientWidth = 600 - 16;
    GroupBox2->setFixedWidth(std::min(GroupBox2->sizeHint().width(),
                                      SmallestClientWidth - GroupBox1->minimumSizeHint().width()));
    Main->addWidget(Panel2);

    // The parameter table.
    vstParams = new TParamsView(Central);
    vstParams->setObjectName(QStringLiteral("vstParams"));
    vstParams->setSelectionBehavior(QAbstractItemView::SelectItems);
    vstParams->setSelectionMode(QAbstractItemView::SingleSelection);
    vstParams->setShowGrid(true);
    vstParams->setWordWrap(false);
    vstParams->setCornerButtonEnabled(false);
    vstParams->setTabKeyNavigation(false);  // Tab goes on to the next control
    vstParams->setEditTriggers(QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed);
    vstParams->verticalHeader()->hide();
    vstParams->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vstParams->verticalHeader()->setDefaultSectionSize(22);
    vstParams->verticalHeader()->setMinimumSectionSize(22);
    QHeaderView* Header = vstParams->horizontalHeader();
    Header->setSectionsMovable(true);
    Header->setSectionResizeMode(QHeaderView::Interactive);
    Header->setStretchLastSection(false);
    Header->setHighlightSections(false);
    Main->addWidget(vstParams, 1);

    // Bottom panel: the whole-configuration commands at the right edge.
    Panel1 = new QWidget(Central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    auto* Bottom = new QHBoxLayout(Panel1);
    Bottom->setContentsMargins(8, 8, 8, 8);
    Bottom->setSpacing(8);
    Bottom->addStretch(1);
    bCancel = new QPushButton(QStringLiteral("Отмена"), Panel1);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setFixedSize(90, 25);
    bCancel->setToolTip(QStringLiteral(
        "Прервать команду: ожидание ответа кончается сразу, начатый запрос уходит целиком (Esc)"));
    bCancel->hide();
    // Esc cancels from every window of the program: the terminal too may have the focus.
    EscCancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    EscCancel->setObjectName(QStringLiteral("EscCancel"));
    EscCancel->setContext(Qt::ApplicationShortcut);
    EscCancel->setEnabled(false);
    Bottom->addWidget(bCancel);
    bReadAll = new QPushButton(QStringLiteral("Считать &все"), Panel1);
    bReadAll->setObjectName(QStringLiteral("bReadAll"));
    bReadAll->setFixedSize(90, 25);
    bReadAll->setToolTip(QStringLiteral("Считать конфигурацию устройства"));
    Bottom->addWidget(bReadAll);
    bWriteAll = new QPushButton(QStringLiteral("&Записать все"), Panel1);
    bWriteAll->setObjectName(QStringLiteral("bWriteAll"));
    bWriteAll->setFixedSize(90, 25);
    bWriteAll->setToolTip(QStringLiteral("Записать конфигурацию в устройство"));
    Bottom->addWidget(bWriteAll);
    Main->addWidget(Panel1);
    setCentralWidget(Central);

    // Status line.
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setTextFormat(Qt::PlainText);  // texts carry typed input: never markup
    statusBar()->addWidget(StatusBar1, 1);
    StatusBar1->installEventFilter(this);
    setAcceptDrops(true);  // a configuration file dropped on the window is opened
    bDetails = new QToolButton(this);
    bDetails->setObjectName(QStringLiteral("bDetails"));
    bDetails->setText(QStringLiteral("Подробнее…"));
    bDetails->setAutoRaise(true);
    bDetails->hide();
    statusBar()->addPermanentWidget(bDetails);
    StatusTimer = new QTimer(this);
    StatusTimer->setObjectName(QStringLiteral("StatusTimer"));
    StatusTimer->setInterval(kStatusMs);

    // Menu.
    QMenu* File = menuBar()->addMenu(QStringLiteral("&Файл"));
    miOpenConfig = File->addAction(QStringLiteral("&Открыть конфигурацию…"));
    miOpenConfig->setObjectName(QStringLiteral("miOpenConfig"));
    miSaveConfig = File->addAction(QStringLiteral("&Сохранить конфигурацию…"));
    miSaveConfig->setObjectName(QStringLiteral("miSaveConfig"));
    File->addSeparator();
    miHistory = File->addAction(QStringLiteral("&История устройства…"));
    miHistory->setObjectName(QStringLiteral("miHistory"));
    miCompare = File->addAction(QStringLiteral("С&равнить с устройством"));
    miCompare->setObjectName(QStringLiteral("miCompare"));
    File->addSeparator();
    N3 = File->addAction(QStringLiteral("&Выход"));
    N3->setObjectName(QStringLiteral("N3"));
    QMenu* Service = menuBar()->addMenu(QStringLiteral("С&ервис"));
    miSettings = Service->addAction(QStringLiteral("&Таймаут ожидания ответа..."));
    miSettings->setObjectName(QStringLiteral("miSettings"));
    miEcho = Service->addAction(QStringLiteral("&Эхоподавление"));
    miEcho->setObjectName(QStringLiteral("miEcho"));
    miEcho->setCheckable(true);
    miVerify = Service->addAction(QStringLiteral("&Проверять запись"));
    miVerify->setObjectName(QStringLiteral("miVerify"));
    miVerify->setCheckable(true);
    miVerify->setChecked(Verify);  // on until the settings say otherwise
    miBackup = Service->addAction(QStringLiteral("Ре&зервная копия перед записью"));
    miBackup->setObjectName(QStringLiteral("miBackup"));
    miBackup->setCheckable(true);
    miBackup->setChecked(Backup);
    Service->addSeparator();
    miTerminal = Service->addAction(QStringLiteral("Те&рминал"));
    miTerminal->setObjectName(QStringLiteral("miTerminal"));
    miTerminal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    miTerminal->setShortcutContext(Qt::ApplicationShortcut);
    QMenu* Help = menuBar()->addMenu(QStringLiteral("&Справка"));
    miGuide = Help->addAction(QStringLiteral("&Руководство пользователя"));
    miGuide->setObjectName(QStringLiteral("miGuide"));
    miGuide->setShortcut(QKeySequence(Qt::Key_F1));
    miGuide->setShortcutContext(Qt::ApplicationShortcut);
    miAbout = Help->addAction(QStringLiteral("&О программе"));
    miAbout->setObjectName(QStringLiteral("miAbout"));

    // F10 opens the menu, as Alt does.
    auto* MenuKey = new QAction(this);
    MenuKey->setObjectName(QStringLiteral("MenuKey"));
    MenuKey->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(MenuKey);
    connect(MenuKey, &QAction::triggered, this, [this] {
        if (!menuBar()->actions().isEmpty())
            menuBar()->setActiveAction(menuBar()->actions().first());
    });

    connect(ccbPort, &TPortComboBox::PortChanged, this, [this] {
        ccbPortChange();
        SettingsChanged();
    });
    connect(PngSpeedButton1, &QToolButton::clicked, this, &TfMain::miSettingsClick);
    connect(bReadID, &QPushButton::clicked, this, &TfMain::bReadIDClick);
    connect(leVerPO, &TVersionEdit::doubleClicked, this, &TfMain::leVerPODblClick);
    connect(bReadAll, &QPushButton::clicked, this, &TfMain::bReadAllClick);
    connect(bWriteAll, &QPushButton::clicked, this, &TfMain::bWriteAllClick);
    connect(bCancel, &QPushButton::clicked, this, &TfMain::bCancelClick);
    connect(EscCancel, &QShortcut::activated, this, &TfMain::bCancelClick);
    connect(StatusTimer, &QTimer::timeout, this, &TfMain::StatusTimerTimer);
    connect(bDetails, &QToolButton::clicked, this, &TfMain::bDetailsClick);
    connect(miOpenConfig, &QAction::triggered, this, &TfMain::miOpenConfigClick);
    connect(miSaveConfig, &QAction::triggered, this, &TfMain::miSaveConfigClick);
    connect(N3, &QAction::triggered, this, &TfMain::N3Click);
    connect(miSettings, &QAction::triggered, this, &TfMain::miSettingsClick);
    connect(miEcho, &QAction::triggered, this, &TfMain::miEchoClick);
    connect(miVerify, &QAction::triggered, this, &TfMain::miVerifyClick);
    connect(miBackup, &QAction::triggered, this, &TfMain::miBackupClick);
    connect(miHistory, &QAction::triggered, this, &TfMain::miHistoryClick);
    connect(miCompare, &QAction::triggered, this, &TfMain::miCompareClick);
    connect(miTerminal, &QAction::triggered, this, &TfMain::miTerminalClick);
    connect(miGuide, &QAction::triggered, this, &TfMain::miGuideClick);
    connect(miAbout, &QAction::triggered, this, &TfMain::miAboutClick);

    // Access keys on either keyboard layout, context menus from the keyboard, and Tab into the
    // table at its first value cell.
    AddLatinAccessKeys(this);
    InstallContextMenuKeys();
    EnterAtValueCell(vstParams);

    // Client area 599 x 424 below the menu, centred on the screen; the frame is not known
    // before the window is shown: a usual one is assumed until then.
    resize(599, 424 + menuBar()->sizeHint().height());
    FitOnScreen(QSize(16, 40));
}

void TfMain::FitOnScreen(QSize Frame) {
    const QScreen* Screen = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (Screen == nullptr) return;
    const TWindowPlace P = PlaceWindow(size(), Frame, Screen->availableGeometry(), kLeastClient);
    resize(P.Client);
    move(P.FrameTopLeft);
}

void TfMain::FormCreate() {
    CanalObj = std::make_unique<TCanal>(*Clock);
    Link = std::make_shared<TWindowLink>(*this);
    CanalObj->Log().Lines = Link.get();
    Sim = std::make_shared<TSimulator>();
    // The factory keeps the simulator for the ports it makes.
    CanalObj->ComPort().SetFactory(
        [Sim = Sim, Make = WithSimulator(Options.SystemPorts, *Sim, *Clock, Options.SimTimed)](
            const std::string& Port) { return Make(Port); });
    CanalObj->ComPort().Port = ccbPort->CurrentPort().toStdString();
    // The table's device exchanges nothing: each command reads and writes a device of its own.
    DevObj = std::make_unique<TDev>(
        [](const TBytes&, TBytes&) { return static_cast<int32_t>(kvr::Exception); });
    Dev = DevObj.get();
    RowsData = std::make_unique<TRows>(*DevObj);
    ParamsModel = std::make_unique<TParamsModel>(*RowsData);
    ParamsModel->SetBaseFont(font());
    EditLink = new TPropertyEditLink(this);
    vstParams->setModel(ParamsModel.get());
    vstParams->setItemDelegate(EditLink);
    QHeaderView* Header = vstParams->horizontalHeader();
    Header->resizeSection(0, 325);
    Header->resizeSection(1, 135);
    Header->resizeSection(2, 135);
    // The first column takes up what the others and the window's width leave.
    connect(Header, &QHeaderView::sectionResized, vstParams, [this](int Section) {
        if (Section != 0) vstParams->AdjustAutoSize();
    });
    vstParams->AdjustAutoSize();
    connect(vstParams->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current) { vstParamsFocusChanged(Current); });
    LoadSettings();
    SettingsLoaded = true;
    ccbPortChange();
}

void TfMain::FormDestroy() {
    SaveSettings();
    if (QWidget* Ed = vstParams->Editor()) Ed->removeEventFilter(EditLink);
    vstParams->setModel(nullptr);
    ParamsModel.reset();
    RowsData.reset();
    if (Dev == DevObj.get()) Dev = nullptr;
    DevObj.reset();
    CanalObj.reset();
    Sim.reset();
}

void TfMain::AttachTerminal(TfTerm* T) {
    if (Term != nullptr && Term != T) Term->Session = nullptr;
    Term = T;
    if (T == nullptr) return;
    // A saved log names the port and the device as the window shows them at the save.
    T->Session = [W = QPointer<TfMain>(this)] {
        TLogSession S;
        if (W) {
            S.Port = W->ccbPort->CurrentPort();
            S.ID = W->eID->text();
        }
        return S;
    };
}

TfTerm* TfMain::Terminal() const {
    return Term;
}

void TfMain::closeEvent(QCloseEvent* Event) {
    if (Busy()) {  // asked again once the command has ended
        CloseWhenDone = true;
        bCancelClick();
        Event->ignore();
        return;
    }
    vstParams->EndEdit();
    if (RowsData && RowsData->AnyBold() && !EndingBySystem &&
        !Confirm(kUnwrittenEdits + QStringLiteral("Выйти без записи?"))) {
        Event->ignore();
        return;
    }
    QMainWindow::closeEvent(Event);
}

bool TfMain::Confirm(const QString& Text) {
    return ShowCaptionedMessage(Text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                {QStringLiteral("&Да"), QStringLiteral("&Нет")},
                                QMessageBox::No) == QMessageBox::Yes;
}

void TfMain::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    if (MinimumSet) return;
    MinimumSet = true;
    // The smallest size counts the window's frame, as the outer size of the window.
    const QSize Frame = frameGeometry().size() - geometry().size();
    setMinimumSize((QSize(600, 270) - Frame).expandedTo(kLeastClient));
    KeepFrameOnScreen();
}

void TfMain::moveEvent(QMoveEvent* Event) {
    QMainWindow::moveEvent(Event);
    KeepFrameOnScreen();  // a window manager frames the window after it was first shown
}

void TfMain::KeepFrameOnScreen() {
    if (FramePlaced || !isVisible()) return;
    const QSize Frame = frameGeometry().size() - geometry().size();
    const QScreen* Screen = screen();
    if (Frame.isEmpty() || Screen == nullptr) return;  // not framed (yet)
    FramePlaced = true;
    if (Screen->availableGeometry().contains(frameGeometry())) return;
    setMinimumSize(kLeastClient);
    FitOnScreen(Frame);
}

// ---------------------------------------------------------------------------------------------
// Settings.

void TfMain::LoadSettings() {
    const TStoredSettings S = ReadStoredSettings();
    if (!S.Port.empty() || !S.OtherPorts.empty()) LoadPorts(S);  // else as the list starts
    CanalObj->SetTimeout(S.TimeoutMs);
    CanalObj->SetEcho(S.Echo);
    miEcho->setChecked(S.Echo);
    Verify = S.Verify;
    miVerify->setChecked(Verify);
    Backup = S.Backup;
    miBackup->setChecked(Backup);
}

void TfMain::LoadPorts(const TStoredSettings& S) {
    try {
        QStringList Others;
        for (const std::string& P : S.OtherPorts) Others << Q(P);
        ccbPort->SetOtherPorts(Others);
        ccbPort->Refill();
        ccbPort->SelectPort(Q(S.Port.empty() ? std::string("COM1") : S.Port));  // else preferred
    } catch (...) {
        // a port list that cannot be read leaves the list as it is
    }
}

void TfMain::SaveSettings() {
    TStoredSettings S;
    S.Port = ccbPort->CurrentPort().toStdString();
    for (const QString& P : ccbPort->OtherPorts()) S.OtherPorts.push_back(P.toStdString());
    if (CanalObj) {  // else a command that did not end kept the channel
        S.TimeoutMs = CanalObj->Timeout();
        S.Echo = CanalObj->Echo();
    }
    S.Verify = Verify;
    S.Backup = Backup;
    WriteStoredSettings(S,
                        CanalObj != nullptr);  // a failed write never keeps the program from ending
}

void TfMain::SettingsChanged() {
    if (SettingsLoaded) SaveSettings();
}

void TfMain::EndBySystem() {
    EndingBySystem = true;
    if (auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) Dialog->reject();
    // Closed from the window's own event loop, once the dismissed dialog's caller has gone on.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfMain::miSettingsClick() {
    if (!CanalObj) return;
    QString Text = QString::number(CanalObj->Timeout());
    if (!QueryText(QStringLiteral("Таймаут ожидания ответа"),
                   QStringLiteral("Введите время в миллисекундах, в течение которого программа "
                                  "будет ожидать ответ устройства на свои запросы"),
                   Text, false))
        return;
    int32_t Value = 0;
    if (TryStrToInt(Text.toStdString(), Value)) {
        CanalObj->SetTimeout(Value);
        SettingsChanged();
    } else {
        ShowNotice(QStringLiteral("Введено некорректное значение"));
    }
}

void TfMain::miEchoClick() {
    if (CanalObj) CanalObj->SetEcho(miEcho->isChecked());
    SettingsChanged();
}

void TfMain::miVerifyClick() {
    Verify = miVerify->isChecked();
    SettingsChanged();
}

void TfMain::miBackupClick() {
    Backup = miBackup->isChecked();
    SettingsChanged();
}

// ---------------------------------------------------------------------------------------------
// Commands.

void TfMain::ccbPortChange() {
    if (CanalObj) CanalObj->ComPort().Port = ccbPort->CurrentPort().toStdString();
}

void TfMain::RunCommand(TCommandJob Job) {
    if (Busy() || !CanalObj) return;
    vstParams->EndEdit();
    auto R = std::make_shared<TCommandRun>();
    R->Serial = ++Commands;
    R->Link = Link;
    R->Canal = std::move(CanalObj);
    R->Dev = std::make_unique<TDev>([C = R->Canal.get()](const TBytes& Request, TBytes& Answer) {
        return C->Exchange(Request, Answer);
    });
    R->Dev->CopyData(*DevObj);
    // The command works on its own copy of the rows; the table shows the window's meanwhile.
    R->Rows = std::make_unique<TRows>(*R->Dev);
    R->Rows->Rows = RowsData->Rows;
    R->Control.Progress = [L = Link, Serial = R->Serial](const std::string& Step) {
        L->Post([Serial, Text = Q(Step)](TfMain& W) {
            if (W.Run && W.Run->Serial == Serial) W.ShowProgress(Text);
        });
    };
    Run = R;
    FocusBefore = QApplication::focusWidget();
    SetCommandControlsEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Worker = std::thread([R, Job = std::move(Job)] {
        try {
            R->Result = Job(*R->Dev, *R->Rows, *R->Canal, R->Control);
        } catch (...) {
            R->Result = TCommandResult{};
            R->Result.Status = ResultText(kvr::Exception, {});
        }
        R->End();
        R->Link->Post([Serial = R->Serial](TfMain& W) { W.EndCommand(Serial); });
    });
}

void TfMain::EndCommand(uint64_t Serial) {
    if (!Run || Run->Serial != Serial || !Worker.joinable()) return;
    Worker.join();
    const std::shared_ptr<TCommandRun> R = std::move(Run);
    CanalObj = std::move(R->Canal);
    ccbPortChange();
    // The device as the command left it; the rows only when it filled them.
    DevObj->CopyData(*R->Dev);
    const TCommandResult Result = std::move(R->Result);
    if (Result.TableFilled) RowsData->Rows = R->Rows->Rows;
    QApplication::restoreOverrideCursor();
    SetCommandControlsEnabled(true);
    if (FocusBefore && FocusBefore->isEnabled()) FocusBefore->setFocus();
    ShowResult(Result);
    emit CommandFinished();
    if (CloseWhenDone) {
        CloseWhenDone = false;
        close();
    }
}

void TfMain::WaitForCommand() {
    if (!Run) return;
    Run->Control.Cancel = true;
    if (Run->AwaitEnd(Options.EndWaitMs)) {
        EndCommand(Run->Serial);
        return;
    }
    // The command is stuck in the system (a port that does not return): it keeps what it works
    // on, the channel included, and ends on its own; the window no longer waits for it.
    Worker.detach();
    Run.reset();
    QApplication::restoreOverrideCursor();
}

void TfMain::bCancelClick() {
    if (!Run) return;
    Run->Control.Cancel = true;
    bCancel->setEnabled(false);
    ShowProgress(kCancelling);
}

void TfMain::SetCommandControlsEnabled(bool Enabled) {
    for (QWidget* W : std::initializer_list<QWidget*>{ccbPort, PngSpeedButton1, eID, bReadID,
                                                      leVerPO, vstParams, bReadAll, bWriteAll})
        W->setEnabled(Enabled);
    for (QAction* A :
         {miOpenConfig, miSaveConfig, miSettings, miEcho, miVerify, miBackup, miHistory, miCompare})
        A->setEnabled(Enabled);
    bCancel->setEnabled(!Enabled);
    bCancel->setVisible(!Enabled);
    EscCancel->setEnabled(!Enabled);
}

void TfMain::ShowProgress(const QString& Step) {
    if (!Run || (Run->Control.Cancel && Step != kCancelling)) return;
    SetStatusLine(Step, false);
}

void TfMain::ShowResult(const TCommandResult& Result) {
    ShowField(*eID, Result.IdField);
    ShowField(*leVerPO, Result.Version);
    if (!Result.Accepted.empty()) AcceptCells(*RowsData, Result.Accepted);
    if (Result.TableFilled || !Result.Accepted.empty()) ParamsModel->Refresh();
    ParamsModel->SetDifferences(Result.Differences);
    // History not kept, and a comparison's differences, stay on the line until the next command.
    if (!Result.HistoryNote.empty())
        ShowFailure(Q(Result.Status.empty() ? Result.HistoryNote
                                            : Result.Status + ". " + Result.HistoryNote));
    // So do a write not confirmed whole, and one that left edited cells unwritten (still bold).
    else if (!Result.Ok || Result.Unconfirmed || !Result.Differences.empty() ||
             (!Result.Steps.empty() && RowsData->AnyBold()))
        ShowFailure(Q(Result.Status));
    else if (!Result.Status.empty())
        ShowStatus(Q(Result.Status));
    else
        StatusTimerTimer();  // the last step's text goes
}

void TfMain::bReadIDClick() {
    RunCommand(
        [](TDev& D, TRows&, TCanal& C, TCommandControl& Ctl) { return ReadIDCommand(D, C, &Ctl); });
}

void TfMain::leVerPODblClick() {
    RunCommand([Id = eID->text().toStdString()](TDev& D, TRows&, TCanal& C, TCommandControl& Ctl) {
        return ReadVersionCommand(D, C, Id, &Ctl);
    });
}

void TfMain::bReadAllClick() {
    vstParams->EndEdit();
    if (RowsData->AnyBold() &&
        !Confirm(kUnwrittenEdits + QStringLiteral("Считать и потерять изменения?")))
        return;
    RunCommand([Id = eID->text().toStdString(), H = THistory::User()](TDev& D, TRows& R, TCanal& C,
                                                                      TCommandControl& Ctl) {
        return ReadAllCommand(D, R, C, Id, &Ctl, {&H});
    });
}

void TfMain::bWriteAllClick() {
    vstParams->EndEdit();
    if (const std::optional<int32_t> Addr = RowsData->SharedAddress();
        Addr && !Confirm(QStringLiteral("У обоих рукавов один сетевой адрес (%1): на линии они "
                                        "будут отвечать вместе и мешать друг другу.\n"
                                        "Записать конфигурацию?")
                             .arg(*Addr)))
        return;
    RunCommand([Id = eID->text().toStdString(), V = Verify, H = THistory::User(), B = Backup](
                   TDev& D, TRows& R, TCanal& C, TCommandControl& Ctl) {
        return WriteAllCommand(D, R, C, Id, V, &Ctl, {&H, B});
    });
}

void TfMain::miCompareClick() {
    vstParams->EndEdit();
    RunCommand([Id = eID->text().toStdString(), H = THistory::User()](TDev& D, TRows& R, TCanal& C,
                                                                      TCommandControl& Ctl) {
        return CompareCommand(D, R, C, Id, &Ctl, {&H});
    });
}

void TfMain::miHistoryClick() {
    if (Busy()) return;
    const std::string IdText = eID->text().toStdString();
    if (!IsIdFieldNumber(IdText) || IdFieldNumber(IdText) == 0) {
        ShowFailure(IdText.empty() ? QStringLiteral("История устройства: введите ID-номер "
                                                    "устройства или нажмите «Считать»")
                                   : Q(kBadIdText));
        return;
    }
    auto* Dialog = new THistoryDialog(THistory::User(), IdFieldNumber(IdText), this);
    Dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(Dialog, &THistoryDialog::OpenRequested, this, &TfMain::OpenHistoryEntry);
    Dialog->open();
}

void TfMain::OpenHistoryEntry(const QString& Path) {
    OpenConfig(Path);  // not chosen in a dialog: the dialogs' folder stays
}

void TfMain::FillTree() {
    RowsData->FillTree();
    ParamsModel->Refresh();
}

QString TfMain::CheckInput() {
    return Q(RowsData->CheckInput(eID->text().toStdString()));
}

// ---------------------------------------------------------------------------------------------
// Status line.

void TfMain::SetStatusLine(const QString& Text, bool Failure) {
    StatusTimer->stop();
    StatusValue = Text;
    QString Line = Text;
    Line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    Line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    StatusBar1->setText(Line);
    StatusBar1->setToolTip(Line);  // the whole text, where the line is too short for it
    bDetails->setVisible(Failure);
}

void TfMain::ShowStatus(const QString& Text) {
    SetStatusLine(Text, false);
    StatusTimer->start(kStatusMs);
}

void TfMain::ShowFailure(const QString& Text) {
    SetStatusLine(Text, true);
}

void TfMain::bDetailsClick() {
    if (!bDetails->isHidden()) ShowTextBox(this, StatusValue);
}

bool TfMain::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == StatusBar1 && Event->type() == QEvent::MouseButtonRelease &&
        !bDetails->isHidden()) {
        bDetailsClick();
        return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

QString TfMain::StatusText() const {
    return StatusValue;
}

void TfMain::StatusTimerTimer() {
    SetStatusLine(QString(), false);
}

// ---------------------------------------------------------------------------------------------
// Table and menu.

void TfMain::vstParamsFocusChanged(const QModelIndex& Current) {
    if (!Current.isValid() || vstParams->InSearch()) return;
    QMetaObject::invokeMethod(
        this, [this, Cell = QPersistentModelIndex(Current)] { EditCell(Cell); },
        Qt::QueuedConnection);
}

void TfMain::EditCell(const QModelIndex& Index) {
    if (!Index.isValid() || Index != vstParams->currentIndex() || vstParams->IsEditing()) return;
    if (!(Index.flags() & Qt::ItemIsEditable)) return;  // vstParamsEditing
    vstParams->edit(Index);
}

void TfMain::N3Click() {
    close();
}

// ---------------------------------------------------------------------------------------------
// Configuration files.

QString TfMain::RunConfigDialog(bool Save) {
    QFileDialog Dialog(
        this,
        Save ? QStringLiteral("Сохранить конфигурацию") : QStringLiteral("Открыть конфигурацию"),
        DialogStartFolder());
    Dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    Dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList Filters = {QStringLiteral("Таблица (*.txt)"), QStringLiteral("JSON (*.json)"),
                                 QStringLiteral("Все файлы (*)")};
    Dialog.setNameFilters(Filters);
    Dialog.setDefaultSuffix(QStringLiteral("txt"));
    connect(&Dialog, &QFileDialog::filterSelected, &Dialog, [&Dialog, &Filters](const QString& F) {
        const qsizetype i = Filters.indexOf(F);
        Dialog.setDefaultSuffix(i == 0   ? QStringLiteral("txt")
                                : i == 1 ? QStringLiteral("json")
                                         : QString());
    });
    if (Dialog.exec() != QDialog::Accepted) return {};
    return Dialog.selectedFiles().value(0);
}

void TfMain::miOpenConfigClick() {
    vstParams->EndEdit();
    const QString Name = OpenDialog1 ? OpenDialog1() : RunConfigDialog(false);
    RememberDialogFile(Name);
    if (!Name.isEmpty()) OpenConfig(Name);
}

QString TfMain::DroppedFile(const QMimeData* Data) {
    if (Data == nullptr || !Data->hasUrls() || Data->urls().size() != 1) return {};
    const QUrl& Url = Data->urls().front();
    return Url.isLocalFile() ? Url.toLocalFile() : QString();
}

void TfMain::dragEnterEvent(QDragEnterEvent* Event) {
    if (!Busy() && !DroppedFile(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void TfMain::dropEvent(QDropEvent* Event) {
    const QString Name = DroppedFile(Event->mimeData());
    if (Name.isEmpty() || Busy()) return;
    Event->acceptProposedAction();
    // Opened once the drop has ended: a message box must not run inside the drag's own loop.
    QMetaObject::invokeMethod(
        this, [this, Name] { OpenConfig(Name); }, Qt::QueuedConnection);
}

void TfMain::OpenConfig(const QString& Name) {
    if (Busy()) return;  // the table is the command's until it ends
    vstParams->EndEdit();
    const std::filesystem::path Path(Name.toStdU16String());
    // The whole file is read and checked before the table changes.
    TTableInput Input;
    TConfigFileError Error;
    if (!ReadConfigFile(Path, TableRowNames(*RowsData), Input, Error)) {
        ShowNotice(Q(Error.TextRu));
        return;
    }
    TakeSharedCells(*RowsData, Input);
    const std::vector<std::array<std::string, 2>>& Cells = Input.Cells;
    // Only cells that can be edited, each as the file gives it (the file gives both cells of the
    // linked row, which a device may hold apart).
    const std::vector<TRowData> Before = RowsData->Rows;
    for (size_t n = 0; n < Cells.size(); ++n)
        for (int Column = 1; Column <= 2; ++Column) {
            const auto Row = static_cast<int32_t>(n);
            if (RowsData->CanEdit(Row, Column))
                RowsData->SetCell(Row, Column, Cells[n][static_cast<size_t>(Column - 1)], false);
        }
    ParamsModel->Refresh();
    if (Input.IdText) eID->setText(Q(*Input.IdText));
    int Changed = 0;
    for (size_t n = 0; n < Before.size(); ++n)
        for (size_t h = 0; h < 2; ++h) Changed += Before[n].Cur[h] != RowsData->Rows[n].Cur[h];
    ShowStatus(QStringLiteral("Конфигурация загружена из файла «%1» (изменено ячеек: %2)")
                   .arg(QFileInfo(Name).fileName())
                   .arg(Changed));
}

void TfMain::miSaveConfigClick() {
    vstParams->EndEdit();
    const std::string IdText = eID->text().toStdString();
    if (!IdText.empty() && !IsIdFieldNumber(IdText)) {
        ShowFailure(Q(kBadIdText));
        return;
    }
    const QString Name = SaveDialog1 ? SaveDialog1() : RunConfigDialog(true);
    if (Name.isEmpty()) return;
    RememberDialogFile(Name);
    TConfigFileError Error;
    if (!WriteConfigFile(std::filesystem::path(Name.toStdU16String()), *RowsData,
                         IdFieldNumber(IdText), leVerPO->text().toStdString(), Error)) {
        ShowNotice(Q(Error.TextRu));
        return;
    }
    ShowStatus(
        QStringLiteral("Конфигурация сохранена в файл «%1»").arg(QFileInfo(Name).fileName()));
}

void TfMain::miTerminalClick() {
    if (Term == nullptr) return;
    Term->show();
    Term->raise();
    Term->activateWindow();
}

void TfMain::miGuideClick() {
    auto* Guide = findChild<TfGuide*>();
    if (Guide == nullptr) {
        const QString File = InstalledGuideFile();
        if (!QFileInfo::exists(File)) {
            ShowFailure(QStringLiteral("Руководство пользователя не найдено: ") +
                        QDir::toNativeSeparators(File));
            return;
        }
        Guide = new TfGuide(File, this);
    }
    Guide->show();
    Guide->raise();
    Guide->activateWindow();
}

void TfMain::miAboutClick() {
    ShowAboutBox(this);
}

}  // namespace kv
