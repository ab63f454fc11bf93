// A scripted serial port for tests, timed by a TFakeClock.
//
//   TFakeClock Clock;
//   TScriptedPort Port(Clock);
//   Port.AddReply({{0, "\x06"}});                    // the 1st write is answered by ACK at once
//   Port.AddReply({{0, Echo5}, {5, Echo7}, {10, R}}); // the 2nd: chunks 0, 5 and 10 ms after it
//   Port.FailOn(TScriptedPort::opRead, 3, EIO);      // the 3rd read raises EComPort(EIO)
//   Port.WriteLimit = 2;                             // every write takes 2 bytes only
//   Port.WriteMs = 30;                               // and advances the clock by 30 ms
//   Canal.ComPort().SetFactory(Port.Factory());       // TComPort's backend forwards to Port
//
// Each write takes the next reply from the queue (none left: the device stays silent). A chunk
// becomes readable At ms after the end of that write on the clock, also when later writes have
// come meanwhile (a late reply); a read hands out every readable byte up to its count, clearing
// the input drops only what is readable, and a wait for bytes sleeps on the clock until the next
// chunk is due or its time is up. Writes, reads, waits and the settings passed to Open are
// recorded.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "channel/uClock.h"
#include "channel/uLog.h"
#include "channel/uSerialPort.h"

using namespace kv;  // the program's names

// The lines a TLog writes, kept in memory (the terminal's memo in tests).
class TRecordedLines : public TLogLines {
public:
    void Add(const std::string& Line) override {
        if (++Adds == FailOnAdd) throw std::runtime_error("scripted line list failure");
        Lines.push_back(Line);
    }
    std::vector<std::string> Lines;
    int FailOnAdd = 0;  // the FailOnAdd-th Add (1-based) raises; 0 = never
    int Adds = 0;
};

class TScriptedPort : public TSerialPort {
public:
    enum TOp { opOpen, opClose, opClear, opWrite, opRead, opWait };

    struct TChunk {
        uint32_t At;  // ms after the end of the write
        TBytes Bytes;
    };
    using TReply = std::vector<TChunk>;

    // One read as the channel saw it.
    struct TRead {
        uint32_t Tick;  // clock at the read
        TBytes Bytes;   // what it returned
    };

    explicit TScriptedPort(TFakeClock& Clock) : Clock(Clock) {}

    void AddReply(TReply Reply) { Replies.push_back(std::move(Reply)); }

    // The Call-th call (1-based) of Op raises EComPort with Code; Call 0 = every call.
    void FailOn(TOp Op, int Call = 0, int Code = EIO) { Failures.push_back({Op, Call, Code}); }
    void ClearFailures() { Failures.clear(); }

    // A factory for TComPort whose backends forward to this port (which the test keeps owning).
    TPortFactory Factory() {
        return [this](const std::string&) -> std::unique_ptr<TSerialPort> {
            return std::make_unique<TForward>(*this);
        };
    }

    // TSerialPort
    void Open(const std::string& Name, const TPortSettings& Settings) override {
        Hit(opOpen);
        OpenName = Name;
        OpenSettings = Settings;
        IsOpen = true;
    }
    void Close() override {
        ++Calls[opClose];
        IsOpen = false;
    }
    bool Connected() const override { return IsOpen; }
    void ClearBuffer(bool Input, bool Output) override {
        Hit(opClear);
        RequireOpen();
        if (Input)
            while (!Pending.empty() && Due(Pending.front())) Pending.pop_front();
        (void)Output;
    }
    int32_t WriteStr(const TBytes& Str) override {
        Hit(opWrite);
        RequireOpen();
        const size_t N = WriteLimit >= 0 && static_cast<size_t>(WriteLimit) < Str.size()
                             ? static_cast<size_t>(WriteLimit)
                             : Str.size();
        Writes.push_back(Str.substr(0, N));
        Clock.Advance(WriteMs);
        const uint32_t WriteEnd = Clock.GetTickCount();
        WriteTicks.push_back(WriteEnd);
        if (!Replies.empty()) {
            for (auto& C : Replies.front()) Pending.push_back({WriteEnd + C.At, C.Bytes});
            Replies.pop_front();
            std::stable_sort(Pending.begin(), Pending.end(), [](const TChunk& A, const TChunk& B) {
                return static_cast<int32_t>(A.At - B.At) < 0;
            });
        }
        return static_cast<int32_t>(N);
    }
    int32_t ReadStr(TBytes& Str, int32_t Count) override {
        Hit(opRead);
        RequireOpen();
        Str.clear();
        while (!Pending.empty() && Due(Pending.front()) &&
               Str.size() < static_cast<size_t>(Count)) {
            TChunk& C = Pending.front();
            const size_t Take = std::min(C.Bytes.size(), static_cast<size_t>(Count) - Str.size());
            Str += C.Bytes.substr(0, Take);
            C.Bytes.erase(0, Take);
            if (C.Bytes.empty()) Pending.pop_front();
        }
        Reads.push_back({Clock.GetTickCount(), Str});
        return static_cast<int32_t>(Str.size());
    }
    bool WaitReadable(uint32_t Ms, TClock& /*Caller's*/) override {
        Hit(opWait);
        RequireOpen();
        Waits.push_back({Clock.GetTickCount(), Ms});
        if (!Pending.empty() && Due(Pending.front())) return true;
        uint32_t Sleep = Ms;
        if (!Pending.empty())
            Sleep = std::min(Sleep, static_cast<uint32_t>(Pending.front().At - Clock.Now));
        Clock.Sleep(Sleep);
        return !Pending.empty() && Due(Pending.front());
    }

    // One wait for bytes: when it began and the most it might take.
    struct TWait {
        uint32_t Tick;
        uint32_t Ms;
    };

    int32_t WriteLimit = -1;  // bytes each write takes; -1 = all
    uint32_t WriteMs = 0;     // clock time a write takes
    std::vector<TBytes> Writes;
    std::vector<uint32_t> WriteTicks;  // clock at the end of each write
    std::vector<TRead> Reads;
    std::vector<TWait> Waits;
    int Calls[6] = {};
    std::string OpenName;
    TPortSettings OpenSettings;

private:
    struct TFailure {
        TOp Op;
        int Call;
        int Code;
    };

    // TComPort's backend: forwards every operation to the scripted port.
    class TForward : public TSerialPort {
    public:
        explicit TForward(TScriptedPort& P) : P(P) {}
        void Open(const std::string& N, const TPortSettings& S) override { P.Open(N, S); }
        void Close() override { P.Close(); }
        bool Connected() const override { return P.Connected(); }
        void ClearBuffer(bool I, bool O) override { P.ClearBuffer(I, O); }
        int32_t WriteStr(const TBytes& S) override { return P.WriteStr(S); }
        int32_t ReadStr(TBytes& S, int32_t C) override { return P.ReadStr(S, C); }
        bool WaitReadable(uint32_t Ms, TClock& C) override { return P.WaitReadable(Ms, C); }
        TLineErrors TakeLineErrors() override { return P.TakeLineErrors(); }

    private:
        TScriptedPort& P;
    };

    void Hit(TOp Op) {
        const int N = ++Calls[Op];
        for (const auto& F : Failures)
            if (F.Op == Op && (F.Call == 0 || F.Call == N))
                throw EComPort("scripted failure", F.Code);
    }
    void RequireOpen() const {
        if (!IsOpen) throw EComPort("port not open");
    }
    // Pending chunks hold the clock time they become readable in At.
    bool Due(const TChunk& C) const { return static_cast<int32_t>(Clock.Now - C.At) >= 0; }

    TFakeClock& Clock;
    std::deque<TReply> Replies;
    std::deque<TChunk> Pending;
    std::vector<TFailure> Failures;
    bool IsOpen = false;
};
