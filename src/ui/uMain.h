// The main window: port, ID and version fields, the parameter table and the device commands.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/uCanal.h"
#include "channel/uClock.h"
#include "commands/uCommands.h"
#include "device/uParams.h"
#include "device/uRows.h"
#include "platform/uStoredSettings.h"
#include "ui/uCommandRun.h"
#include "ui/uConfigFiles.h"
#include "ui/uPortCombo.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QTimer;
class QToolButton;

namespace kv {

class TfTerm;
class TParamsModel;
class TPropertyEditLink;
class TSimulator;

// How the window reaches the outside world; the defaults are the computer's ports, real time and a
// simulator that answers at the line's pace.
struct TMainOptions {
    TPortEnumerator EnumPorts;  // default: ListSerialPorts
    TPortFactory SystemPorts;   // default: SystemPortFactory()
    TClock* Clock = nullptr;    // default: RealClock()
    bool SimTimed = true;       // the simulator's bytes arrive one character time apart
    // How long closing waits for a cancelled command to end; a command still running then (a
    // port that hangs in the system) is left to end on its own, with what it works on.
    int EndWaitMs = 3000;
};

// The version field: read-only, double click reads the version.
class TVersionEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
};

// The parameter table: single cells take the focus; the first column takes up resizing.
class TParamsView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    bool IsEditing() const { return state() == EditingState; }
    QWidget* Editor() const;  // the open editing control, if any
    void EndEdit();           // commits the edit in progress, if any
    // The first column takes up the width that the other columns leave.
    void AdjustAutoSize();
    bool InSearch() const { return Searching; }  // an incremental search is moving the focus
    void keyboardSearch(const QString& Search) override;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    bool Adjusting = false;
    bool Searching = false;
};

class TfMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfMain(QWidget* Parent = nullptr);  // runs FormCreate
    TfMain(TMainOptions Opts, QWidget* Parent = nullptr);
    ~TfMain() override;  // runs FormDestroy

    // Points the channel's log at the terminal window's memo, until that window goes, and tells
    // the terminal the port and the ID field for the logs it saves.
    void AttachTerminal(TfTerm* Term);
    TfTerm* Terminal() const;

    // A device command is running on its own thread.
    bool Busy() const { return Runner && Runner->Busy(); }
    // Cancels a running command and waits for its end, at most EndWaitMs; its result is shown.
    // A command that has not ended by then keeps the channel: no command runs after it.
    void WaitForCommand();

    // The window's channel; none while a command has it (or kept it, see WaitForCommand).
    TCanal* Canal() const;
    TSimulator& Simulator() const { return *Sim; }
    TRows& Rows() const { return *RowsData; }
    TParamsModel* Model() const { return ParamsModel.get(); }

    void FillTree();
    QString CheckInput();
    // Opens a configuration file as "Открыть конфигурацию…" does (a file given to the program or
    // dropped on the window); nothing while a command runs.
    void OpenConfig(const QString& Name);
    // Ask for the configuration file to open or to save to (empty = cancelled); a file dialog
    // unless replaced (tests). The dialog starts in DialogStartFolder, and the folder of the file
    // chosen is where the next one starts.
    TConfigDialog OpenDialog1;
    TConfigDialog SaveDialog1;
    // A text on the status line for 4 seconds.
    void ShowStatus(const QString& Text);
    // A failure on the status line until the next command starts or another text comes, with
    // "Подробнее…" beside it: it, or a click on the line, shows the whole text in a box.
    void ShowFailure(const QString& Text);
    QString StatusText() const;

public slots:
    void ccbPortChange();
    void bReadIDClick();
    void leVerPODblClick();
    void bReadAllClick();
    void bWriteAllClick();
    void StatusTimerTimer();
    void N3Click();
    void miOpenConfigClick();  // the file's cells become edits, as if typed; nothing is sent
    void miSaveConfigClick();  // the table as shown, in the form of the file's extension
    void miSettingsClick();
    void miEchoClick();
    void miVerifyClick();
    void miBackupClick();
    // "История устройства…": the history of the device of the ID field, in a dialog.
    void miHistoryClick();
    // "Сравнить с устройством": the device read and compared with the table, the cells that
    // differ marked; nothing written.
    void miCompareClick();
    // The entry file opened into the table as "Открыть конфигурацию…" opens a file, the folder
    // of the configuration dialogs left as it was.
    void OpenHistoryEntry(const QString& Path);
    void miTerminalClick();
    // "Руководство пользователя" (F1): the installed guide in a window of its own.
    void miGuideClick();
    void miAboutClick();
    void bDetailsClick();  // the failure on the status line, whole, in a box
    void bCancelClick();   // the running command stops: a wait for the line ends at once
    void EditCell(const QModelIndex& Index);  // the deferred start of editing (WM_EDITCELL)

signals:
    void CommandFinished();  // a command's result has been shown

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;  // a click on a failure
    void dragEnterEvent(QDragEnterEvent* Event) override;        // one local file
    void dropEvent(QDropEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    // Asks before changed cells are left unwritten; during a command the window closes once the
    // command, cancelled, has ended.
    void closeEvent(QCloseEvent* Event) override;

public:
    // The system ends the program (a logout or shutdown): an open dialog is dismissed and the
    // window closes as it does when the user closes it, except that unwritten cells are not asked
    // about, since no one is there to answer.
    void EndBySystem();

private:
    void FormCreate();
    // The window's channel, on the port the list shows, handed to the command runner; the
    // simulator its port factory serves.
    void CreateRunner();
    void ShowTable();  // the table's view over the model, with its editors and column widths
    void FormDestroy();
    void LoadSettings();
    void LoadPorts(const TStoredSettings& S);  // the stored port and the paths typed for others
    void SaveSettings();
    void SettingsChanged();  // written at once, so that a program ended by the system keeps them
    // The window's layout, built in the order of its tab chain (uMainLayout.cpp).
    void BuildWindow();
    QWidget* BuildTopPanel(QWidget* Parent);  // the port and ID groups
    QGroupBox* BuildPortGroup(QWidget* Parent);
    QGroupBox* BuildIdGroup(QWidget* Parent);  // the ID, "Считать" and the version
    QWidget* BuildTable(QWidget* Parent);
    QWidget* BuildButtons(QWidget* Parent);  // "Отмена", "Считать все", "Записать все"
    void BuildStatusLine();
    void BuildMenu();
    void BuildFileMenu(QMenu* File);
    void BuildServiceMenu(QMenu* Service);
    void BuildHelpMenu(QMenu* Help);
    void ConnectControls();
    void FitOnScreen(QSize Frame);  // placed by PlaceWindow on its screen, given its frame
    void KeepFrameOnScreen();       // once the frame is known: moved on the screen when it is not
    void vstParamsFocusChanged(const QModelIndex& Current);
    // Starts a device command on the worker thread (TCommandRun) with the edit in progress
    // committed, the controls that start or change a command disabled and the busy cursor up;
    // one at a time.
    void RunCommand(TCommandRun::TJob Job);
    // The command has ended and handed back the channel: the controls back and the result shown.
    void CommandEnded(const TCommandResult& Result);
    void SetCommandControlsEnabled(bool Enabled);
    void SetStatusLine(const QString& Text, bool Failure);
    // Asks a yes/no question; true for "Да".
    bool Confirm(const QString& Text);
    // The result on the fields, the table and the status line.
    void ShowResult(const TCommandResult& Result);

    static constexpr int kStatusMs = 4000;  // how long ShowStatus's text stays

    // Components; each carries its name as its objectName.
    QWidget* Panel2 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    TPortComboBox* ccbPort = nullptr;
    QToolButton* PngSpeedButton1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* eID = nullptr;
    QPushButton* bReadID = nullptr;
    QLabel* lVerPO = nullptr;
    TVersionEdit* leVerPO = nullptr;
    TParamsView* vstParams = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* bReadAll = nullptr;
    QPushButton* bWriteAll = nullptr;
    QPushButton* bCancel = nullptr;  // shown while a command runs
    QShortcut* EscCancel = nullptr;  // Esc: "Отмена" while a command runs
    QLabel* StatusBar1 = nullptr;
    QToolButton* bDetails = nullptr;  // "Подробнее…", beside a failure
    QTimer* StatusTimer = nullptr;
    QAction* miOpenConfig = nullptr;
    QAction* miSaveConfig = nullptr;
    QAction* N3 = nullptr;
    QAction* miSettings = nullptr;
    QAction* miEcho = nullptr;
    QAction* miVerify = nullptr;
    QAction* miBackup = nullptr;
    QAction* miHistory = nullptr;
    QAction* miCompare = nullptr;
    QAction* miTerminal = nullptr;
    QAction* miGuide = nullptr;
    QAction* miAbout = nullptr;

    TMainOptions Options;
    TClock* Clock = nullptr;
    std::shared_ptr<TSimulator> Sim;  // shared with the channel's port factory
    std::unique_ptr<TDev> DevObj;     // the table's device; the commands work on their own
    std::unique_ptr<TRows> RowsData;
    std::unique_ptr<TParamsModel> ParamsModel;
    TPropertyEditLink* EditLink = nullptr;
    QPointer<TfTerm> Term;  // not owned (the program's terminal is a window of its own)
    // The window's channel and the command running on it; its log lines go to the terminal.
    std::unique_ptr<TCommandRun> Runner;
    std::unique_ptr<TConfigFiles> Files;  // over the table, the ID and version fields
    QPointer<QWidget> FocusBefore;        // the focus when the command started
    bool CloseWhenDone = false;
    bool EndingBySystem = false;
    bool SettingsLoaded = false;  // the settings are written on a change only after they were read
    bool Verify = true;           // "Записать все" reads the configuration back
    bool Backup = true;  // "Записать все" first reads and keeps the device's configuration
    bool MinimumSet = false;
    bool FramePlaced = false;  // the framed window was checked against its screen
    QString StatusValue;       // the status text as given (the line shows line breaks as blanks)
};

// The table's device of the main window created last (each window owns its own): what that
// window's last command read or wrote. Null once that window has gone.
extern TDev* Dev;
extern TfMain* fMain;

}  // namespace kv
