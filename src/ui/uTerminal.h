// The terminal window: the exchange log as the user watches, copies and saves it.
#pragma once

#include <QWidget>

#include "channel/uLog.h"

class QPlainTextEdit;
class QMenu;
class QAction;

class TfTerm : public QWidget {
    Q_OBJECT
public:
    explicit TfTerm(QWidget* Owner);
    ~TfTerm() override;

    TLogLines& Lines();  // the memo's line list, attached to the channel's log at start-up

    QPlainTextEdit* mLog = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* miCopy = nullptr;
    QAction* miSave = nullptr;
    QAction* miSel = nullptr;
    QAction* miClear = nullptr;

public slots:
    void PopupMenu1Popup();
    void miCopyClick();
    void miSaveClick();
    void miSelClick();
    void miClearClick();

protected:
    void closeEvent(QCloseEvent* Event) override;  // closing only hides

private:
    class TMemoLines;
    TMemoLines* MemoLines;
};

extern TfTerm* fTerm;
