/*
 * Gives the channel its time from the steady clock, which wall-clock changes cannot move;
 * RealClock hands out one shared instance, created on first use.
 */
#include "channel/uClock.h"

#include <chrono>
#include <thread>

namespace kv {

uint32_t TRealClock::GetTickCount() {
    using namespace std::chrono;
    const auto Ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
    return static_cast<uint32_t>(Ms);
}

void TRealClock::Sleep(uint32_t Ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

TClock& RealClock() {
    static TRealClock Clock;
    return Clock;
}

}  // namespace kv
