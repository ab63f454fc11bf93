// A fake clock that asks for a cancel once it has reached a tick: the user's "Отмена" at that
// moment of a wait.
#pragma once

#include <atomic>
#include <cstdint>

#include "channel/uClock.h"

class TCancelAt : public kv::TFakeClock {
public:
    using kv::TFakeClock::TFakeClock;
    void Sleep(uint32_t Ms) override {
        kv::TFakeClock::Sleep(Ms);
        if (Flag != nullptr && static_cast<int32_t>(Now - At) >= 0) *Flag = true;
    }
    std::atomic<bool>* Flag = nullptr;  // not owned; nullptr: no cancel
    uint32_t At = 0;
};
