// The program's start-up and shutdown, in their order.
#include "app/uStartup.h"

#include <memory>

#include "app/uEndSignals.h"
#include "ui/uDialogs.h"
#include "ui/uMain.h"
#include "ui/uTerminal.h"

namespace kv {

namespace {
// The main window and the terminal, owned here; fMain and fTerm name them for the rest of the
// program. The terminal is a window of its own beside the main one, which can be raised over it.
std::unique_ptr<TfMain> MainWindow;
std::unique_ptr<TfTerm> TermWindow;
// SIGTERM and SIGHUP close the main window as the user would, so that the settings are kept.
std::unique_ptr<TEndSignals> EndSignals;
}  // namespace

void StartProgram(const QString& ExecutablePath) {
    InitDialogCaption(ExecutablePath);
    MainWindow = std::make_unique<TfMain>();
    fMain = MainWindow.get();
    TermWindow = std::make_unique<TfTerm>(fMain);  // hidden until the user shows it
    fTerm = TermWindow.get();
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
    if (fMain) {
        fMain->WaitForCommand();  // no exchange once the terminal is gone
        fMain->AttachTerminal(nullptr);
    }
    fTerm = nullptr;
    TermWindow.reset();
    fMain = nullptr;
    MainWindow.reset();
}

}  // namespace kv
