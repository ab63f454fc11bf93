// The program's start-up and shutdown, in their order.
#include "app/uStartup.h"

#include <memory>

#include "ui/uDialogs.h"
#include "ui/uMain.h"
#include "ui/uTerminal.h"

namespace kv {

namespace {
// The two windows, owned here; fMain and fTerm name them for the rest of the program. The
// terminal is the main window's child for the window manager, yet goes first at the end.
std::unique_ptr<TfMain> MainWindow;
std::unique_ptr<TfTerm> TermWindow;
}  // namespace

void StartProgram(const QString& ExecutablePath) {
    InitDialogCaption(ExecutablePath);
    MainWindow = std::make_unique<TfMain>();
    fMain = MainWindow.get();
    TermWindow = std::make_unique<TfTerm>(fMain);  // hidden until the user shows it
    fTerm = TermWindow.get();
    fMain->AttachTerminal(fTerm);
}

void StopProgram() {
    if (fMain) {
        fMain->WaitForCommand();         // no exchange once the terminal is gone
        fMain->AttachTerminal(nullptr);  // no log line reaches the terminal from now on
    }
    fTerm = nullptr;
    TermWindow.reset();
    fMain = nullptr;
    MainWindow.reset();
}

}  // namespace kv
