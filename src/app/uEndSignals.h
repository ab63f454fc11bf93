// The system's request to end the program: SIGTERM (a logout or shutdown, `kill`) and SIGHUP (the
// terminal it was started from has gone). Taken in the event loop, not in the signal handler.
#pragma once

#include <QObject>
#include <functional>

namespace kv {

class TEndSignals : public QObject {
public:
    // OnEnd runs in the event loop of the thread that made the object, once per signal received.
    // Only one object may exist at a time; while it does, the two signals no longer end the
    // program at once. Does nothing where the system has no such signals (Windows, whose logoff
    // closes the windows through Qt).
    explicit TEndSignals(std::function<void()> OnEnd, QObject* Parent = nullptr);
    ~TEndSignals() override;  // the signals' earlier handling comes back
    TEndSignals(const TEndSignals&) = delete;
    TEndSignals& operator=(const TEndSignals&) = delete;

    bool Installed() const { return Active; }

private:
    std::function<void()> OnEnd;
    bool Active = false;
};

}  // namespace kv
