// The simulator on an opened serial port: frames gathered from the reads, replies written whole.
#include "sim/uSimLine.h"

#include <algorithm>

#include "channel/uCanal.h"
#include "sim/uSimPty.h"

namespace kv {

namespace {
constexpr int32_t kReadChunk = 512;
constexpr uint32_t kIdleWaitMs = 100;  // how often an idle line looks at the stop flag
}  // namespace

TPortSettings DeviceLineSettings() {
    // Both ends of the line alike: the channel's own settings are the one place they are written.
    const TCanal Canal;
    return Canal.ComPort().Settings;
}

TSimLineServer::TSimLineServer(TSimulator& Sim, TSerialPort& Port, TClock& Clock)
    : Sim(Sim), Port(Port), Clock(Clock) {}

bool TSimLineServer::Send(const TBytes& Bytes, std::string& Error) {
    if (Bytes.empty()) return true;
    const int32_t Written = Port.WriteStr(Bytes);
    Sent += Written;
    if (Written != static_cast<int32_t>(Bytes.size())) {
        Error = "the port took " + std::to_string(Written) + " of " + std::to_string(Bytes.size()) +
                " bytes within the write time-out";
        return false;
    }
    return true;
}

bool TSimLineServer::Step(uint32_t WaitMs, std::string& Error) {
    try {
        // A quiet line after bytes that made no frame: they were noise or a request cut short.
        if (!In.empty() && Clock.GetTickCount() - LastIn >= FrameGapMs) In.clear();
        const uint32_t Wait = In.empty() ? WaitMs : std::min(WaitMs, FrameGapMs);
        if (!Port.WaitReadable(Wait, Clock)) return true;
        TBytes Got;
        TBytes Replies;
        while (Port.ReadStr(Got, kReadChunk) > 0) {
            Received += static_cast<int64_t>(Got.size());
            if (Sim.Echo()) Replies += Got;
            In += Got;
        }
        LastIn = Clock.GetTickCount();
        Replies += AnswerFrames(Sim, In);
        return Send(Replies, Error);
    } catch (const EComPort& E) {
        Error = WithPortErrorCause(E.what(), E.Code, TPortStage::stExchange, E.Group);
        return false;
    }
}

bool TSimLineServer::Run(const std::atomic<bool>& Stop, std::string& Error) {
    while (!Stop.load())
        if (!Step(kIdleWaitMs, Error)) return false;
    return true;
}

}  // namespace kv
