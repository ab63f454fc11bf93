// The simulator on a serial line that the test shapes, timed by a TFakeClock: each request may go
// unheard (the device neither acts on it nor answers), may come back as the adapter's echo, and
// each reply may be changed, delayed or followed by more bytes. What is put on the line arrives
// one character time (11 bits at the port's baud rate) a byte, after what is still on it, and
// stays there until it is read or cleared.
//
//   TLinePort Line(Sim, Clock);
//   Line.Deaf = [](int N) { return N == 3; };           // the 3rd request is not heard
//   Line.Shape = [](int N, TBytes& Reply, uint32_t& Delay) { if (N == 2) Reply += Reply; };
//                                                       // (also of an unheard request: "")
//   Line.Split = [](int N, const TBytes& Request, std::vector<TLinePort::TPiece>& Pieces) {
//       Pieces = {{Pieces[0].Bytes.substr(0, 3), Pieces[0].Pause},
//                 {Pieces[0].Bytes.substr(3), 100}};  // a pause of 100 ms after 3 bytes
//   };
//   Line.EchoRequests = true;                           // the adapter hears itself
//   Canal.ComPort().SetFactory(Line.Factory());
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channel/uClock.h"
#include "channel/uLineTiming.h"
#include "channel/uSerialPort.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimulator.h"

class TLinePort : public kv::TSerialPort {
public:
    TLinePort(kv::TSimulator& Sim, kv::TFakeClock& Clock) : Sim(Sim), Clock(Clock) {}

    // Requests are numbered from 1 over the port's whole life.
    std::function<bool(int N)> Deaf;
    std::function<void(int N, kv::TBytes& Reply, uint32_t& Delay)> Shape;
    // What goes on the line after request N, in pieces: each piece starts Pause ms after the one
    // before has ended (the first: after the request, as Shape's Delay). Called after Shape with
    // its reply and delay as the one piece; the pieces may be changed, added or removed.
    struct TPiece {
        kv::TBytes Bytes;
        uint32_t Pause = 0;
    };
    std::function<void(int N, const kv::TBytes& Request, std::vector<TPiece>& Pieces)> Split;
    bool EchoRequests = false;
    int Requests = 0;

    // A factory for TComPort whose backends forward to this port (which the caller keeps).
    kv::TPortFactory Factory() {
        return [this](const std::string&) -> std::unique_ptr<kv::TSerialPort> {
            return std::make_unique<TForward>(*this);
        };
    }

    void Open(const std::string&, const kv::TPortSettings& Settings) override {
        Timing = kv::TLineTiming::DeviceAt(Settings.BaudRate > 0 ? Settings.BaudRate
                                                                 : kv::kDeviceLine.BaudRate);
        IsOpen = true;
    }
    void Close() override {
        IsOpen = false;
        Line.clear();
    }
    bool Connected() const override { return IsOpen; }
    void ClearBuffer(bool Input, bool) override {
        RequireOpen();
        if (!Input) return;
        while (!Line.empty() && Arrived(Line.front().second)) Line.pop_front();
    }
    int32_t WriteStr(const kv::TBytes& Str) override {
        RequireOpen();
        const int N = ++Requests;
        if (EchoRequests) Put(Str, 0);
        kv::TBytes Reply = Deaf && Deaf(N) ? kv::TBytes() : Sim.Answer(Str);
        uint32_t Delay = 0;
        if (Shape) Shape(N, Reply, Delay);
        if (!Split) {
            Put(Reply, Delay);
            return static_cast<int32_t>(Str.size());
        }
        std::vector<TPiece> Pieces{{Reply, Delay}};
        Split(N, Str, Pieces);
        for (size_t k = 0; k < Pieces.size(); ++k) {
            // A later piece's pause runs from the end of what is on the line by then.
            uint32_t Delay = Pieces[k].Pause;
            if (k > 0 && !Line.empty() && !Arrived(Line.back().second))
                Delay += Line.back().second - Clock.Now;
            Put(Pieces[k].Bytes, Delay);
        }
        return static_cast<int32_t>(Str.size());
    }
    int32_t ReadStr(kv::TBytes& Str, int32_t Count) override {
        RequireOpen();
        Str.clear();
        while (Count-- > 0 && !Line.empty() && Arrived(Line.front().second)) {
            Str += Line.front().first;
            Line.pop_front();
        }
        return static_cast<int32_t>(Str.size());
    }
    bool WaitReadable(uint32_t Ms, kv::TClock&) override {
        RequireOpen();
        if (!Line.empty() && Arrived(Line.front().second)) return true;
        uint32_t Sleep = Ms;
        if (!Line.empty()) Sleep = std::min(Sleep, Line.front().second - Clock.Now);
        Clock.Sleep(Sleep);
        return !Line.empty() && Arrived(Line.front().second);
    }

private:
    // TComPort's backend: forwards every operation to the line port.
    class TForward : public kv::TSerialPort {
    public:
        explicit TForward(TLinePort& P) : P(P) {}
        void Open(const std::string& N, const kv::TPortSettings& S) override { P.Open(N, S); }
        void Close() override { P.Close(); }
        bool Connected() const override { return P.Connected(); }
        void ClearBuffer(bool I, bool O) override { P.ClearBuffer(I, O); }
        int32_t WriteStr(const kv::TBytes& S) override { return P.WriteStr(S); }
        int32_t ReadStr(kv::TBytes& S, int32_t C) override { return P.ReadStr(S, C); }
        bool WaitReadable(uint32_t Ms, kv::TClock& C) override { return P.WaitReadable(Ms, C); }

    private:
        TLinePort& P;
    };

    // Bytes on the line from Delay ms on, after what is still arriving.
    void Put(const kv::TBytes& Bytes, uint32_t Delay) {
        uint32_t Start = Clock.Now + Delay;
        if (!Line.empty() && static_cast<int32_t>(Line.back().second - Start) > 0)
            Start = Line.back().second;
        for (size_t k = 0; k < Bytes.size(); ++k) {
            const auto At = static_cast<uint32_t>(Timing.CharsMs(int64_t(k) + 1));
            Line.emplace_back(Bytes[k], Start + At);
        }
    }
    bool Arrived(uint32_t At) const { return static_cast<int32_t>(Clock.Now - At) >= 0; }
    void RequireOpen() const {
        if (!IsOpen) throw kv::EComPort("port not open");
    }

    kv::TSimulator& Sim;
    kv::TFakeClock& Clock;
    kv::TLineTiming Timing;  // the device's line at the baud rate the port was opened with
    bool IsOpen = false;
    std::deque<std::pair<char, uint32_t>> Line;  // byte, tick of its arrival
};
