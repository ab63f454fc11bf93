// The built-in device simulator: a protocol 2.0 device with two hoses that answers request frames.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "common/uCommonUtils.h"

// Faults the simulator can be told to inject into its replies.
enum class TSimFault : uint8_t {
    None,       // answer as a device would
    Silence,    // answer nothing
    Garbled,    // a reply with a wrong check code
    Truncated,  // a reply cut short before its end marker
    Nak,        // a lone NAK to every request
};
const char* SimFaultName(TSimFault Fault);                 // "none", "silence", "garbled", ...
bool ParseSimFault(const std::string& Name, TSimFault& Fault);

struct TSimHose {
    uint8_t Addr = 1;
    uint8_t Mode = 1;
    TBytes Total1 = "00000000";  // total litre counter, two implied decimals
    TBytes Total2 = "00000000";
    std::map<uint8_t, TBytes> Regs;  // every register with a width, value of exactly that width
};

class TSimulator {
public:
    explicit TSimulator(uint32_t ID = 12345);

    // The reply to one request frame, echo not included; empty = no reply.
    TBytes Answer(const TBytes& Request);

    // State file: a small text file, one "key=value" per line.
    bool LoadState(const std::string& Path, std::string& Error);
    bool SaveState(const std::string& Path, std::string& Error) const;

    uint32_t ID;                 // hose 1 answers under ID, hose 2 under ID + 1
    std::array<TSimHose, 2> Hoses;
    TBytes SoftVersion = "102";  // register 67
    bool Echo = false;           // the port sends the request back before the reply
    TSimFault Fault = TSimFault::None;
    int FaultCount = -1;         // replies the fault applies to; -1 = all, then back to None
    int Requests = 0;            // frames answered so far
    std::mutex Lock;             // held by Answer; the pty server and the window share one
};
