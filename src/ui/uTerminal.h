// The terminal window: the exchange log as the user watches, copies and saves it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "channel/uLog.h"

class QPlainTextEdit;
class QMenu;
class QAction;

namespace kv {

class TfTerm : public QWidget {
    Q_OBJECT
public:
    explicit TfTerm(QWidget* Owner);
    ~TfTerm() override;

    TLogLines& Lines();  // the memo's line list, attached to the channel's log at start-up
    int LineCount() const { return Count; }  // an empty memo has none, one blank line is one

    QPlainTextEdit* mLog = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* miCopy = nullptr;
    QAction* miSave = nullptr;
    QAction* miSel = nullptr;
    QAction* miClear = nullptr;

    // Asks for the file to save to (empty = cancelled); SaveDialog1 unless replaced (tests).
    std::function<QString()> SaveDialog1;

public slots:
    void PopupMenu1Popup();
    void miCopyClick();
    void miSaveClick();
    void miSelClick();
    void miClearClick();

protected:
    void closeEvent(QCloseEvent* Event) override;  // closing only hides
    void showEvent(QShowEvent* Event) override;    // first shown centred over the owner

private:
    class TMemoLines;
    std::unique_ptr<TMemoLines> MemoLines;
    int Count = 0;
    bool Placed = false;

    void AddLine(const QString& Line);
    QString RunSaveDialog();
    bool SaveToFile(const QString& FileName, QString& Error) const;
};

extern TfTerm* fTerm;

}  // namespace kv
