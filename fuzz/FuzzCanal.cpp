// TCanal::Exchange on a fake port and clock against the rules that hold whatever the line brings:
// what waits is read and thrown away before every request, which is written whole into a cleared
// input; reads of at most one chunk; time moves only by a wait of at most 5 ms after an empty
// read; at most three attempts to a request and at most four requests in all (the asks that
// confirm an answer in doubt); the answer, when there is one, made of bytes that came after the
// last request went out; port failures as code 5, a short write as code 4, answers that never
// agreed as Undetermined with no answer; a line error in the last attempt a failure (code 5, no
// answer); bounded in time. The request is a read, a write or any bytes, so that the rules for
// the answers of each are met.
#include <algorithm>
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

// Input: time-out, echo, write limit, failing call, the request (a read, a write or the bytes
// given), up to six replies of up to four chunks each, then the reads that meet a line error.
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
    if (Fail < 128) Port->FailAt = Fail;
    TBytes Request = In.Text(24);
    switch (In.Byte() % 3) {
        case 0:
            Request = TBase20::BuildFrame("N@", 1);  // a read
            break;
        case 1:
            Request = TBase20::BuildFrame("O21", 1);  // a write
            break;
        default:
            break;
    }
    if (Request.empty()) Request = "?";
    for (size_t r = In.Number(6); r > 0; --r) {
        TScriptedPort::TReply Reply;
        for (size_t c = In.Number(4); c > 0; --c) {
            const uint32_t At = In.Number(600);
            TBytes Bytes = In.Text(40);
            // Bit 0 of a byte after the chunk: the chunk ends as a valid frame around its bytes;
            // bit 1: the chunk is an ACK.
            const uint8_t Form = In.Byte();
            if (Form & 1) Bytes = TBase20::BuildFrame(Bytes, 0);
            if (Form & 2) Bytes = "\x06";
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
    Require(OneOf(Rc, {kvr::Ok, kvr::PortWriteError, kvr::Exception, kvr::Undetermined}));
    Require(Canal.ExchangeCount() == 1);

    // Every write is a beginning of the request into an input just cleared; time moves only by
    // the waits after empty reads.
    size_t Writes = 0, LastWrite = Ev.size();
    bool ShortWrite = false;
    TBytes Before;  // what was read before the first write
    for (size_t i = 0; i < Ev.size(); ++i) {
        if (i > 0) {
            const bool AfterEmptyRead =
                Ev[i - 1].Op == TScriptedPort::opRead && Ev[i - 1].Bytes.empty();
            Require(AfterEmptyRead ? Ev[i].Tick - Ev[i - 1].Tick <= 5u
                                   : Ev[i].Tick == Ev[i - 1].Tick);
        }
        if (Ev[i].Op == TScriptedPort::opRead) Require(Ev[i].Bytes.size() <= 100);
        if (Ev[i].Op != TScriptedPort::opWrite) continue;
        Require(i > 0 && Ev[i - 1].Op == TScriptedPort::opClear);
        Require(Request.compare(0, Ev[i].Bytes.size(), Ev[i].Bytes) == 0);
        ++Writes;
        LastWrite = i;
        if (Ev[i].Bytes.size() != Request.size()) {
            ShortWrite = true;
            Require(Rc == kvr::PortWriteError && i + 1 == Ev.size());
        }
    }
    // Three attempts to each of at most four requests.
    Require(Writes <= 12);
    Require((Rc == kvr::PortWriteError) == ShortWrite);
    if (Port->Failed) Require(Rc == kvr::Exception);
    if (Rc == kvr::Undetermined) {
        Require(Answer.empty() && !Canal.LastPortError().empty() && Writes >= 3);
        Require(Canal.Events().Unconfirmed == 1);
    }
    if (Rc == kvr::Exception && !Port->Failed) Require(Answer.empty() && Writes >= 3);
    // The answer came after the last request went out: never a byte from before it.
    if (Rc == kvr::Ok && !Answer.empty()) {
        Require(LastWrite < Ev.size());
        TBytes After;
        for (size_t i = LastWrite + 1; i < Ev.size(); ++i)
            if (Ev[i].Op == TScriptedPort::opRead) After += Ev[i].Bytes;
        Require(After.find(Answer) != TBytes::npos);
    }
    // Bounded in time: each attempt ends within its time-out and one wait, each quiet line
    // (before an attempt, after a reply) within its limit.
    const auto GuardLimit = static_cast<uint32_t>(Canal.GuardLimit() + 5);
    const auto Timeout = static_cast<uint32_t>(std::max<int32_t>(Canal.Timeout(), 0));
    Require(static_cast<uint32_t>(End - Start) <= Writes * (Timeout + 5u + 2 * GuardLimit));
    return 0;
}
