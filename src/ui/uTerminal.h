// The terminal window: the exchange log as the user watches, copies and saves it.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "channel/uLog.h"
#include "ui/uDialogs.h"
#include "ui/uLogView.h"

class QMenu;
class QAction;

namespace kv {

// Where the terminal goes when it is first shown: beside the owner's frame Owner on the screen's
// available area, to its right or else to its left, at its size Client (the frame adding Frame),
// its top at the owner's; where neither side has room for it but one has for LeastWidth, narrowed
// to that side's room and as tall as the owner; else at the screen's edge on the roomier side,
// over as little of the owner as it can. Never larger than the area.
TWindowPlace PlaceBeside(const QRect& Owner, QSize Client, QSize Frame, const QRect& Available,
                         int LeastWidth);
inline constexpr int kLeastBesideWidth = 300;  // narrower, its wrapped lines are hard to read

// What a saved log tells of its exchanges before their lines: the port and the device's ID number
// as the window that feeds the log shows them.
struct TLogSession {
    QString Port;
    QString ID;  // the ID field's text
};
// The lines a saved log begins with, At being the time of the save: "Журнал обмена Kvset540
// 1.1.0, сохранен 04.01.2027 13:40:12", "Порт: COM3", "ID-номер: 12345" ("—" for a port or an ID
// not known), then a blank line; each line followed by CR LF, as the log's lines are.
QString LogHeaderText(const TLogSession& Session, const QDateTime& At);

// A window of its own, which the main window can be raised over: it is placed beside its owner
// the first time it is shown, and keeps no program running once the owner has closed.
class TfTerm : public QWidget {
    Q_OBJECT
public:
    explicit TfTerm(QWidget* Owner);
    ~TfTerm() override;

    TLogLines& Lines();     // the memo's line list, attached to the channel's log at start-up
    int LineCount() const;  // an empty memo has none, one blank line is one

    TLogView* mLog = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* miCopy = nullptr;
    QAction* miSave = nullptr;
    QAction* miSaveExplained = nullptr;
    QAction* miSel = nullptr;
    QAction* miExplain = nullptr;  // "Расшифровка", kept in the settings
    QAction* miClear = nullptr;

    // Asks for the file to save to (empty = cancelled); a file dialog unless replaced (tests),
    // starting where the window's file dialogs start (DialogStartFolder).
    std::function<QString()> SaveDialog1;
    // The port and the device of the exchanges, asked when the log is saved: the window that
    // feeds the log sets it (TfMain::AttachTerminal). Without it the lines are saved alone.
    std::function<TLogSession()> Session;
    // What a log line says in words ("" = nothing); Request is the latest request line before it.
    std::function<std::string(std::string_view Line, std::string_view Request)> Explain;

public slots:
    void PopupMenu1Popup();
    void miCopyClick();
    void miSaveClick();
    void miSaveExplainedClick();
    void miSelClick();
    void miExplainClick();
    void miClearClick();

protected:
    void closeEvent(QCloseEvent* Event) override;  // closing only hides
    void showEvent(QShowEvent* Event) override;    // first shown beside the owner

private:
    class TMemoLines;
    std::unique_ptr<TMemoLines> MemoLines;
    QPointer<QWidget> Owner;  // not owned: the window the terminal is placed beside
    bool Placed = false;

    void PlaceBesideOwner();

    QString RunSaveDialog();
    void Save(bool Explained);
    bool SaveToFile(const QString& FileName, bool Explained, QString& Error) const;
};

extern TfTerm* fTerm;

}  // namespace kv
