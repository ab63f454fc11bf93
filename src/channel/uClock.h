// Millisecond time for the channel: a 32-bit tick counter and a sleep.
#pragma once

#include <cstdint>

namespace kv {

class TClock {
public:
    virtual ~TClock() = default;
    virtual uint32_t GetTickCount() = 0;
    virtual void Sleep(uint32_t Ms) = 0;
};

// Real time on the steady clock.
class TRealClock : public TClock {
public:
    uint32_t GetTickCount() override;
    void Sleep(uint32_t Ms) override;
};
TClock& RealClock();

// Time that moves only when told to (tests): Sleep advances it.
class TFakeClock : public TClock {
public:
    explicit TFakeClock(uint32_t Start = 0) : Now(Start) {}
    uint32_t GetTickCount() override { return Now; }
    void Sleep(uint32_t Ms) override {
        Now += Ms;
        ++Sleeps;
    }
    void Advance(uint32_t Ms) { Now += Ms; }
    uint32_t Now;
    int Sleeps = 0;
};

}  // namespace kv
