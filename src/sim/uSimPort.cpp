// The simulator's in-process port: requests go to TSimulator::Answer, echo and reply come back
// paced at the line's character time, the reply once the request has arrived.
#include "sim/uSimPort.h"

#include <algorithm>
#include <deque>

#include "channel/uLineTiming.h"
#include "common/uCommonUtils.h"

namespace kv {

namespace {

// Bytes written by one WriteStr and still to be read: byte k arrives at Start + (Lead + k + 1)
// character times.
struct TBatch {
    TBytes Data;
    uint32_t Start = 0;
    size_t Read = 0;
    size_t Lead = 0;  // characters on the line before Data's first: the request arriving
};

}  // namespace

struct TSimPort::TImpl {
    TSimulator& Sim;
    TClock& Clock;
    bool Timed;
    bool Open = false;
    TLineTiming Line;
    std::deque<TBatch> Pending;

    TImpl(TSimulator& S, TClock& C, bool T) : Sim(S), Clock(C), Timed(T) {}

    void RequireOpen(const char* What) const {
        if (!Open) throw EComPort(std::string("COM порт не открыт (") + What + ")");
    }

    // Bytes of B that have arrived by Now.
    size_t Arrived(const TBatch& B, uint32_t Now) const {
        if (!Timed || !Line.Paced()) return B.Data.size();
        const auto elapsed = static_cast<int32_t>(Now - B.Start);
        if (elapsed <= 0) return 0;
        const int64_t n = Line.CharsInMs(elapsed) - static_cast<int64_t>(B.Lead);
        if (n <= 0) return 0;
        return n >= static_cast<int64_t>(B.Data.size()) ? B.Data.size() : static_cast<size_t>(n);
    }

    // Milliseconds from Now until byte Index of B has arrived: the first whole millisecond at
    // which Arrived counts it.
    uint32_t UntilArrival(const TBatch& B, size_t Index, uint32_t Now) const {
        const int64_t Due = Line.CharsMs(static_cast<int64_t>(B.Lead + Index + 1));
        const int64_t Left = Due - static_cast<int32_t>(Now - B.Start);
        return Left <= 0 ? 0 : static_cast<uint32_t>(Left);
    }
};

TSimPort::TSimPort(TSimulator& Sim, TClock& Clock, bool Timed)
    : Impl(std::make_unique<TImpl>(Sim, Clock, Timed)) {}

TSimPort::~TSimPort() = default;

void TSimPort::Open(const std::string& /*Name*/, const TPortSettings& Settings) {
    Impl->Line = TLineTiming::DeviceAt(Settings.BaudRate);
    Impl->Pending.clear();
    Impl->Open = true;
}

void TSimPort::Close() {
    Impl->Open = false;
    Impl->Pending.clear();
}

bool TSimPort::Connected() const {
    return Impl->Open;
}

void TSimPort::ClearBuffer(bool Input, bool /*Output*/) {
    Impl->RequireOpen("clear");
    // Writes go out at once, so only the receive side holds anything.
    if (Input) Impl->Pending.clear();
}

int32_t TSimPort::WriteStr(const TBytes& Str) {
    Impl->RequireOpen("write");
    const bool echo = Impl->Sim.Echo();
    const TBytes reply = Impl->Sim.Answer(Str);
    TBytes out = echo ? Str + reply : reply;
    if (out.empty()) return static_cast<int32_t>(Str.size());
    const uint32_t now = Impl->Clock.GetTickCount();
    auto& pending = Impl->Pending;
    if (!pending.empty() && Impl->Arrived(pending.back(), now) < pending.back().Data.size()) {
        pending.back().Data += out;  // the line is still busy: these bytes follow on
    } else {
        // The reply starts once the request has arrived; an echo is that request coming back.
        pending.push_back(TBatch{std::move(out), now, 0, echo ? 0 : Str.size()});
    }
    return static_cast<int32_t>(Str.size());
}

int32_t TSimPort::ReadStr(TBytes& Str, int32_t Count) {
    Impl->RequireOpen("read");
    Str.clear();
    const uint32_t now = Impl->Clock.GetTickCount();
    while (Count > 0 && !Impl->Pending.empty()) {
        TBatch& b = Impl->Pending.front();
        const size_t arrived = Impl->Arrived(b, now);
        const size_t n = std::min(arrived - b.Read, static_cast<size_t>(Count));
        Str.append(b.Data, b.Read, n);
        b.Read += n;
        Count -= static_cast<int32_t>(n);
        if (b.Read < b.Data.size()) break;  // the rest has not arrived yet
        Impl->Pending.pop_front();
    }
    return static_cast<int32_t>(Str.size());
}

bool TSimPort::WaitReadable(uint32_t Ms, TClock& /*Caller*/) {
    Impl->RequireOpen("wait");
    auto& pending = Impl->Pending;
    uint32_t sleep = Ms;
    if (!pending.empty()) {
        const TBatch& b = pending.front();
        const uint32_t now = Impl->Clock.GetTickCount();
        if (Impl->Arrived(b, now) > b.Read) return true;
        sleep = std::min(sleep, Impl->UntilArrival(b, b.Read, now));
    }
    Impl->Clock.Sleep(sleep);
    if (pending.empty()) return false;
    return Impl->Arrived(pending.front(), Impl->Clock.GetTickCount()) > pending.front().Read;
}

TPortFactory WithSimulator(TPortFactory System, TSimulator& Sim, TClock& Clock, bool Timed) {
    return [System = std::move(System), &Sim, &Clock,
            Timed](const std::string& Port) -> std::unique_ptr<TSerialPort> {
        if (IsSimPortName(Port)) return std::make_unique<TSimPort>(Sim, Clock, Timed);
        if (!System) throw EComPort(PortOpenErrorText(2), 2);
        return System(Port);
    };
}

}  // namespace kv
