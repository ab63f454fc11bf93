#include "ui/uMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include "info/uAbout.h"
#include "platform/uPortList.h"
#include "platform/uSettingsStore.h"
#include "platform/uStoredSettings.h"
#include "platform/uSystemPort.h"
#include "sim/uSimPort.h"
#include "sim/uSimulator.h"
#include "ui/VTVEditors.h"
#include "ui/uDialogs.h"
#include "ui/uGuide.h"
#include "ui/uHistoryDialog.h"
#include "ui/uParamsModel.h"
#include "ui/uTerminal.h"

namespace kv {

// Set by FormCreate to the table's device; FormDestroy clears it only while it still points to
// that window's device.
TDev* Dev = nullptr;
// The first window constructed takes this pointer and is the one to clear it; a further window
// leaves it alone.
TfMain* fMain = nullptr;

namespace {

const QSize kLeastClient(200, 150);  // the window's client area is never made smaller
const QString kCancelling = QStringLiteral("Отмена…");
// The question before bold cells would be lost, followed by what would lose them.
const QString kUnwrittenEdits =
    QStringLiteral("Измененные значения (выделены жирным) не записаны в устройство.\n");

QString Q(const std::string& S) {
    return QString::fromStdString(S);
}

// A command's change to a text field.
void ShowField(QLineEdit& Field, const TFieldUpdate& Update) {
    // Any other value of Change leaves the field as it is, typed input included.
    if (Update.Change == TFieldChange::fcSet)
        Field.setText(Q(Update.Text));
    else if (Update.Change == TFieldChange::fcClear)
        Field.clear();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void TVersionEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
    // The base class handles the click first: the slot behind the signal may start a command,
    // which disables this field.
    QLineEdit::mouseDoubleClickEvent(Event);
    emit doubleClicked();
}

// The widget of the cell being edited, or null when no editor is open; Qt finds an open editor as
// the index widget of its cell.
QWidget* TParamsView::Editor() const {
    return IsEditing() ? indexWidget(currentIndex()) : nullptr;
}

// Commits the open editor and closes it, so that code about to read the rows sees what was being
// typed. NoHint keeps the view from opening the next cell's editor. Without an editor it does
// nothing.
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
    // The search moves the current cell, and currentChanged fires before the base call returns.
    // vstParamsFocusChanged asks InSearch and then opens no editor, which would otherwise take the
    // next typed letter away from the search.
    Searching = true;
    QTableView::keyboardSearch(Search);
    Searching = false;
}

// Gives column 0 the width the other visible columns leave. With a viewport of 595 and two columns
// of 135 it gets 595 - 270 = 325. Sections are counted by logical index, so columns the user has
// moved make no difference.
void TParamsView::AdjustAutoSize() {
    QHeaderView* Header = horizontalHeader();
    // Resizing a section can show or hide a scroll bar, which resizes the viewport and leads back
    // here through resizeEvent; the flag stops that recursion.
    if (Header->count() < 1 || Adjusting) return;
    int Others = 0;
    for (int i = 1; i < Header->count(); ++i)
        if (!Header->isSectionHidden(i)) Others += Header->sectionSize(i);
    Adjusting = true;
    // When the others leave less than the header's minimum, column 0 keeps the minimum and the
    // table scrolls sideways.
    Header->resizeSection(0, qMax(Header->minimumSectionSize(), viewport()->width() - Others));
    Adjusting = false;
}

TfMain::TfMain(QWidget* Parent) : TfMain(TMainOptions{}, Parent) {}

TfMain::TfMain(TMainOptions Opts, QWidget* Parent) : QMainWindow(Parent), Options(std::move(Opts)) {
    // The defaults go in before BuildWindow, which hands EnumPorts to the port box, and before
    // FormCreate, which builds the channel from the clock and the port factory.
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
    if (Runner) Runner->Forget();
    FormDestroy();
    if (fMain == this) fMain = nullptr;
}

TCanal* TfMain::Canal() const {
    return Runner ? Runner->Canal() : nullptr;
}

// Fits the window to the screen for a given frame size. In Qt resize sets the client area while
// move places the frame's corner, which is why the two values of TWindowPlace are used as they
// are. Without a screen nothing changes.
void TfMain::FitOnScreen(QSize Frame) {
    const QScreen* Screen = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (Screen == nullptr) return;
    const TWindowPlace P = PlaceWindow(size(), Frame, Screen->availableGeometry(), kLeastClient);
    resize(P.Client);
    move(P.FrameTopLeft);
}

void TfMain::FormCreate() {
    // The table's device exchanges nothing: each command reads and writes a device of its own.
    DevObj = std::make_unique<TDev>(
        [](const TBytes&, TBytes&) { return static_cast<int32_t>(kvr::Exception); });
    Dev = DevObj.get();
    RowsData = std::make_unique<TRows>(*DevObj);
    CreateRunner();
    ParamsModel = std::make_unique<TParamsModel>(*RowsData);
    ParamsModel->SetBaseFont(font());
    Files = std::make_unique<TConfigFiles>(
        TConfigTable{this, RowsData.get(), ParamsModel.get(), eID, leVerPO,
                     [this](const QString& Text) { ShowStatus(Text); },
                     [this](const QString& Text) { ShowFailure(Text); }});
    ShowTable();
    LoadSettings();
    SettingsLoaded = true;
    ccbPortChange();
}

void TfMain::CreateRunner() {
    auto Channel = std::make_unique<TCanal>(*Clock);
    Sim = std::make_shared<TSimulator>();
    // The factory keeps the simulator for the ports it makes.
    Channel->ComPort().SetFactory(
        [Sim = Sim, Make = WithSimulator(Options.SystemPorts, *Sim, *Clock, Options.SimTimed)](
            const std::string& Port) { return Make(Port); });
    Channel->ComPort().Port = ccbPort->CurrentPort().toStdString();
    Runner = std::make_unique<TCommandRun>(
        std::move(Channel), *DevObj, *RowsData,
        [this]() -> TLogLines* { return Term != nullptr ? &Term->Lines() : nullptr; });
    connect(Runner.get(), &TCommandRun::Progress, this,
            [this](const QString& Step) { SetStatusLine(Step, false); });
    connect(Runner.get(), &TCommandRun::Finished, this, &TfMain::CommandEnded);
}

void TfMain::ShowTable() {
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
}

void TfMain::FormDestroy() {
    SaveSettings();
    if (QWidget* Ed = vstParams->Editor()) Ed->removeEventFilter(EditLink);
    vstParams->setModel(nullptr);
    Files.reset();
    Runner.reset();  // the channel goes with it
    ParamsModel.reset();
    RowsData.reset();
    if (Dev == DevObj.get()) Dev = nullptr;
    DevObj.reset();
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

// Refuses to close while a command runs, asks it to cancel and leaves CloseWhenDone for
// EndCommand, which calls close again. With no command running, bold cells lead to a question,
// unless the system is ending the session.
void TfMain::closeEvent(QCloseEvent* Event) {
    if (Busy()) {  // asked again once the command has ended
        CloseWhenDone = true;
        bCancelClick();
        Event->ignore();
        return;
    }
    // Committed before AnyBold is asked, so that a value still in the editor counts as unwritten
    // too.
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
    // The minimum is worked out once, at the first show, after the base call; later shows leave
    // the size limits alone.
    if (MinimumSet) return;
    MinimumSet = true;
    // The smallest size counts the window's frame, as the outer size of the window.
    const QSize Frame = frameGeometry().size() - geometry().size();
    // 600 x 270 is the outer size. With a frame of 16 x 40 the client minimum is 584 x 230;
    // expandedTo keeps it from falling below 200 x 150 under a very large frame.
    setMinimumSize((QSize(600, 270) - Frame).expandedTo(kLeastClient));
    KeepFrameOnScreen();
}

void TfMain::moveEvent(QMoveEvent* Event) {
    QMainWindow::moveEvent(Event);
    KeepFrameOnScreen();  // a window manager frames the window after it was first shown
}

// Moves the window into the screen's free area once its real frame is known. It is tried at the
// first show and at each move until a frame is seen, then no more, so a window the user later
// drags past the edge is left there.
void TfMain::KeepFrameOnScreen() {
    if (FramePlaced || !isVisible()) return;
    const QSize Frame = frameGeometry().size() - geometry().size();
    const QScreen* Screen = screen();
    if (Frame.isEmpty() || Screen == nullptr) return;  // not framed (yet)
    // Set before the window is moved: the move in FitOnScreen brings moveEvent back here.
    FramePlaced = true;
    if (Screen->availableGeometry().contains(frameGeometry())) return;
    // Lowered first, as the minimum from showEvent would keep resize from making the window small
    // enough for a small screen.
    setMinimumSize(kLeastClient);
    FitOnScreen(Frame);
}

// ---------------------------------------------------------------------------------------------
// Settings.

void TfMain::LoadSettings() {
    const TStoredSettings S = ReadStoredSettings();
    if (!S.Port.empty() || !S.OtherPorts.empty()) LoadPorts(S);  // else as the list starts
    Canal()->SetTimeout(S.TimeoutMs);
    Canal()->SetEcho(S.Echo);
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
    const TCanal* C = Canal();
    if (C != nullptr) {  // else a command that did not end kept the channel
        S.TimeoutMs = C->Timeout();
        S.Echo = C->Echo();
    }
    S.Verify = Verify;
    S.Backup = Backup;
    WriteStoredSettings(S,
                        C != nullptr);  // a failed write never keeps the program from ending
}

// Called after each change the user makes. Until SettingsLoaded is set it does nothing; otherwise
// a change signalled in the middle of LoadSettings could overwrite values not read yet.
void TfMain::SettingsChanged() {
    if (SettingsLoaded) SaveSettings();
}

void TfMain::EndBySystem() {
    // Set first, so that closeEvent skips the question about unwritten cells. A running command
    // still delays the close until it has ended.
    EndingBySystem = true;
    if (auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) Dialog->reject();
    // Closed from the window's own event loop, once the dismissed dialog's caller has gone on.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfMain::miSettingsClick() {
    TCanal* C = Canal();
    if (C == nullptr) return;
    QString Text = QString::number(C->Timeout());
    if (!QueryText(QStringLiteral("Таймаут ожидания ответа"),
                   QStringLiteral("Введите время в миллисекундах, в течение которого программа "
                                  "будет ожидать ответ устройства на свои запросы"),
                   Text, false))
        return;
    int32_t Value = 0;
    if (TryStrToInt(Text.toStdString(), Value)) {
        C->SetTimeout(Value);
        SettingsChanged();
    } else {
        ShowNotice(QStringLiteral("Введено некорректное значение"));
    }
}

void TfMain::miEchoClick() {
    if (TCanal* C = Canal()) C->SetEcho(miEcho->isChecked());
    SettingsChanged();
}

// Verify and Backup live in the window, unlike the echo setting, which lives in the channel;
// bWriteAllClick copies them into its job.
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
    if (TCanal* C = Canal()) C->ComPort().Port = ccbPort->CurrentPort().toStdString();
}

void TfMain::RunCommand(TCommandRun::TJob Job) {
    if (Busy() || Canal() == nullptr) return;
    vstParams->EndEdit();
    FocusBefore = QApplication::focusWidget();
    SetCommandControlsEnabled(false);
    Runner->Start(std::move(Job));
}

void TfMain::CommandEnded(const TCommandResult& Result) {
    ccbPortChange();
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
    if (Runner) Runner->Wait(Options.EndWaitMs);
}

void TfMain::bCancelClick() {
    if (!Busy()) return;
    Runner->Cancel();
    bCancel->setEnabled(false);
    SetStatusLine(kCancelling, false);
}

// Switches the window between waiting for input and running a command; the cancel button and Esc
// go the opposite way to the rest. The terminal, the about box and the exit item are not in the
// lists and stay usable during a command.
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
    // The ID is read here, on the window's thread, and captured by value, since the job runs where
    // widgets may not be touched.
    RunCommand([Id = eID->text().toStdString()](TDev& D, TRows&, TCanal& C, TCommandControl& Ctl) {
        return ReadVersionCommand(D, C, Id, &Ctl);
    });
}

void TfMain::bReadAllClick() {
    // RunCommand ends the edit too, but that would be too late for the question: a value still in
    // the editor has to count as bold.
    vstParams->EndEdit();
    if (RowsData->AnyBold() &&
        !Confirm(kUnwrittenEdits + QStringLiteral("Считать и потерять изменения?")))
        return;
    // The history is captured by value and the job passes a pointer to that copy; it stays valid
    // because the thread owns the closure for as long as the job runs.
    RunCommand([Id = eID->text().toStdString(), H = THistory::User()](TDev& D, TRows& R, TCanal& C,
                                                                      TCommandControl& Ctl) {
        return ReadAllCommand(D, R, C, Id, &Ctl, {&H});
    });
}

void TfMain::bWriteAllClick() {
    vstParams->EndEdit();
    // An address comes back only when both hoses share one, so the question is asked just in that
    // case, and a No leaves the device untouched.
    if (const std::optional<int32_t> Addr = RowsData->SharedAddress();
        Addr && !Confirm(QStringLiteral("У обоих рукавов один сетевой адрес (%1): на линии они "
                                        "будут отвечать вместе и мешать друг другу.\n"
                                        "Записать конфигурацию?")
                             .arg(*Addr)))
        return;
    // The verify and backup choices are fixed at the moment of the click.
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

// Opens the history of the device whose number stands in the ID field. Text that is not a number,
// or a number of 0, names no device and ends in a message; an empty field gets a hint instead of
// the error text.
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
    // The dialog is opened without waiting, so it outlives this call and deletes itself when
    // closed.
    Dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(Dialog, &THistoryDialog::OpenRequested, this, &TfMain::OpenHistoryEntry);
    Dialog->open();
}

void TfMain::OpenHistoryEntry(const QString& Path) {
    OpenConfig(Path);  // not chosen in a dialog: the dialogs' folder stays
}

void TfMain::FillTree() {
    RowsData->FillTree();
    // The rows were changed past the model, so the view has to be told.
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
    // The pair is replaced before the lone line feed, so "A\r\nB" becomes "A B" and no carriage
    // return is left in the label.
    Line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    Line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    StatusBar1->setText(Line);
    StatusBar1->setToolTip(Line);  // the whole text, where the line is too short for it
    bDetails->setVisible(Failure);
}

void TfMain::ShowStatus(const QString& Text) {
    SetStatusLine(Text, false);
    // Started after SetStatusLine, which stops the timer.
    StatusTimer->start(kStatusMs);
}

// Starts no timer: the text and the details button stay until something else is put on the line.
void TfMain::ShowFailure(const QString& Text) {
    SetStatusLine(Text, true);
}

void TfMain::bDetailsClick() {
    if (!bDetails->isHidden()) ShowTextBox(this, StatusValue);
}

bool TfMain::eventFilter(QObject* Watched, QEvent* Event) {
    // Only a click while a failure is shown is taken; other events, and clicks on a plain status,
    // go on to the base class.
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

// Empties the line. SetStatusLine stops the timer, so a repeating timer fires once per message.
void TfMain::StatusTimerTimer() {
    SetStatusLine(QString(), false);
}

// ---------------------------------------------------------------------------------------------
// Table and menu.

void TfMain::vstParamsFocusChanged(const QModelIndex& Current) {
    // Moving through the table by typed letters must not open an editor at each match.
    if (!Current.isValid() || vstParams->InSearch()) return;
    // Put off until the view has finished changing its current cell. The persistent index follows
    // the cell if the model changes meanwhile, and turns invalid if the cell is gone.
    QMetaObject::invokeMethod(
        this, [this, Cell = QPersistentModelIndex(Current)] { EditCell(Cell); },
        Qt::QueuedConnection);
}

void TfMain::EditCell(const QModelIndex& Index) {
    // Checked again at delivery: if the current cell moved from A to B before the queue ran, the
    // call for A finds that it is no longer current and leaves, and the call for B opens the
    // editor.
    if (!Index.isValid() || Index != vstParams->currentIndex() || vstParams->IsEditing()) return;
    if (!(Index.flags() & Qt::ItemIsEditable)) return;  // vstParamsEditing
    vstParams->edit(Index);
}

void TfMain::N3Click() {
    close();
}

// ---------------------------------------------------------------------------------------------
// Configuration files (uConfigFiles).

void TfMain::miOpenConfigClick() {
    vstParams->EndEdit();
    const QString Name = Files->ChooseToOpen(OpenDialog1);
    if (!Name.isEmpty()) OpenConfig(Name);
}

void TfMain::dragEnterEvent(QDragEnterEvent* Event) {
    if (!Busy() && !TConfigFiles::DroppedFile(Event->mimeData()).isEmpty())
        Event->acceptProposedAction();
}

void TfMain::dropEvent(QDropEvent* Event) {
    const QString Name = TConfigFiles::DroppedFile(Event->mimeData());
    if (Name.isEmpty() || Busy()) return;
    Event->acceptProposedAction();
    // Opened once the drop has ended: a message box must not run inside the drag's own loop.
    QMetaObject::invokeMethod(
        this, [this, Name] { OpenConfig(Name); }, Qt::QueuedConnection);
}

void TfMain::OpenConfig(const QString& Name) {
    if (Busy()) return;  // the table is the command's until it ends
    vstParams->EndEdit();
    Files->Open(Name);
}

void TfMain::miSaveConfigClick() {
    vstParams->EndEdit();
    Files->Save(SaveDialog1);
}

void TfMain::miTerminalClick() {
    if (Term == nullptr) return;
    // The terminal may already be open behind other windows or out of focus; raise and
    // activateWindow deal with that case, where show alone changes nothing.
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