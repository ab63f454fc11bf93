// TCanal::Exchange on a fake port and clock against a model of its rules: what waits read and
// thrown away before every request, which is written whole into a cleared input, reads of at most
// one chunk, a wait of at most 5 ms after every empty read (it ends when bytes come), an attempt
// ended by the first complete frame or by its time-out, a new attempt only after a check-code
// error (three at most), the echo dropped (by count with echo suppression, else an exact copy of
// the request at the start), the answer the last attempt's bytes, port failures as code 5 and a
// short write as code 4, and after an attempt without a complete frame, reads that discard what
// comes until the line is quiet, before the next request; bounded in time. A line error the port
// met in an attempt's reads makes its reply garbled (repeated like a check-code error), and in the
// last attempt a failure (code 5, no answer); those met before the request count for nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "channel/uCanal.h"
#include "fuzz/FuzzCheck.h"
#include "protocol/uBase20.h"
#include "tests/channel/LineErrorPort.h"

using namespace kv;  // the program's names

namespace {

struct TEvent {
    TScriptedPort::TOp Op;
    uint32_t Tick;
    TBytes Bytes;
};

// The scripted port with every clear, write and read recorded in order, one call that fails, and
// reads that meet a line error.
class TRecordingPort : public TLineErrorPort {
public:
    explicit TRecordingPort(TFakeClock& Clock) : TLineErrorPort(Clock), Ticks(Clock) {
        ReadErrors = [this](const TBytes&) {
            const size_t Read = Events.size();  // this read's place among the events
            return Read < 64 && (ErrorReads >> Read & 1) != 0 ? leMarked : TLineErrors(0);
        };
    }
    void ClearBuffer(bool Input, bool Output) override {
        Run(opClear, [&] {
            TScriptedPort::ClearBuffer(Input, Output);
            return TBytes();
        });
    }
    int32_t WriteStr(const TBytes& Str) override {
        return static_cast<int32_t>(Run(opWrite, [&] {
                                        TScriptedPort::WriteStr(Str);
                                        return Writes.back();
                                    }).size());
    }
    int32_t ReadStr(TBytes& Str, int32_t Count) override {
        Str = Run(opRead, [&] {
            TBytes Got;
            TLineErrorPort::ReadStr(Got, Count);
            return Got;
        });
        return static_cast<int32_t>(Str.size());
    }

    size_t FailAt = 0;        // the FailAt-th call (1-based) of these three raises; 0 = none
    uint64_t ErrorReads = 0;  // bit N: the read that is event N meets a line error
    bool Failed = false;
    std::vector<TEvent> Events;

private:
    template <class F>
    TBytes Run(TOp Op, F&& Call) {
        if (Failed) std::abort();  // nothing after a failure
        if (Events.size() + 1 == FailAt) {
            Failed = true;
            throw EComPort("fuzz failure", 5);
        }
        TBytes Bytes = Call();
        Events.push_back({Op, Ticks.GetTickCount(), Bytes});
        return Bytes;
    }
    TFakeClock& Ticks;
};

}  // namespace

// Input: time-out, echo, write limit, failing call, the request, up to four replies of up to four
// chunks each, then the reads that meet a line error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TFuzzInput In(Data, Size);
    TFakeClock Clock(In.Number(0xFFFFFFFFu));  // any start, a wrap of the counter included
    TRecordingPort Recorder(Clock);
    TRecordingPort* const Port = &Recorder;
    TCanal Canal(Clock);
    Canal.ComPort().SetFactory(Port->Factory());
    Canal.ComPort().Port = "fake";
    Canal.ComPort().Open();
    Canal.SetTimeout(static_cast<int32_t>(In.Number(1010)) - 10);
    Canal.SetEcho(In.Byte() & 1);
    const uint8_t Limit = In.Byte();
    if (Limit < 16) Port->WriteLimit = Limit;
    const uint8_t Fail = In.Byte();
    if (Fail < 64) Port->FailAt = Fail;
    TBytes Request = In.Text(24);
    if (Request.empty()) Request = "?";
    for (size_t r = In.Number(4); r > 0; --r) {
        TScriptedPort::TReply Reply;
        for (size_t c = In.Number(4); c > 0; --c) {
            const uint32_t At = In.Number(600);
            TBytes Bytes = In.Text(40);
            // Bit 0 of a byte after the chunk: the chunk ends as a valid frame around its bytes.
            if (In.Byte() & 1) Bytes = TBase20::BuildFrame(Bytes, 0);
            Reply.push_back({At, Bytes});
        }
        Port->AddReply(Reply);
    }
    for (int b = 0; b < 8; ++b) Port->ErrorReads |= static_cast<uint64_t>(In.Byte()) << (8 * b);

    const uint32_t Start = Clock.Now;
    TBytes Answer = "stale";
    const int32_t Rc = Canal.Exchange(Request, Answer);
    const uint32_t End = Clock.Now;
    const auto& Ev = Port->Events;
    Require(OneOf(Rc, {kvr::Ok, kvr::PortWriteError, kvr::Exception}));
    const auto MetError = [&](size_t Event) {
        return Event < 64 && (Port->ErrorReads >> Event & 1) != 0;
    };

    // The events, attempt by attempt: clear, write, reads.
    size_t i = 0, Attempts = 0, Guards = 0;
    const auto GuardLimit = static_cast<uint32_t>(Canal.GuardLimit() + 5);
    const int32_t Timeout = Canal.Timeout();
    const auto ReplyEnd = static_cast<uint32_t>(Canal.ReplyEndTime());
    TBytes Last;
    int32_t LastCode = kvr::NoAnswer;
    bool LastGarbled = false;  // the last attempt met a line error
    // Before the first request: the reads of what waits, at once.
    for (; i < Ev.size() && Ev[i].Op == TScriptedPort::opRead; ++i) Require(Ev[i].Tick == Start);
    while (i < Ev.size()) {
        Require(Ev[i].Op == TScriptedPort::opClear);
        ++i;
        if (i == Ev.size()) break;  // the write failed
        Require(Ev[i].Op == TScriptedPort::opWrite &&
                Request.compare(0, Ev[i].Bytes.size(), Ev[i].Bytes) == 0);
        ++Attempts;
        const uint32_t WriteTick = Ev[i].Tick;
        if (Ev[i].Bytes.size() != Request.size()) {
            Require(Rc == kvr::PortWriteError && i + 1 == Ev.size());
            break;
        }
        ++i;
        size_t EchoLeft = Canal.Echo() ? Request.size() : 0;
        bool EchoPossible = !Canal.Echo();
        TBytes Got;
        bool Complete = false;
        int32_t Code = kvr::NoAnswer;
        uint32_t Prev = WriteTick;
        uint32_t LastBytes = WriteTick;  // when bytes last came
        bool PrevEmpty = false;
        bool Ended = false;    // the line went quiet after the reply's bytes
        bool Garbled = false;  // a read of the attempt met a line error
        for (; i < Ev.size() && Ev[i].Op == TScriptedPort::opRead; ++i) {
            // The attempt is over at a complete frame, its time-out or the end of its reply:
            // what follows is the guard.
            if (Complete || Ended ||
                static_cast<int64_t>(static_cast<uint32_t>(Ev[i].Tick - WriteTick)) >
                    std::max<int64_t>(Timeout, 0))
                break;
            Require(Ev[i].Bytes.size() <= 100);
            Garbled = Garbled || MetError(i);
            // Time moves only by the wait after an empty read, 5 ms at most.
            Require(PrevEmpty ? Ev[i].Tick - Prev <= 5u : Ev[i].Tick == Prev);
            Prev = Ev[i].Tick;
            PrevEmpty = Ev[i].Bytes.empty();
            if (Ev[i].Bytes.empty()) {
                Ended = !Got.empty() && Ev[i].Tick - LastBytes >= ReplyEnd;
                continue;
            }
            LastBytes = Ev[i].Tick;
            TBytes B = Ev[i].Bytes;
            const size_t Drop = std::min(B.size(), EchoLeft);
            B.erase(0, Drop);
            EchoLeft -= Drop;
            Got += B;
            if (EchoPossible) {
                const size_t N = std::min(Got.size(), Request.size());
                if (Got.compare(0, N, Request, 0, N) != 0) {
                    EchoPossible = false;
                } else if (N == Request.size()) {
                    Got.erase(0, N);
                    EchoPossible = false;
                }
            }
            if (Got.empty() || EchoPossible) continue;
            Complete = FrameComplete(Got, Code);
        }
        // The beginning of the request still held at the deadline is judged as it stands.
        if (EchoPossible && !Got.empty()) Complete = FrameComplete(Got, Code);
        const uint32_t AttemptEnd = i < Ev.size() ? Ev[i].Tick : End;
        if (!Complete && !Ended && !(Rc == kvr::Exception && i == Ev.size()))
            Require(static_cast<int64_t>(static_cast<uint32_t>(AttemptEnd - WriteTick)) > Timeout);
        // The quiet line before the next request (only after an attempt without a complete frame,
        // within the guard time and the longest frame's), then the reads of what still waits.
        const size_t GuardFrom = i;
        for (; i < Ev.size() && Ev[i].Op == TScriptedPort::opRead; ++i) {
            Require((!Complete || Garbled) && Ev[i].Bytes.size() <= 100);
        }
        if (i > GuardFrom) {
            ++Guards;
            const uint32_t GuardEnd = i < Ev.size() ? Ev[i].Tick : End;
            Require(GuardEnd - Ev[GuardFrom].Tick <= GuardLimit);
        }
        if (i < Ev.size()) Require((Code == kvr::CrcError || Garbled) && Attempts < 3);  // a retry
        Last = Got;
        LastCode = Code;
        LastGarbled = Garbled;
    }
    Require(Attempts <= 3);
    // A failure of the port, or a line error in the last attempt (never data).
    const bool Answered = !Port->Failed && Rc != kvr::PortWriteError && Attempts > 0;
    Require((Rc == kvr::Exception) == (Port->Failed || (Answered && LastGarbled)));
    if (Rc == kvr::Exception && !Port->Failed) Require(Answer.empty() && Attempts == 3);
    if (Rc == kvr::Ok) {
        Require(Answer == Last && !LastGarbled);
        if (LastCode == kvr::CrcError) Require(Attempts == 3);
    }
    // Bounded in time: each attempt ends within its time-out and one wait, each guard within its
    // limit.
    Require(Guards <= Attempts);
    Require(static_cast<uint32_t>(End - Start) <=
            Attempts * (std::max<int32_t>(Timeout, 0) + 5u) + Guards * GuardLimit);
    return 0;
}
