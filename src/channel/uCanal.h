// The serial channel: owns the port and carries out one request/reply exchange at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "channel/uClock.h"
#include "channel/uLog.h"
#include "channel/uSerialPort.h"

namespace kv {

// The serial channel: one request/reply exchange at a time, logged.
class TCanal {
public:
    explicit TCanal(TClock& Clock = RealClock());
    ~TCanal();

    [[nodiscard]] int32_t Exchange(const TBytes& Request,
                                   TBytes& Answer);  // Ok, PortWriteError, Exception or Cancelled
    void SetTimeout(int32_t Value);
    int32_t CharTime() const;
    void ClearRxChunk();
    // How long the line must stay quiet after an attempt that got no complete frame before the
    // next request goes out: a few character times and a slow device's turnaround, at most
    // Timeout (none when Timeout is 0 or less).
    int32_t GuardTime() const;
    // The port's own reason for the error that ended the last exchange with Exception (for
    // example "устройство отключено (read: Input/output error)"); empty after any other end.
    std::string LastPortError() const;
    // The system's error number of that error (0 when it carried none).
    int LastPortErrorCode() const { return PortErrorCode; }

    int32_t Timeout = 400;
    std::unique_ptr<TComPort> ComPort;
    TBytes RxChunk;
    std::mutex Lock;
    std::unique_ptr<TLog> Log;
    bool Echo = false;
    // Asked with the request before each exchange begins; false ends the exchange unsent and
    // unlogged with Cancelled. An exchange that has begun always runs to its end.
    std::function<bool(const TBytes& Request)> BeforeExchange;

private:
    void AwaitQuietLine();

    TClock& Clock;
    bool GuardPending = false;  // the last attempt ended without a complete frame
    std::string PortError;
    int PortErrorCode = 0;
};

}  // namespace kv
