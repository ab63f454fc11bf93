// The serial channel: owns the port and carries out one request/reply exchange at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "channel/uClock.h"
#include "channel/uLog.h"
#include "channel/uSerialPort.h"

namespace kv {

// What went wrong on the line, counted since the channel was made: a command compares the counts
// before and after its exchanges to tell whether every answer came cleanly.
struct TLineEvents {
    uint32_t Repeated = 0;     // attempts repeated after a garbled reply
    uint32_t Unanswered = 0;   // attempts that ended (time-out, or the reply over) without a frame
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

// The serial channel: one request/reply exchange at a time, logged. A channel belongs to one
// thread at a time: the command that runs on it (the window hands it to its command's thread and
// takes it back when the command has ended).
class TCanal {
public:
    explicit TCanal(TClock& Clock = RealClock());
    ~TCanal();
    TCanal(const TCanal&) = delete;
    TCanal& operator=(const TCanal&) = delete;

    [[nodiscard]] int32_t Exchange(const TBytes& Request,
                                   TBytes& Answer);  // Ok, PortWriteError, Exception or Cancelled
    int32_t Timeout() const { return TimeoutMs; }
    void SetTimeout(int32_t Value);
    // Echo suppression: the first bytes after a request, as many as it has, are dropped.
    bool Echo() const { return EchoOn; }
    void SetEcho(bool On) { EchoOn = On; }
    TComPort& ComPort() { return *Port; }
    const TComPort& ComPort() const { return *Port; }
    TLog& Log() { return *LogObj; }
    // Asked with the request before each exchange begins; false ends the exchange unsent and
    // unlogged with Cancelled. Empty for none.
    void SetBeforeExchange(std::function<bool(const TBytes& Request)> Hook) {
        BeforeExchange = std::move(Hook);
    }
    bool HasBeforeExchange() const { return static_cast<bool>(BeforeExchange); }
    // Once *Flag is set, a wait for a reply or for a quiet line ends within one idle wait (5 ms)
    // with Cancelled; a request being written is always written whole. Not owned; nullptr for
    // none.
    void SetCancel(const std::atomic<bool>* Flag) { Cancel = Flag; }
    bool HasCancel() const { return Cancel != nullptr; }

    int32_t CharTime() const;
    // The bytes of the last read from the port; they stay until the next exchange or ClearRxChunk.
    const TBytes& RxChunk() const { return Chunk; }
    void ClearRxChunk() { Chunk.clear(); }
    // How long the line must stay quiet after an attempt that got no complete frame before the
    // next request goes out: a few character times and a slow device's turnaround, at most
    // Timeout (none when Timeout is 0 or less).
    int32_t GuardTime() const;
    // The longest wait for that quiet line while bytes keep coming: the guard and the time of the
    // longest reply frame; a line still busy after it is taken as it is.
    int32_t GuardLimit() const;
    // How long the line must stay quiet after bytes of a reply for the reply to have ended: a few
    // character times and what a USB adapter may hold back (its latency timer). An attempt whose
    // reply has ended so is judged then, as at its time-out, and the next request waits only for
    // a quiet line of a few character times.
    int32_t ReplyEndTime() const;
    // The line's troubles so far (see TLineEvents).
    const TLineEvents& Events() const { return LineEvents; }
    // True when the last exchange began to write its request (it may then have reached the
    // device, also when the exchange failed or was cancelled).
    bool RequestSent() const { return Sent; }
    // Waits now for a quiet line, as before the next attempt: whatever is still on its way is
    // logged and thrown away rather than taken as the next request's answer. The whole guard
    // after an attempt that got no byte (or a read answered by one), else its quiet part. False
    // when a cancel ended the wait.
    bool SettleLine();
    // The exchanges begun so far (Exchange called), to tell which one RequestSent speaks of.
    uint32_t ExchangeCount() const { return Exchanges; }
    // The port's own reason for the error that ended the last exchange with Exception (for
    // example "устройство отключено (read: Input/output error)", or a last attempt's reply
    // garbled by a line error); empty after any other end.
    std::string LastPortError() const { return PortError; }
    // The system's error number of that error (0 when it carried none).
    int LastPortErrorCode() const { return PortErrorCode; }

private:
    struct THold;  // what an attempt holds back of the bytes that came (echo, a repeated answer)
    // How an attempt's wait for its reply ended.
    struct TAttemptEnd {
        bool Complete = false;  // a whole frame came (FrameCode tells what it is)
        bool Cancelled = false;
        bool Ended = false;  // the reply ended (the line went quiet after it) before the time-out
        int32_t FrameCode = kvr::NoAnswer;
        TLineErrors LineErrors = 0;  // the port's errors of the bytes received: a garbled reply
    };
    // What the next request waits for first: nothing, a quiet line of a few character times (the
    // last reply has ended), or the full guard (a late or stray reply may still come).
    enum class TGuard : uint8_t { None, Quiet, Full };

    bool CancelRequested() const { return Cancel != nullptr && Cancel->load(); }
    [[nodiscard]] bool AwaitQuietLine(TGuard Kind = TGuard::Full);  // false when cancelled
    // How long the line must be quiet for a guard of Kind: its character times, and for the
    // whole guard a slow device's turnaround; at most Timeout.
    int32_t QuietTime(TGuard Kind) const;
    void DiscardWaiting();
    // The start of an attempt: what waits is thrown away, the request logged and written whole.
    // False when the port took less than all of it.
    [[nodiscard]] bool SendRequest(const TBytes& Request, TBytes& Answer);
    // Reads the reply into Answer until a frame is complete, the time-out has run out or a
    // cancel came; logs it and keeps the line's state for the next attempt.
    TAttemptEnd ReceiveReply(const TBytes& Request, TBytes& Answer);
    // Drops from Answer what Hold shows is no reply, and tells whether the rest is a whole frame.
    bool TakeNewBytes(const TBytes& Request, TBytes& Answer, THold& Hold, int32_t& FrameCode);

    TClock& Clock;
    std::unique_ptr<TComPort> Port;
    std::unique_ptr<TLog> LogObj;
    int32_t TimeoutMs = kDefaultTimeoutMs;
    bool EchoOn = false;
    std::function<bool(const TBytes& Request)> BeforeExchange;
    const std::atomic<bool>* Cancel = nullptr;
    TBytes Chunk;
    TGuard GuardPending = TGuard::None;
    bool Sent = false;
    uint32_t Exchanges = 0;
    TBytes LastRequest, LastFrame;  // the last data frame received, and the request it answered
    TLineEvents LineEvents;
    std::string PortError;
    int PortErrorCode = 0;
};

}  // namespace kv
