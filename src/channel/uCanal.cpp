#include "channel/uCanal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "protocol/uBase20.h"
#include "protocol/uCodec20.h"

namespace kv {

namespace {
constexpr int kAttempts = 3;
constexpr int32_t kReadChunk = 100;
constexpr uint32_t kIdleSleepMs = 5;
constexpr int32_t kWriteConstantMs = 400;
// The guard: a frame still on the line has ended once it has been quiet for a few character
// times; a device that has not begun its reply yet may still begin it up to its turnaround
// after the time-out. Bytes that keep coming end the guard after the longest reply frame's time
// (95 bytes of register pairs, the frame's start, address, end marker and check code).
constexpr int32_t kGuardChars = 4;
constexpr int32_t kTurnaroundMs = 100;
constexpr int32_t kLongestFrameChars = 100;
// The end of a reply: a device sends its frame in one go, so a gap of a few character times does
// not occur inside one; a USB adapter forwards what it has received when its latency timer runs
// out (16 ms by default on FTDI, CH34x and CP210x), so bytes of one frame may reach us that far
// apart. 4 characters and 16 ms: 28 ms at 4800 baud.
constexpr int32_t kReplyEndChars = 4;
constexpr int32_t kAdapterHoldMs = 16;

// The log's line after a reply whose bytes the port received with errors, and the failure of an
// exchange whose last attempt met them.
std::string LineErrorNote(TLineErrors Errors) {
    return "ошибка на линии: " + LineErrorText(Errors) + "; ответ искажен";
}
std::string LineErrorFailure(TLineErrors Errors) {
    return "ответ искажен ошибкой на линии (" + LineErrorText(Errors) + ")";
}

// True for a request that reads: answered by data, never by a single byte but a refusal.
bool IsReadRequest(const TBytes& Request) {
    const std::optional<T20Request> R = DecodeRequest(Request);
    return R &&
           (R->Kind == T20RequestKind::ReadIdNumber || R->Kind == T20RequestKind::ReadAddress ||
            R->Kind == T20RequestKind::ReadTotals || R->Kind == T20RequestKind::ReadValues);
}

// True once Now lies after Start + Timeout. The elapsed time is an unsigned difference of the two
// ticks, so a wrap of the counter changes nothing, and any negative time-out has already passed.
bool DeadlinePassed(uint32_t Now, uint32_t Start, int32_t Timeout) {
    const int64_t Elapsed = static_cast<uint32_t>(Now - Start);
    return Elapsed > static_cast<int64_t>(Timeout);
}

// The text of the exception being handled, empty for one that carries none; Code gets a port
// error's system error number.
std::string CurrentErrorText(int& Code) {
    try {
        throw;
    } catch (const EComPort& E) {
        Code = E.Code;
        return E.what();
    } catch (const std::exception& E) {
        return E.what();
    } catch (...) {
        return {};
    }
}
}  // namespace

TCanal::TCanal(TClock& Clock)
    : Clock(Clock), Port(std::make_unique<TComPort>()), LogObj(std::make_unique<TLog>()) {
    Port->Name = "ComPort";
    TPortSettings& S = Port->Settings;
    S.BaudRate = 4800;
    S.DataBits = TDataBits::dbSeven;
    S.Parity = TParityBits::prEven;
    S.StopBits = TStopBits::sbTwoStopBits;
    S.ControlDTR = TDTRFlowControl::dtrEnable;
    S.ControlRTS = TRTSFlowControl::rtsToggle;
    S.OutCTSFlow = false;
    S.OutDSRFlow = false;
    S.XonXoffOut = false;
    S.XonXoffIn = false;
    S.XonChar = 0;
    S.XoffChar = 0;
    S.ReadInterval = -1;
    S.ReadTotalMultiplier = 0;
    S.ReadTotalConstant = 0;
    S.WriteTotalMultiplier = CharTime();
    S.WriteTotalConstant = kWriteConstantMs;
}

TCanal::~TCanal() {
    LogObj.reset();
    Port.reset();
}

int32_t TCanal::CharTime() const {
    const TPortSettings& S = Port->Settings;
    float Bits = static_cast<float>(std::atoi(DataBitsText(S.DataBits).c_str()) + 1);
    Bits += std::strtof(StopBitsText(S.StopBits).c_str(), nullptr);
    if (S.Parity != TParityBits::prNone) Bits += 1;
    const int32_t Baud = std::atoi(BaudRateText(S.BaudRate).c_str());
    if (Baud <= 0) return 0;
    return static_cast<int32_t>(std::ceil(1.0 / Baud * Bits * 1000));
}

void TCanal::SetTimeout(int32_t Value) {
    TimeoutMs = Value;
}

int32_t TCanal::GuardTime() const {
    return QuietTime(TGuard::Full);
}

int32_t TCanal::QuietTime(TGuard Kind) const {
    const int32_t Line = kGuardChars * CharTime() + (Kind == TGuard::Full ? kTurnaroundMs : 0);
    return std::max(0, std::min(TimeoutMs, Line));
}

int32_t TCanal::ReplyEndTime() const {
    return kReplyEndChars * CharTime() + kAdapterHoldMs;
}

int32_t TCanal::GuardLimit() const {
    const int32_t Quiet = GuardTime();
    return Quiet <= 0 ? 0 : Quiet + kLongestFrameChars * CharTime();
}

// Reads and discards until the line has been quiet for GuardTime (for Quiet: its character times
// alone, without the slow device's turnaround), at most GuardLimit; what came is logged as such.
// False when the wait was cancelled.
bool TCanal::AwaitQuietLine(TGuard Kind) {
    const int32_t Quiet = QuietTime(Kind);
    if (Quiet <= 0 || !Port->Connected()) return true;
    const auto Limit = static_cast<uint32_t>(GuardLimit());
    TBytes Late;
    bool Cancelled = false;
    try {
        const uint32_t Start = Clock.GetTickCount();
        uint32_t QuietSince = Start;
        for (;;) {
            Port->ReadStr(Chunk, kReadChunk);
            const uint32_t Now = Clock.GetTickCount();
            if (!Chunk.empty()) {
                Late += Chunk;
                QuietSince = Now;
            }
            const uint32_t QuietFor = Now - QuietSince;
            if (QuietFor >= static_cast<uint32_t>(Quiet) || Now - Start >= Limit) break;
            if (CancelRequested()) {
                Cancelled = true;
                break;
            }
            if (Chunk.empty())
                Port->WaitReadable(
                    std::min<uint32_t>(kIdleSleepMs, static_cast<uint32_t>(Quiet) - QuietFor),
                    Clock);
        }
    } catch (...) {
        if (!Late.empty()) LogObj->WriteDiscarded(Late);
        throw;
    }
    if (!Late.empty()) {
        ++LineEvents.Discarded;
        LogObj->WriteDiscarded(Late);
    }
    return !Cancelled;
}

bool TCanal::SettleLine() {
    // After a reply that has ended the device has finished: the quiet part of the guard is enough.
    // After an attempt that got nothing, or a read answered by one byte, the whole guard.
    const TGuard Kind = GuardPending == TGuard::Full ? TGuard::Full : TGuard::Quiet;
    GuardPending = TGuard::None;
    try {
        return AwaitQuietLine(Kind);
    } catch (...) {
        return true;  // the next exchange meets the port's failure itself
    }
}

// Bytes that came after the last exchange ended (a reply sent twice, a stray byte) are no answer
// to the next request: they are read, logged and counted before the input is cleared.
void TCanal::DiscardWaiting() {
    TBytes Waiting;
    do {
        Port->ReadStr(Chunk, kReadChunk);
        Waiting += Chunk;
    } while (Chunk.size() == static_cast<size_t>(kReadChunk));
    if (Waiting.empty()) return;
    ++LineEvents.Discarded;
    LogObj->WriteDiscarded(Waiting, TDiscard::dsWaiting);
}

bool TCanal::SendRequest(const TBytes& Request, TBytes& Answer) {
    GuardPending = TGuard::Full;  // until a complete frame has come
    if (Port->Connected()) DiscardWaiting();
    LogObj->WriteText("");
    LogObj->WriteData(Request, ldSent);
    Port->ClearBuffer(true, true);
    Port->TakeLineErrors();  // what the line met before is no error of this reply
    Answer.clear();
    Chunk.clear();
    Sent = true;  // from here on (a write that fails may have sent some of it)
    return Port->WriteStr(Request) == static_cast<int32_t>(Request.size());
}

// With echo suppression on, the first bytes are dropped by count (and compared with the request
// only to tell that no echo came). Otherwise bytes that begin as the request does may be our own
// echo: they are held until they either are the whole request, which is then dropped and logged
// as the echo, or differ from it. A data frame equal to the answer of the request before (another
// one) is most likely that answer sent again: it is held, and dropped when more bytes follow it.
struct TCanal::THold {
    THold(const TBytes& Request, bool EchoOn)
        : EchoLeft(EchoOn ? Request.size() : 0), EchoPossible(!EchoOn && !Request.empty()) {}
    size_t EchoLeft;    // bytes still to drop by count
    TBytes Dropped;     // what was dropped by count
    bool EchoPossible;  // what came so far is a beginning of the request
    size_t Repeat = 0;  // the length of a repeated answer held at the front, 0 for none
};

bool TCanal::TakeNewBytes(const TBytes& Request, TBytes& Answer, THold& Hold, int32_t& FrameCode) {
    if (Hold.EchoLeft > 0) {
        const size_t Drop = std::min(Answer.size(), Hold.EchoLeft);
        Hold.Dropped += Answer.substr(0, Drop);
        Answer.erase(0, Drop);
        Hold.EchoLeft -= Drop;
    }
    if (Hold.EchoPossible) {
        const size_t N = std::min(Answer.size(), Request.size());
        if (Answer.compare(0, N, Request, 0, N) != 0) {
            Hold.EchoPossible = false;
        } else if (N == Request.size()) {
            LogObj->WriteDiscarded(Request, TDiscard::dsEcho);
            Answer.erase(0, N);
            Hold.EchoPossible = false;
        }
    }
    if (Hold.Repeat > 0 && Answer.size() > Hold.Repeat) {
        LogObj->WriteDiscarded(Answer.substr(0, Hold.Repeat), TDiscard::dsRepeat);
        ++LineEvents.SameAnswer;
        Answer.erase(0, Hold.Repeat);
        Hold.Repeat = 0;
        LastFrame.clear();
    }
    if (Hold.EchoPossible || Hold.Repeat > 0 || !FrameComplete(Answer, FrameCode)) return false;
    if (FrameCode == kvr::Ok && Answer == LastFrame && Request != LastRequest) {
        Hold.Repeat = Answer.size();
        return false;
    }
    return true;
}

TCanal::TAttemptEnd TCanal::ReceiveReply(const TBytes& Request, TBytes& Answer) {
    THold Hold(Request, EchoOn);
    TAttemptEnd End;
    const uint32_t Start = Clock.GetTickCount();
    const int32_t AttemptTimeout = TimeoutMs;
    const auto EndQuiet = static_cast<uint32_t>(ReplyEndTime());
    uint32_t LastBytes = Start;  // when bytes last came
    size_t Seen = 0;
    do {
        Port->ReadStr(Chunk, kReadChunk);
        if (!Chunk.empty()) LastBytes = Clock.GetTickCount();
        Answer += Chunk;
        if (Answer.size() == Seen) {
            // Nothing new: a cancel ends the wait here; a reply that has ended ends it too; else
            // wait for bytes a while.
            if (CancelRequested()) {
                End.Cancelled = true;
                break;
            }
            const uint32_t Quiet = Clock.GetTickCount() - LastBytes;
            if (!Answer.empty() && Quiet >= EndQuiet) {
                End.Ended = true;
                break;
            }
            Port->WaitReadable(
                Answer.empty() ? kIdleSleepMs : std::min(kIdleSleepMs, EndQuiet - Quiet), Clock);
            continue;
        }
        End.Complete = TakeNewBytes(Request, Answer, Hold, End.FrameCode);
        Seen = Answer.size();
    } while (!End.Complete && !DeadlinePassed(Clock.GetTickCount(), Start, AttemptTimeout));
    // A beginning of the request still held at the deadline is judged as it stands, and a
    // repeated answer with nothing after it is the answer after all.
    if (Hold.EchoPossible && !Answer.empty()) End.Complete = FrameComplete(Answer, End.FrameCode);
    if (Hold.Repeat > 0) {
        ++LineEvents.SameKept;
        End.Complete = FrameComplete(Answer, End.FrameCode);
    }
    if (!Hold.Dropped.empty() && !Request.starts_with(Hold.Dropped)) ++LineEvents.EchoMissing;
    End.LineErrors = Port->TakeLineErrors();
    // A read answered by one byte is unusual (at most a refusal): the answer may be a stray byte
    // ahead of the real reply, which the quiet line before the next request then throws away,
    // rather than let it answer that request.
    if (End.Complete && !(End.FrameCode != kvr::Ok && IsReadRequest(Request)))
        GuardPending = TGuard::None;
    else if (!End.Complete && End.Ended)
        GuardPending = TGuard::Quiet;  // the device has finished: no late reply is coming
    else
        GuardPending = TGuard::Full;
    // A frame made of bytes received with errors is no frame: the line is let go quiet after it.
    if (End.LineErrors != 0 && GuardPending == TGuard::None) GuardPending = TGuard::Quiet;
    LogObj->WriteData(Answer, End.Complete ? ldReceived : ldIncomplete);
    if (End.LineErrors != 0) LogObj->WriteText(LineErrorNote(End.LineErrors));
    if (End.Cancelled) return End;
    if (!End.Complete) ++LineEvents.Unanswered;
    if (End.Complete && End.FrameCode == kvr::Ok && End.LineErrors == 0) {
        LastRequest = Request;
        LastFrame = Answer;
    }
    return End;
}

int32_t TCanal::Exchange(const TBytes& Request, TBytes& Answer) {
    Answer.clear();
    PortError.clear();
    PortErrorCode = 0;
    Sent = false;
    ++Exchanges;
    try {
        if (BeforeExchange && !BeforeExchange(Request)) return kvr::Cancelled;
    } catch (...) {
        PortError = CurrentErrorText(PortErrorCode);
        return kvr::Exception;
    }
    try {
        for (int Attempt = 1;; ++Attempt) {
            if (GuardPending != TGuard::None && !AwaitQuietLine(GuardPending))
                return kvr::Cancelled;
            if (!SendRequest(Request, Answer)) return kvr::PortWriteError;
            const TAttemptEnd End = ReceiveReply(Request, Answer);
            if (End.Cancelled) return kvr::Cancelled;
            // A reply with a line error is garbled whatever its bytes say.
            const bool Garbled = End.FrameCode == kvr::CrcError || End.LineErrors != 0;
            if (Garbled && Attempt < kAttempts) {
                ++LineEvents.Repeated;
                continue;
            }
            if (End.LineErrors != 0) {
                PortError = LineErrorFailure(End.LineErrors);
                Answer.clear();
                return kvr::Exception;
            }
            return kvr::Ok;
        }
    } catch (...) {
        PortError = CurrentErrorText(PortErrorCode);
        try {
            LogObj->WriteData(Answer, ldReceived);
        } catch (...) {
            // the log itself failed: the result says enough
        }
        return kvr::Exception;
    }
}

}  // namespace kv
