// The built-in device simulator: a protocol 2.0 device with two hoses that answers request frames.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "common/uCommonUtils.h"
#include "protocol/uCodec20.h"

namespace kv {

// Faults the simulator can be told to inject into its replies.
enum class TSimFault : uint8_t {
    sfNone,       // answer as a device would
    sfSilence,    // answer nothing (the request is lost: nothing is changed)
    sfGarbled,    // a reply with a wrong check code (the request is carried out)
    sfTruncated,  // a reply cut short before its end marker
    sfNak,        // a lone NAK to every request (nothing is changed)
};
const char* SimFaultName(TSimFault Fault);  // "none", "silence", "garbled", ...
bool ParseSimFault(const std::string& Name, TSimFault& Fault);

struct TSimHose {
    uint8_t Addr = 1;
    uint8_t Mode = 1;            // 0 = switched off; one decimal digit
    TBytes Total1 = "00000000";  // total litre counter, two implied decimals
    TBytes Total2 = "00000000";
    std::map<uint8_t, TBytes> Regs;  // every register with a width, value of exactly that width
                                     // (kvp::RegVersion excluded: it is the device's
                                     // SoftVersion; kvp::RegMode kept in step with Mode)
};

// The simulated device's state: what the state file keeps, plus echo, faults and a counter.
struct TSimState {
    uint32_t ID = 12345;  // hose 1 answers under ID, hose 2 under ID + 1
    std::array<TSimHose, 2> Hoses;
    TBytes SoftVersion = "102";  // register kvp::RegVersion
    bool Echo = false;           // the port sends the request back before the reply
    TSimFault Fault = TSimFault::sfNone;
    int FaultCount = -1;  // replies the fault applies to; -1 = all, then back to None
    int FaultEvery = 1;   // the fault hits one reply in this many: those whose number (Requests
                          // after it, from 1) is a multiple of it; 1 or less = every reply
    // Nonzero: the fault hits each reply by chance instead, one in FaultEvery on average, drawn
    // from this seed, which every reply moves on (the same seed hits the same replies).
    uint64_t FaultRandom = 0;
    int Requests = 0;  // frames answered so far (faults included)
};

// A protocol 2.0 device with two hoses; every operation takes the simulator's own lock, so the pty
// server's thread and the window may share one.
class TSimulator {
public:
    explicit TSimulator(uint32_t ID = 12345);

    // The reply to one request frame, echo not included; empty = no reply. A frame that is
    // malformed, has a wrong check code or is meant for no hose of this device gets none.
    [[nodiscard]] TBytes Answer(const TBytes& Request);

    // Runs Fn(TSimState&) under the lock and returns what it returns (return values, not
    // references into the state). Fn must not call the simulator again.
    template <class F>
    auto WithState(F&& Fn) {
        std::lock_guard<std::mutex> guard(Lock);
        return std::forward<F>(Fn)(State);
    }
    TSimState Snapshot() const;  // a copy of the whole state
    bool Echo() const;

    // State file: a small text file, one "key=value" per line. Loading applies nothing unless the
    // whole file is valid; saving replaces the file atomically. Path is UTF-8 on every system.
    [[nodiscard]] bool LoadState(const std::string& Path, std::string& Error);
    [[nodiscard]] bool SaveState(const std::string& Path, std::string& Error) const;

    // A register's current value for a hose (0 or 1): the mode digit for kvp::RegMode,
    // SoftVersion for kvp::RegVersion; empty for a register without a width.
    TBytes RegValue(int Hose, uint8_t Code) const;

private:
    // The reply to a decoded request, one function per kind; empty = meant for nobody here.
    TBytes Reply(const T20Request& R);
    TBytes AnswerReadAddress(const T20Request& R);
    TBytes AnswerWriteAddress(const T20Request& R);
    TBytes AnswerReadValues(const TSimHose& Hose, const T20Request& R) const;
    TBytes AnswerWriteValue(TSimHose& Hose, const T20Request& R);
    TSimHose* HoseWithId(uint32_t HoseId);  // hose 1 under ID, hose 2 under ID + 1
    TSimHose* HoseAt(uint8_t Addr);
    TBytes HoseValue(const TSimHose& Hose, uint8_t Code) const;
    static void SyncModeReg(TSimHose& Hose);

    mutable std::mutex Lock;
    TSimState State;  // guarded by Lock
};

}  // namespace kv
