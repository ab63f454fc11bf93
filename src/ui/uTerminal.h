// The terminal window: the exchange log as the user watches, copies and saves it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "channel/uLog.h"
#include "ui/uLogView.h"

class QMenu;
class QAction;

namespace kv {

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

    // Asks for the file to save to (empty = cancelled); SaveDialog1 unless replaced (tests).
    std::function<QString()> SaveDialog1;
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
    void showEvent(QShowEvent* Event) override;    // first shown centred over the owner

private:
    class TMemoLines;
    std::unique_ptr<TMemoLines> MemoLines;
    bool Placed = false;

    QString RunSaveDialog();
    void Save(bool Explained);
    bool SaveToFile(const QString& FileName, bool Explained, QString& Error) const;
};

extern TfTerm* fTerm;

}  // namespace kv
