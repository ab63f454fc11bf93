/*
 * Turns SIGTERM and SIGHUP into a callback run by the Qt event loop, through a socket pair kept in
 * file-wide state. The constructor watches the reading end before it installs the handler. On
 * Windows nothing is installed.
 */
#include "app/uEndSignals.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#endif

namespace kv {

#ifndef _WIN32
namespace {

// The handler only writes a byte to a socket the event loop watches (write is safe in a handler).
std::array<int, 2> Wake{-1, -1};
constexpr std::array<int, 2> kSignals{SIGTERM, SIGHUP};
std::array<struct sigaction, 2> Before{};

void OnSignal(int /*Signal*/) {
    // The interrupted code may be about to read errno, which write can change.
    const int Saved = errno;
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = ::write(Wake[0], &Byte, 1);
    errno = Saved;
}

}  // namespace

TEndSignals::TEndSignals(std::function<void()> End, QObject* Parent)
    : QObject(Parent), OnEnd(std::move(End)) {
    // With a pair already open, or none to be had, Active stays false and the destructor leaves
    // handlers and sockets alone.
    if (Wake[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Wake.data()) != 0)
        return;
    ::fcntl(Wake[0], F_SETFL, O_NONBLOCK);  // a burst of signals never blocks the handler
    ::fcntl(Wake[1], F_SETFL, O_NONBLOCK);
    auto* Notifier = new QSocketNotifier(Wake[1], QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, [this] {
        std::array<char, 64> Bytes{};
        ssize_t Got = 0;
        bool Any = false;
        while ((Got = ::read(Wake[1], Bytes.data(), Bytes.size())) > 0) Any = true;
        // Bytes drained together give one call: three signals before the loop wakes run OnEnd
        // once.
        if (Any && OnEnd) OnEnd();
    });
    struct sigaction Action {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &Action, &Before[i]);
    Active = true;
}

TEndSignals::~TEndSignals() {
    if (!Active) return;
    // Earlier handling returns before the sockets close, so that no later signal makes OnSignal
    // write to a closed descriptor.
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &Before[i], nullptr);
    ::close(Wake[0]);
    ::close(Wake[1]);
    Wake = {-1, -1};
}

#else

TEndSignals::TEndSignals(std::function<void()> End, QObject* Parent)
    : QObject(Parent), OnEnd(std::move(End)) {}

TEndSignals::~TEndSignals() = default;

#endif

}  // namespace kv
