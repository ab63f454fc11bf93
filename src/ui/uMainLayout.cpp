// The main window's layout: its controls, built in the order of the window's tab chain (Qt
// chains the controls in the order they are made), the menu and the connections.
#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/VTVEditors.h"
#include "ui/uDialogs.h"
#include "ui/uMain.h"

namespace kv {

namespace {

const QString kCaption = QStringLiteral("Настройка \"Кварел 540-2\"");

QPushButton* NewButton(const QString& Text, const char* Name, QSize Size, const QString& Tip,
                       QWidget* Parent) {
    auto* Button = new QPushButton(Text, Parent);
    Button->setObjectName(QLatin1String(Name));
    Button->setFixedSize(Size);
    Button->setToolTip(Tip);
    return Button;
}

QAction* AddItem(QMenu* Menu, const QString& Text, const char* Name) {
    QAction* Item = Menu->addAction(Text);
    Item->setObjectName(QLatin1String(Name));
    return Item;
}

QAction* AddCheckItem(QMenu* Menu, const QString& Text, const char* Name) {
    QAction* Item = AddItem(Menu, Text, Name);
    Item->setCheckable(true);
    return Item;
}

// A key that works from every window of the program.
void SetProgramShortcut(QAction* Item, const QKeySequence& Key) {
    Item->setShortcut(Key);
    Item->setShortcutContext(Qt::ApplicationShortcut);
}

// The hint colours while the field can be used; disabled during a command it looks disabled.
void UseHintColours(QLineEdit& Field) {
    QPalette P = Field.palette();
    for (const QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive}) {
        P.setColor(G, QPalette::Base, P.color(G, QPalette::ToolTipBase));
        P.setColor(G, QPalette::Text, P.color(G, QPalette::ToolTipText));
    }
    Field.setPalette(P);
}

QHBoxLayout* GroupRow(QGroupBox* Group, int Spacing) {
    auto* Row = new QHBoxLayout(Group);
    Row->setContentsMargins(6, 2, 6, 4);
    Row->setSpacing(Spacing);
    return Row;
}

}  // namespace

void TfMain::BuildWindow() {
    setWindowTitle(kCaption);
    setFont(ProgramFont());

    auto* Central = new QWidget(this);
    auto* Main = new QVBoxLayout(Central);
    Main->setContentsMargins(0, 0, 0, 0);
    Main->setSpacing(0);
    Main->addWidget(BuildTopPanel(Central));
    Main->addWidget(BuildTable(Central), 1);
    Main->addWidget(BuildButtons(Central));
    setCentralWidget(Central);
    BuildStatusLine();
    BuildMenu();
    ConnectControls();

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

QWidget* TfMain::BuildTopPanel(QWidget* Parent) {
    Panel2 = new QWidget(Parent);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(55);
    auto* Top = new QHBoxLayout(Panel2);
    Top->setContentsMargins(0, 0, 0, 5);
    Top->setSpacing(0);
    Top->addWidget(BuildPortGroup(Panel2));
    Top->addWidget(BuildIdGroup(Panel2), 1);
    // The port list wide enough for a usual port and what it is, while the ID group keeps room
    // for its controls at the window's smallest width (600 with a frame of up to 16 pixels).
    constexpr int SmallestClientWidth = 600 - 16;
    GroupBox2->setFixedWidth(std::min(GroupBox2->sizeHint().width(),
                                      SmallestClientWidth - GroupBox1->minimumSizeHint().width()));
    return Panel2;
}

QGroupBox* TfMain::BuildPortGroup(QWidget* Parent) {
    GroupBox2 = new QGroupBox(QStringLiteral(" COM-порт "), Parent);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    QHBoxLayout* PortRow = GroupRow(GroupBox2, 4);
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
    return GroupBox2;
}

QGroupBox* TfMain::BuildIdGroup(QWidget* Parent) {
    GroupBox1 = new QGroupBox(QStringLiteral(" ID-номер устройства "), Parent);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    QHBoxLayout* IdRow = GroupRow(GroupBox1, 6);
    eID = new QLineEdit(GroupBox1);
    eID->setObjectName(QStringLiteral("eID"));
    eID->setToolTip(QStringLiteral(
        "При подключении нескольких устройств в линии необходимо указать ID-номер вручную"));
    IdRow->addWidget(eID, 1);
    bReadID = NewButton(
        QStringLiteral("С&читать"), "bReadID", QSize(75, 23),
        QStringLiteral("Чтение ID-номера устройства (только в случае 1 подключенного устройства)"),
        GroupBox1);
    IdRow->addWidget(bReadID);
    IdRow->addSpacing(12);
    lVerPO = new QLabel(QStringLiteral("Версия ПО"), GroupBox1);
    lVerPO->setObjectName(QStringLiteral("lVerPO"));
    IdRow->addWidget(lVerPO);
    leVerPO = new TVersionEdit(GroupBox1);
    leVerPO->setObjectName(QStringLiteral("leVerPO"));
    leVerPO->setReadOnly(true);
    leVerPO->setFixedWidth(65);
    UseHintColours(*leVerPO);
    lVerPO->setBuddy(leVerPO);
    IdRow->addWidget(leVerPO);
    return GroupBox1;
}

QWidget* TfMain::BuildTable(QWidget* Parent) {
    vstParams = new TParamsView(Parent);
    vstParams->setObjectName(QStringLiteral("vstParams"));
    vstParams->setSelectionBehavior(QAbstractItemView::SelectItems);
    vstParams->setSelectionMode(QAbstractItemView::SingleSelection);
    vstParams->setShowGrid(true);
    vstParams->setWordWrap(false);
    vstParams->setCornerButtonEnabled(false);
    vstParams->setTabKeyNavigation(false);  // Tab goes on to the next control
    vstParams->setEditTriggers(QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed);
    QHeaderView* Rows = vstParams->verticalHeader();
    Rows->hide();
    Rows->setSectionResizeMode(QHeaderView::Fixed);
    Rows->setDefaultSectionSize(22);
    Rows->setMinimumSectionSize(22);
    QHeaderView* Header = vstParams->horizontalHeader();
    Header->setSectionsMovable(true);
    Header->setSectionResizeMode(QHeaderView::Interactive);
    Header->setStretchLastSection(false);
    Header->setHighlightSections(false);
    return vstParams;
}

QWidget* TfMain::BuildButtons(QWidget* Parent) {
    // The whole-configuration commands at the right edge.
    Panel1 = new QWidget(Parent);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    auto* Bottom = new QHBoxLayout(Panel1);
    Bottom->setContentsMargins(8, 8, 8, 8);
    Bottom->setSpacing(8);
    Bottom->addStretch(1);
    bCancel = NewButton(QStringLiteral("Отмена"), "bCancel", QSize(90, 25),
                        QStringLiteral("Прервать команду: ожидание ответа кончается сразу, "
                                       "начатый запрос уходит целиком (Esc)"),
                        Panel1);
    bCancel->hide();
    // Esc cancels from every window of the program: the terminal too may have the focus.
    EscCancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    EscCancel->setObjectName(QStringLiteral("EscCancel"));
    EscCancel->setContext(Qt::ApplicationShortcut);
    EscCancel->setEnabled(false);
    Bottom->addWidget(bCancel);
    bReadAll = NewButton(QStringLiteral("Считать &все"), "bReadAll", QSize(90, 25),
                         QStringLiteral("Считать конфигурацию устройства"), Panel1);
    Bottom->addWidget(bReadAll);
    bWriteAll = NewButton(QStringLiteral("&Записать все"), "bWriteAll", QSize(90, 25),
                          QStringLiteral("Записать конфигурацию в устройство"), Panel1);
    Bottom->addWidget(bWriteAll);
    return Panel1;
}

void TfMain::BuildStatusLine() {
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
}

void TfMain::BuildMenu() {
    BuildFileMenu(menuBar()->addMenu(QStringLiteral("&Файл")));
    BuildServiceMenu(menuBar()->addMenu(QStringLiteral("С&ервис")));
    BuildHelpMenu(menuBar()->addMenu(QStringLiteral("&Справка")));

    // F10 opens the menu, as Alt does.
    auto* MenuKey = new QAction(this);
    MenuKey->setObjectName(QStringLiteral("MenuKey"));
    MenuKey->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(MenuKey);
    connect(MenuKey, &QAction::triggered, this, [this] {
        if (!menuBar()->actions().isEmpty())
            menuBar()->setActiveAction(menuBar()->actions().first());
    });
}

void TfMain::BuildFileMenu(QMenu* File) {
    miOpenConfig = AddItem(File, QStringLiteral("&Открыть конфигурацию…"), "miOpenConfig");
    miSaveConfig = AddItem(File, QStringLiteral("&Сохранить конфигурацию…"), "miSaveConfig");
    File->addSeparator();
    miHistory = AddItem(File, QStringLiteral("&История устройства…"), "miHistory");
    miCompare = AddItem(File, QStringLiteral("С&равнить с устройством"), "miCompare");
    File->addSeparator();
    N3 = AddItem(File, QStringLiteral("&Выход"), "N3");
}

void TfMain::BuildServiceMenu(QMenu* Service) {
    miSettings = AddItem(Service, QStringLiteral("&Таймаут ожидания ответа..."), "miSettings");
    miEcho = AddCheckItem(Service, QStringLiteral("&Эхоподавление"), "miEcho");
    miVerify = AddCheckItem(Service, QStringLiteral("&Проверять запись"), "miVerify");
    miVerify->setChecked(Verify);  // on until the settings say otherwise
    miBackup = AddCheckItem(Service, QStringLiteral("Ре&зервная копия перед записью"), "miBackup");
    miBackup->setChecked(Backup);
    Service->addSeparator();
    miTerminal = AddItem(Service, QStringLiteral("Те&рминал"), "miTerminal");
    SetProgramShortcut(miTerminal, QKeySequence(Qt::CTRL | Qt::Key_T));
}

void TfMain::BuildHelpMenu(QMenu* Help) {
    miGuide = AddItem(Help, QStringLiteral("&Руководство пользователя"), "miGuide");
    SetProgramShortcut(miGuide, QKeySequence(Qt::Key_F1));
    miAbout = AddItem(Help, QStringLiteral("&О программе"), "miAbout");
}

void TfMain::ConnectControls() {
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
    const std::pair<QAction*, void (TfMain::*)()> Items[] = {
        {miOpenConfig, &TfMain::miOpenConfigClick},
        {miSaveConfig, &TfMain::miSaveConfigClick},
        {N3, &TfMain::N3Click},
        {miSettings, &TfMain::miSettingsClick},
        {miEcho, &TfMain::miEchoClick},
        {miVerify, &TfMain::miVerifyClick},
        {miBackup, &TfMain::miBackupClick},
        {miHistory, &TfMain::miHistoryClick},
        {miCompare, &TfMain::miCompareClick},
        {miTerminal, &TfMain::miTerminalClick},
        {miGuide, &TfMain::miGuideClick},
        {miAbout, &TfMain::miAboutClick}};
    for (const auto& [Item, Click] : Items) connect(Item, &QAction::triggered, this, Click);
}

}  // namespace kv
