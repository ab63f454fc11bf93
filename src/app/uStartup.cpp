// The program's start-up and shutdown, in their order.
#include "app/uStartup.h"

#include <memory>

#include "ui/uDialogs.h"
#include "ui/uMain.h"
#include "ui/uTerminal.h"

namespace kv {

namespace {
// The main window, owned here; fMain names it for the rest of the program. The terminal is its
// child (kept in front of it by the window manager, and gone with it).
std::unique_ptr<TfMain> MainWindow;
}  // namespace

void StartProgram(const QString& ExecutablePath) {
    InitDialogCaption(ExecutablePath);
    MainWindow = std::make_unique<TfMain>();
    fMain = MainWindow.get();
    fTerm = new TfTerm(fMain);  // hidden until the user shows it
    fMain->AttachTerminal(fTerm);
}

void OpenStartupFile(const QStringList& Arguments) {
    if (fMain != nullptr && Arguments.size() > 1 && !Arguments.at(1).isEmpty())
        fMain->OpenConfig(Arguments.at(1));
}

void StopProgram() {
    if (fMain) fMain->WaitForCommand();  // no exchange once the terminal is gone
    fTerm = nullptr;
    fMain = nullptr;
    MainWindow.reset();
}

}  // namespace kv
