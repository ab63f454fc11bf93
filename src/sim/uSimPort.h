// The simulator's in-process port: a TSerialPort whose far end is a TSimulator.
#pragma once

#include <memory>
#include <string>

#include "channel/uClock.h"
#include "channel/uSerialPort.h"
#include "sim/uSimulator.h"

namespace kv {

class TSimPort : public TSerialPort {
public:
    // Timed: the line carries 11 bits a character at the port's baud rate, counted on Clock
    // from the end of the write. The request takes its character times to reach the device
    // (with the echo on, its echo comes back meanwhile), then each reply byte arrives one
    // character time after the one before.
    TSimPort(TSimulator& Sim, TClock& Clock, bool Timed);
    ~TSimPort() override;
    void Open(const std::string& Name, const TPortSettings& Settings) override;
    void Close() override;
    bool Connected() const override;
    void ClearBuffer(bool Input, bool Output) override;
    int32_t WriteStr(const TBytes& Str) override;
    int32_t ReadStr(TBytes& Str, int32_t Count) override;
    // Sleeps on the port's clock until the next reply byte has arrived or Ms have passed.
    bool WaitReadable(uint32_t Ms, TClock& Caller) override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

// A factory that makes a TSimPort for the simulator's name and leaves every other name to System.
TPortFactory WithSimulator(TPortFactory System, TSimulator& Sim, TClock& Clock, bool Timed);

}  // namespace kv
