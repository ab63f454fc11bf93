// The stop events on Windows: a console control handler that sets the cancel flag.
#include <windows.h>

#include <atomic>

#include "cli/uStopSignals.h"

namespace kv {

namespace {

constexpr int kStatusInterrupt = 130;  // Ctrl+C, Ctrl+Break: as SIGINT
constexpr int kStatusTerminate = 143;  // the console closed, the user logs off: as SIGTERM

std::atomic<std::atomic<bool>*> Target{nullptr};
std::atomic<int> Caught{0};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD Event) {
    std::atomic<bool>* Cancel = Target.load();
    if (Cancel == nullptr) return FALSE;
    const int Status =
        Event == CTRL_C_EVENT || Event == CTRL_BREAK_EVENT ? kStatusInterrupt : kStatusTerminate;
    int None = 0;
    if (!Caught.compare_exchange_strong(None, Status)) return FALSE;  // a second: the default
    Cancel->store(true);
    if (Status == kStatusTerminate) {
        // The system ends the process as soon as this returns: the handler holds it until the
        // command has reported and the program exits (the system allows a few seconds).
        for (;;) Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

TStopSignals::TStopSignals(std::atomic<bool>& Cancel) {
    Caught.store(0);
    Target.store(&Cancel);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

TStopSignals::~TStopSignals() {
    End();
}

int TStopSignals::End() {
    if (Ended) return Status;
    Ended = true;
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    Target.store(nullptr);
    Status = Caught.load();
    return Status;
}

}  // namespace kv
