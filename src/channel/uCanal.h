// The serial channel: owns the port and carries out one request/reply exchange at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "channel/uClock.h"
#include "channel/uLog.h"
#include "channel/uSerialPort.h"

namespace kv {

// What went wrong on the line, counted since the channel was made: a command compares the counts
// before and after its exchanges to tell whether every answer came cleanly.
struct TLineEvents {
    uint32_t Repeated = 0;     // attempts repeated after a garbled reply
    uint32_t Unanswered = 0;   // attempts that ended at their time-out without a complete reply
    uint32_t Discarded = 0;    // lines of bytes thrown away as no reply (late, or waiting)
    uint32_t EchoMissing = 0;  // echo suppression dropped bytes that were not the request
    // A data frame equal to the one that answered the request before, a different one: most
    // likely that reply sent again. Dropped when more bytes followed it; kept as the answer when
    // nothing did (a device may well answer two requests alike), which asks for a confirmation
    // but is no trouble of its own.
    uint32_t SameAnswer = 0;
    uint32_t SameKept = 0;

    // Everything that asks for a read to be confirmed.
    uint32_t Total() const { return Troubles() + SameKept; }
    // What went wrong on the line.
    uint32_t Troubles() const {
        return Repeated + Unanswered + Discarded + EchoMissing + SameAnswer;
    }
    bool operator==(const TLineEvents&) const = default;
};

// The reply time-out of one attempt, until the user sets another (the "Timeout" setting's default).
inline constexpr int32_t kDefaultTimeoutMs = 400;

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
    // The longest wait for that quiet line while bytes keep coming: the guard and the time of the
    // longest reply frame; a line still busy after it is taken as it is.
    int32_t GuardLimit() const;
    // The line's troubles so far (see TLineEvents).
    const TLineEvents& Events() const { return LineEvents; }
    // True when the last exchange began to write its request (it may then have reached the
    // device, also when the exchange failed or was cancelled).
    bool RequestSent() const { return Sent; }
    // Waits now for a quiet line, as after an attempt without a complete reply: whatever is still
    // on its way is logged and thrown away rather than taken as the next request's answer. False
    // when a cancel ended the wait.
    bool SettleLine();
    // The exchanges begun so far (Exchange called), to tell which one RequestSent speaks of.
    uint32_t ExchangeCount() const { return Exchanges; }
    // The port's own reason for the error that ended the last exchange with Exception (for
    // example "устройство отключено (read: Input/output error)"); empty after any other end.
    std::string LastPortError() const;
    // The system's error number of that error (0 when it carried none).
    int LastPortErrorCode() const { return PortErrorCode; }

    int32_t Timeout = kDefaultTimeoutMs;
    std::unique_ptr<TComPort> ComPort;
    TBytes RxChunk;
    std::mutex Lock;
    std::unique_ptr<TLog> Log;
    bool Echo = false;
    // Asked with the request before each exchange begins; false ends the exchange unsent and
    // unlogged with Cancelled.
    std::function<bool(const TBytes& Request)> BeforeExchange;
    // Once it is set, a wait for a reply or for a quiet line ends within one idle wait (5 ms) with
    // Cancelled; a request being written is always written whole. Not owned; nullptr for none.
    const std::atomic<bool>* Cancel = nullptr;

private:
    bool CancelRequested() const { return Cancel != nullptr && Cancel->load(); }
    [[nodiscard]] bool AwaitQuietLine();  // false when cancelled
    void DiscardWaiting();

    TClock& Clock;
    bool GuardPending = false;  // the last attempt ended without a complete frame
    bool Sent = false;
    uint32_t Exchanges = 0;
    TBytes LastRequest, LastFrame;  // the last data frame received, and the request it answered
    TLineEvents LineEvents;
    std::string PortError;
    int PortErrorCode = 0;
};

}  // namespace kv
