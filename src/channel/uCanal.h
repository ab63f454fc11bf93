// The serial channel: owns the port and carries out one request/reply exchange at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "channel/uClock.h"
#include "channel/uLog.h"
#include "channel/uSerialPort.h"

namespace kv {

class TCanal {
public:
    explicit TCanal(TClock& Clock = RealClock());
    ~TCanal();

    [[nodiscard]] int32_t Exchange(const TBytes& Request,
                                   TBytes& Answer);  // Ok, PortWriteError or Exception
    void SetTimeout(int32_t Value);
    int32_t CharTime() const;
    void ClearRxChunk();

    int32_t Timeout = 400;
    std::unique_ptr<TComPort> ComPort;
    TBytes RxChunk;
    std::mutex Lock;
    std::unique_ptr<TLog> Log;
    bool Echo = false;

private:
    TClock& Clock;
};

}  // namespace kv
