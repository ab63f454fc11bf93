// The stop signals on POSIX: sigaction with a handler that only sets the cancel flag.
#include <signal.h>

#include <array>
#include <atomic>

#include "cli/uStopSignals.h"

namespace kv {

namespace {

// The flag the handler sets, and that flag's pointer, must be safe to touch from a handler.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

std::atomic<std::atomic<bool>*> Target{nullptr};
std::array<struct sigaction, kSignals.size()> Former{};

extern "C" void OnStop(int /*Signal*/) {
    if (std::atomic<bool>* Cancel = Target.load()) Cancel->store(true);
}

}  // namespace

TStopSignals::TStopSignals(std::atomic<bool>& Cancel) {
    Target.store(&Cancel);
    struct sigaction Action {};
    Action.sa_handler = OnStop;
    sigemptyset(&Action.sa_mask);
    // The default action comes back as the handler is entered; calls it breaks are restarted.
    Action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &Action, &Former[i]);
}

TStopSignals::~TStopSignals() {
    End();
}

int TStopSignals::End() {
    if (Ended) return Status;
    Ended = true;
    // A signal that came has had its action reset to the default by SA_RESETHAND: that tells
    // which one it was without the handler doing more than set the flag.
    for (size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction Now {};
        sigaction(kSignals[i], &Former[i], &Now);
        if (Status == 0 && Now.sa_handler != OnStop) Status = 128 + kSignals[i];
    }
    Target.store(nullptr);
    return Status;
}

}  // namespace kv
