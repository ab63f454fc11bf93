// The system's requests to stop (Ctrl+C, the terminal closed, the process told to end) turned into
// a cancel of the running device command, which then reports what it had done.
#pragma once

#include <atomic>

namespace kv {

// While it lives, SIGINT, SIGTERM and SIGHUP (on Windows the console's Ctrl+C, Ctrl+Break and its
// closing) set Cancel instead of ending the program. Only the first one is caught: the default
// action is back once it has come, so a second one ends the program at once. Outside the
// object's life the default actions hold. One object at a time.
class TStopSignals {
public:
    explicit TStopSignals(std::atomic<bool>& Cancel);
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // Gives the signals their former actions back. The exit status that the stop which came asks
    // for (128 + the signal's number: 130 SIGINT, 143 SIGTERM, 129 SIGHUP; on Windows 130 for
    // Ctrl+C and Ctrl+Break, 143 for the console closed), 0 when none came.
    int End();

private:
    bool Ended = false;
    int Status = 0;
};

}  // namespace kv
