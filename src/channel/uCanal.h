// The serial channel: owns the port and carries out one request/reply exchange at a time, each
// answer made sure to belong to its request.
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
    uint32_t Repeated = 0;    // attempts repeated after a garbled reply
    uint32_t Unanswered = 0;  // attempts that ended (time-out, or the reply over) without a frame
    // Lines of bytes thrown away as no reply: late, waiting before a request, trailing a reply,
    // an ACK that came to a read.
    uint32_t Discarded = 0;
    uint32_t EchoMissing = 0;  // echo suppression dropped bytes that were not the request
    // A data frame equal to the one that answered the request before, a different one: most
    // likely that reply sent again. Dropped when more bytes followed it; kept as the answer when
    // nothing did (a device may well answer two requests alike), which has it confirmed but is
    // no trouble of its own.
    uint32_t SameAnswer = 0;
    uint32_t SameKept = 0;
    // The confirmation of answers whose owner was in doubt: the requests asked again for it,
    // the exchanges whose answers then agreed, and those whose answers never did (Undetermined).
    uint32_t Confirmations = 0;
    uint32_t Confirmed = 0;
    uint32_t Unconfirmed = 0;

    // Everything that has an answer confirmed (the channel asks again itself).
    uint32_t Total() const { return Troubles() + SameKept; }
    // What went wrong on the line.
    uint32_t Troubles() const {
        return Repeated + Unanswered + Discarded + EchoMissing + SameAnswer;
    }
    // Bytes that came and were no answer to their request: what may have answered one request
    // in another's place.
    uint32_t Strays() const { return Discarded + EchoMissing + SameAnswer; }
    bool operator==(const TLineEvents&) const = default;
};

// The reply time-out of one attempt, until the user sets another (the "Timeout" setting's default).
inline constexpr int32_t kDefaultTimeoutMs = 400;

// The serial channel: one request/reply exchange at a time, logged. A channel belongs to one
// thread at a time: the command that runs on it (the window hands it to its command's thread and
// takes it back when the command has ended).
//
// An exchange sends its request and reads the reply until a whole one has come, or the time-out
// has run out, or the line has been quiet for ReplyEndTime after bytes that can no longer become
// a valid reply (ReplyMayComplete); a reply that comes in pieces is waited for whole. A garbled
// reply (no whole frame, a wrong check code, a data byte without its complement, a line error) is
// repeated, three attempts in all. Every answer belongs to its request: bytes that came before
// the request went out are thrown away, an ACK to a read is thrown away and the read listens on
// (a NAK or CAN is its refusal), and after every whole reply the line must be quiet for a few
// character times before the next request goes out, whatever trails the reply being thrown away.
// When the answer's owner is in doubt (bytes were thrown away before the request or while it was
// answered, other than a repeat of the answer itself; an ACK came to a read; the answer is the
// one to the request before; a data frame answered a write), the same request is asked again
// until two answers agree, at most four requests in all; when none agree the exchange is
// Undetermined. Each thrown-away line is logged with what it was.
class TCanal {
public:
    explicit TCanal(TClock& Clock = RealClock());
    ~TCanal();
    TCanal(const TCanal&) = delete;
    TCanal& operator=(const TCanal&) = delete;

    // Ok (Answer then holds the reply after echo removal, possibly empty or garbled: the caller
    // judges it), PortWriteError, Exception, Cancelled or Undetermined (answers asked for again
    // never agreed: Answer empty, the reason in LastPortError).
    [[nodiscard]] int32_t Exchange(const TBytes& Request, TBytes& Answer);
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
    // How long the line must stay quiet after bytes that can no longer become a valid reply for
    // that reply to have ended: a few character times and what a USB adapter may hold back (its
    // latency timer). An attempt whose reply has ended so is judged then, as at its time-out, and
    // the next request waits only for a quiet line of a few character times. A reply that may
    // still become valid is waited for up to the time-out.
    int32_t ReplyEndTime() const;
    // The line's troubles so far (see TLineEvents).
    const TLineEvents& Events() const { return LineEvents; }
    // True when the last exchange began to write its request (it may then have reached the
    // device, also when the exchange failed or was cancelled).
    bool RequestSent() const { return Sent; }
    // Waits now for a quiet line, as before the next attempt: whatever is still on its way is
    // logged and thrown away rather than taken as the next request's answer (which is then
    // confirmed). The whole guard after an attempt that got no byte (or a read answered by one),
    // else its quiet part. False when a cancel ended the wait.
    bool SettleLine();
    // The exchanges begun so far (Exchange called; the requests asked again inside one are not
    // counted), to tell which one RequestSent speaks of.
    uint32_t ExchangeCount() const { return Exchanges; }
    // The port's own reason for the error that ended the last exchange with Exception (for
    // example "устройство отключено (read: Input/output error)", or a last attempt's reply
    // garbled by a line error), or why it ended Undetermined; empty after any other end.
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
    // How one request (with its repeats after garbled replies) ended.
    struct TAsk {
        int32_t Code = kvr::Ok;
        bool Taken = false;        // a whole reply is the answer
        bool LineFailure = false;  // Exception: the last attempt's reply met a line error
    };
    // What the next request waits for first: nothing, a quiet line of a few character times (the
    // last reply has ended), or the full guard (a late or stray reply may still come).
    enum class TGuard : uint8_t { gdNone, gdQuiet, gdFull };

    bool CancelRequested() const { return Cancel != nullptr && Cancel->load(); }
    // False when cancelled. What it throws away makes the answer doubtful when Doubtful, unless
    // it only repeats Reply.
    [[nodiscard]] bool AwaitQuietLine(TGuard Kind, bool Doubtful, const TBytes* Reply = nullptr);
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
    // ReceiveReply's reading: until a frame is complete, the reply has ended (quiet after bytes
    // that can no longer become a valid reply), the time-out has run out or a cancel came.
    TAttemptEnd ReadAttempt(const TBytes& Request, TBytes& Answer, THold& Hold, TBytes& Extra);
    // At the end of the reading, a beginning of the request still held is judged as it stands,
    // and a repeated answer with nothing after it is the answer after all.
    void JudgeWhatIsHeld(const TBytes& Request, TBytes& Answer, THold& Hold, TAttemptEnd& End,
                         TBytes& Extra);
    // What the next request waits for first. After a whole reply the quiet part of the guard, so
    // that a trailing byte (an ACK sent twice) answers nothing; after a read answered by one byte
    // (at most a refusal) the whole guard, as the real reply may follow a stray byte.
    void GuardAfter(const TAttemptEnd& End);
    // The reply in the log, the line's errors after it, and the bytes after it thrown away.
    void LogAttempt(const TBytes& Answer, const TAttemptEnd& End, const TBytes& Extra);
    // Drops from Answer what Hold shows is no reply, and tells whether the rest begins with a
    // whole reply; what follows that reply goes to Extra.
    bool TakeNewBytes(const TBytes& Request, TBytes& Answer, THold& Hold, int32_t& FrameCode,
                      TBytes& Extra);
    // The part of TakeNewBytes after the echo: the answer before sent again, an ACK to a read.
    bool JudgeBytes(const TBytes& Request, TBytes& Answer, THold& Hold, int32_t& FrameCode,
                    TBytes& Extra);
    static bool ReplyOver(const TBytes& Answer, const THold& Hold);
    // One request with up to three attempts; First for the exchange's first request.
    TAsk AskOnce(const TBytes& Request, TBytes& Answer, bool First);

    TClock& Clock;
    std::unique_ptr<TComPort> Port;
    std::unique_ptr<TLog> LogObj;
    int32_t TimeoutMs = kDefaultTimeoutMs;
    bool EchoOn = false;
    std::function<bool(const TBytes& Request)> BeforeExchange;
    const std::atomic<bool>* Cancel = nullptr;
    TBytes Chunk;
    TGuard GuardPending = TGuard::gdNone;
    bool Sent = false;
    uint32_t Exchanges = 0;
    bool ReadRequest = false, WriteRequest = false;  // what the exchange's request is
    bool Doubt = false;      // the exchange's answer may belong to another request
    bool DoubtNext = false;  // bytes were thrown away before the next exchange (SettleLine)
    // A reply may still come late: an attempt ran out its time-out, or a read was answered by one
    // byte. Until the line has been quiet after a whole reply.
    bool LateMayCome = false;
    TBytes LastRequest, LastFrame;  // the last data frame received, and the request it answered
    TBytes PrevAnswer;              // the last whole reply received
    TLineEvents LineEvents;
    std::string PortError;
    int PortErrorCode = 0;
};

}  // namespace kv
