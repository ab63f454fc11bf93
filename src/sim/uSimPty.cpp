// The simulator served on a pseudo-terminal: frame assembly, requests and replies paced at the
// line's rate, client hang-ups.
#include "sim/uSimPty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/uErrorText.h"
#include "protocol/uProtocolConst.h"

namespace kv {

namespace {

constexpr size_t kMaxRequest = 4096;  // bytes gathered without a frame end are garbage
constexpr int kIdleMs = 100;          // how often an idle loop looks at the stop flag
constexpr int kHangupWaitMs = 20;     // pause while no client holds the terminal open

std::string SysError(const std::string& What) {
    return What + ": " + ErrnoTextRu(errno);
}

void MakeRaw(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

}  // namespace

TSimPtyServer::TSimPtyServer(TSimulator& Sim, int32_t BaudRate)
    : Sim(Sim), Line(TLineTiming::DeviceAt(BaudRate)) {}

TSimPtyServer::~TSimPtyServer() {
    Close();
}

bool TSimPtyServer::Open(std::string& Error) {
    Close();
    Received = 0;
    Sent = 0;
    Master = posix_openpt(O_RDWR | O_NOCTTY);
    if (Master < 0) {
        Error = SysError("posix_openpt");
        return false;
    }
    const char* name = nullptr;
    if (grantpt(Master) != 0 || unlockpt(Master) != 0 || (name = ptsname(Master)) == nullptr) {
        Error = SysError("настройка псевдотерминала");
        Close();
        return false;
    }
    Slave = name;
    KeepSlave = ::open(Slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (KeepSlave < 0 || tcgetattr(KeepSlave, &t) != 0) {
        Error = SysError("открытие " + Slave);
        Close();
        return false;
    }
    MakeRaw(t);
    if (tcsetattr(KeepSlave, TCSANOW, &t) != 0) {
        Error = SysError("режим без обработки на " + Slave);
        Close();
        return false;
    }
    const int flags = fcntl(Master, F_GETFL);
    if (flags < 0 || fcntl(Master, F_SETFL, flags | O_NONBLOCK) != 0) {
        Error = SysError("неблокирующий режим псевдотерминала");
        Close();
        return false;
    }
    return true;
}

void TSimPtyServer::Close() {
    if (KeepSlave >= 0) ::close(KeepSlave);
    if (Master >= 0) ::close(Master);
    KeepSlave = Master = -1;
    Forget();
}

TSimPtyServer::TTime TSimPtyServer::CharTimes(TTime From, int64_t Count) const {
    if (Count <= 0) return From;
    // Rounded up, so that Flush counts the character as passed once the time has come.
    return From + std::chrono::nanoseconds(Line.CharsNs(Count));
}

void TSimPtyServer::Queue(const TBytes& Bytes, TTime Start) {
    if (Bytes.empty()) return;
    if (Out.empty()) {
        // The line is idle: a new stream starts when its first character may.
        OutStart = Start;
        OutDone = 0;
    }
    Out += Bytes;
}

TBytes AnswerFrames(TSimulator& Sim, TBytes& In) {
    TBytes replies;
    for (;;) {
        const size_t start = In.find(static_cast<char>(kvp::FrameStart));
        if (start == TBytes::npos) {
            In.clear();
            return replies;
        }
        In.erase(0, start);
        const size_t end = In.find(kvp::EndMarker, 1);
        if (end == TBytes::npos || end + 2 >= In.size()) {
            if (In.size() > kMaxRequest) In.clear();
            return replies;
        }
        const TBytes frame = In.substr(0, end + 3);
        In.erase(0, end + 3);
        const TBytes reply = Sim.Answer(frame);
        const size_t again = frame.find(static_cast<char>(kvp::FrameStart), 1);
        if (reply.empty() && again != TBytes::npos) {
            In.insert(0, frame, again);  // a cut-off frame ran into the next one: try that
            continue;
        }
        replies += reply;
    }
}

void TSimPtyServer::Assemble(TTime Now) {
    const size_t before = In.size();
    const TBytes replies = AnswerFrames(Sim, In);
    if (replies.empty() || before == In.size()) return;
    // A reply starts once the last byte of its request has arrived at the line's pace: of the
    // bytes arriving since InStart, all but those still left in In have been taken.
    const int64_t taken = std::max<int64_t>(0, InCount - static_cast<int64_t>(In.size()));
    Queue(replies, std::max(Now, CharTimes(InStart, taken)));
}

bool TSimPtyServer::Flush(TTime Now, std::string& Error) {
    if (Out.empty() || Blocked) return true;
    size_t due = Out.size();
    if (Line.Paced()) {
        const int64_t ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Now - OutStart).count();
        const int64_t total = Line.CharsInNs(ns);
        const int64_t n = total - OutDone;
        due = n <= 0 ? 0 : std::min(Out.size(), static_cast<size_t>(n));
    }
    if (due == 0) return true;
    const ssize_t w = ::write(Master, Out.data(), due);
    if (w < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            Blocked = true;
            return true;
        }
        if (errno == EIO || errno == EINTR) return true;  // no client now; try again later
        Error = SysError("запись в " + Slave);
        return false;
    }
    Out.erase(0, static_cast<size_t>(w));
    OutDone += w;
    Sent += w;
    if (static_cast<size_t>(w) < due) Blocked = true;
    return true;
}

void TSimPtyServer::ReleaseStaleExclusive() {
#ifdef TIOCGEXCL
    if (KeepSlave < 0) return;
    int exclusive = 0;
    if (::ioctl(KeepSlave, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) return;
    // A client sets the flag only while it holds the lock; a free lock means it is gone.
    if (::flock(KeepSlave, LOCK_EX | LOCK_NB) != 0) return;
    ::ioctl(KeepSlave, TIOCNXCL);
    ::flock(KeepSlave, LOCK_UN);
#endif
}

std::chrono::nanoseconds TSimPtyServer::NextTimeout(TTime Now) const {
    using namespace std::chrono;
    nanoseconds wait = milliseconds(kIdleMs);
    auto until = [&](TTime T) {
        return std::max(nanoseconds(0), duration_cast<nanoseconds>(T - Now));
    };
    if (!Out.empty()) {
        if (Blocked) {
            wait = std::min<nanoseconds>(wait, milliseconds(10));
        } else if (!Line.Paced()) {
            wait = nanoseconds(0);
        } else {
            wait = std::min(wait, until(CharTimes(OutStart, OutDone + 1)));
        }
    }
    if (!In.empty()) wait = std::min(wait, until(LastIn + FrameGap));
    return wait;
}

namespace {

// Waits for the terminal's events or Wait. Where the system has ppoll the wait is kept to the
// microsecond, so that a paced byte goes out on its character time; elsewhere it is rounded up
// to a whole millisecond.
int PollFor(pollfd& P, std::chrono::nanoseconds Wait) {
#if defined(__linux__)
    const timespec t{static_cast<time_t>(Wait.count() / 1000000000LL),
                     static_cast<long>(Wait.count() % 1000000000LL)};
    return ::ppoll(&P, 1, &t, nullptr);
#else
    return ::poll(&P, 1, static_cast<int>((Wait.count() + 999999) / 1000000));
#endif
}

}  // namespace

void TSimPtyServer::Take(const TBytes& Got, TTime Now) {
    // A new request means the client gave up on the reply still being sent.
    if (In.empty()) Out.clear();
    // Bytes written while earlier ones are still on their way follow them on the line.
    if (InCount == 0 || Now >= CharTimes(InStart, InCount)) {
        InStart = Now;
        InCount = 0;
    }
    InCount += static_cast<int64_t>(Got.size());
    Received += static_cast<int64_t>(Got.size());
    In += Got;
    LastIn = Now;
    if (Sim.Echo()) Queue(Got, Now);
}

TSimPtyServer::TReadEnd TSimPtyServer::ReadAll(TTime Now, std::string& Error) {
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(Master, buf, sizeof buf);
        if (n > 0) {
            Take(TBytes(buf, static_cast<size_t>(n)), Now);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return TReadEnd::reDrained;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno == EIO) return TReadEnd::reHungUp;
        Error = SysError("чтение из " + Slave);
        return TReadEnd::reFailed;
    }
}

void TSimPtyServer::Forget() {
    In.clear();
    InCount = 0;
    Out.clear();
    Blocked = false;
}

bool TSimPtyServer::Serve(short Events, std::string& Error) {
    const TTime now = std::chrono::steady_clock::now();
    TReadEnd end = TReadEnd::reDrained;
    if (Events & POLLIN)
        end = ReadAll(now, Error);
    else if (Events & (POLLHUP | POLLERR))
        end = TReadEnd::reHungUp;
    if (end == TReadEnd::reFailed) return false;
    if (end == TReadEnd::reHungUp) {
        // No client holds the terminal: forget the half-done exchange and wait for one.
        Forget();
        ::poll(nullptr, 0, kHangupWaitMs);
        return true;
    }
    if (Events & POLLOUT) Blocked = false;
    Assemble(now);
    if (!In.empty() && now - LastIn >= FrameGap) In.clear();
    return Flush(now, Error);
}

bool TSimPtyServer::Run(const std::atomic<bool>& Stop, std::string& Error) {
    if (Master < 0) {
        Error = "псевдотерминал не открыт";
        return false;
    }
    while (!Stop.load()) {
        pollfd p{Master, static_cast<short>(POLLIN | (Blocked ? POLLOUT : 0)), 0};
        const int r = PollFor(p, NextTimeout(std::chrono::steady_clock::now()));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            Error = SysError("poll");
            return false;
        }
        if (r == 0 && In.empty() && Out.empty()) ReleaseStaleExclusive();
        if (!Serve(p.revents, Error)) return false;
    }
    return true;
}

}  // namespace kv
