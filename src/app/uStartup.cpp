// The program's start-up and shutdown, in their order.
#include "app/uStartup.h"

#include <memory>

#include "app/uEndSignals.h"
#include "ui/uDialogs.h"
#include "ui/uMain.h"
#include "ui/uTerminal.h"

namespace kv {

namespace {
// The main window, owned here; fMain names it for the rest of the program. The terminal is its
// child (kept in front of it by the window manager, and gone with it).
std::unique_ptr<TfMain> MainWindow;
// SIGTERM and SIGHUP close the main window as the user would, so that the settings are kept.
std::unique_ptr<TEndSignals> EndSignals;
}  // namespace

void StartProgram(const QString& ExecutablePath) {
    InitDialogCaption(ExecutablePath);
    MainWindow = std::make_unique<TfMain>();
    fMain = MainWindow.get();
    fTerm = new TfTerm(fMain);  // hidden until the user shows it
    fMain->AttachTerminal(fTerm);
    EndSignals = std::make_unique<TEndSignals>([] {
        if (fMain != nullptr) fMain->EndBySystem();
    });
}

void OpenStartupFile(const QStringList& Arguments) {
    if (fMain != nullptr && Arguments.size() > 1 && !Arguments.at(1).isEmpty())
        fMain->OpenConfig(Arguments.at(1));
}

void StopProgram() {
    EndSignals.reset();
    if (fMain) fMain->WaitForCommand();  // no exchange once the terminal is gone
    fTerm = nullptr;
    fMain = nullptr;
    MainWindow.reset();
}

}  // namespace kv
