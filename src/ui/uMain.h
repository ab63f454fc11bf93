// The main window: port, ID and version fields, the parameter table and the device commands.
#pragma once

#include <QMainWindow>
#include <memory>

#include "channel/uCanal.h"
#include "device/uParams.h"

class TfTerm;

class TfMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfMain(QWidget* Parent = nullptr);  // runs FormCreate
    ~TfMain() override;                          // runs FormDestroy

    // Points the channel's log at the terminal window's memo.
    void AttachTerminal(TfTerm* Term);

    TCanal* Canal() const;

    // ... the rest of the window is declared by its module
};

// The program's one device, created by the main window.
extern TDev* Dev;
extern TfMain* fMain;
