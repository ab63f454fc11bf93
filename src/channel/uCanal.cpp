#include "channel/uCanal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "channel/uLineTiming.h"
#include "protocol/uBase20.h"
#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"

namespace kv {

namespace {
constexpr int kAttempts = 3;
// An answer whose owner is in doubt is asked for again until two answers agree, in all at most
// this many requests.
constexpr int kAsks = 4;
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
// The end of a reply that can no longer become a valid one: the line quiet for a few character
// times and what a USB adapter may hold back (its latency timer runs out after 16 ms by default
// on FTDI, CH34x and CP210x), so that the rest of a damaged frame is read with it rather than
// met by the next attempt. 4 characters and 16 ms: 28 ms at 4800 baud. A reply that may still
// become valid is waited for up to the time-out, however long it pauses.
constexpr int32_t kReplyEndChars = 4;
constexpr int32_t kAdapterHoldMs = 16;

// The failure of an exchange whose answers, asked for again, never agreed.
constexpr const char* kNoAgreement =
    "ответы устройства на повторный запрос не совпали (помехи на линии?)";

// The log's line after a reply whose bytes the port received with errors, and the failure of an
// exchange whose last attempt met them.
std::string LineErrorNote(TLineErrors Errors) {
    return "ошибка на линии: " + LineErrorText(Errors) + "; ответ искажен";
}
std::string LineErrorFailure(TLineErrors Errors) {
    return "ответ искажен ошибкой на линии (" + LineErrorText(Errors) + ")";
}

// True for a request that reads: answered by data, never by a single byte but a refusal.
bool IsReadRequest(const std::optional<T20Request>& R) {
    return R &&
           (R->Kind == T20RequestKind::rkReadIdNumber || R->Kind == T20RequestKind::rkReadAddress ||
            R->Kind == T20RequestKind::rkReadTotals || R->Kind == T20RequestKind::rkReadValues);
}

// True for a request that writes: answered by an ACK (or a refusal).
bool IsWriteRequest(const std::optional<T20Request>& R) {
    return R &&
           (R->Kind == T20RequestKind::rkWriteAddress || R->Kind == T20RequestKind::rkWriteValue);
}

// The length of the first whole reply at the front of Data, 0 when none has come yet; Code as
// FrameComplete gives it for that reply (for none: 1, or 2 when Data is empty). A whole reply is
// a beginning of Data that FrameComplete takes: one or two bytes of a short reply, or the bytes
// up to the check code after the first end marker.
size_t FirstReplyLength(const TBytes& Data, int32_t& Code) {
    for (const size_t N : {size_t{1}, size_t{2}})
        if (Data.size() >= N && FrameComplete(Data.substr(0, N), Code)) return N;
    const size_t End = Data.find(kvp::EndMarker);
    if (End != TBytes::npos && End + 3 <= Data.size() &&
        FrameComplete(Data.substr(0, End + 3), Code))
        return End + 3;
    Code = Data.empty() ? kvr::NoAnswer : kvr::CrcError;
    return 0;
}

// True when Bytes are Reply once or more times over: the device sent its answer again.
bool RepeatsOf(const TBytes& Bytes, const TBytes& Reply) {
    if (Reply.empty() || Bytes.empty() || Bytes.size() % Reply.size() != 0) return false;
    for (size_t I = 0; I < Bytes.size(); I += Reply.size())
        if (Bytes.compare(I, Reply.size(), Reply) != 0) return false;
    return true;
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
    S.BaudRate = kDeviceLine.BaudRate;
    S.DataBits = kDeviceLine.DataBits;
    S.Parity = kDeviceLine.Parity;
    S.StopBits = kDeviceLine.StopBits;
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
    return static_cast<int32_t>(TLineTiming(LineFormOf(Port->Settings)).CharsMs(1));
}

void TCanal::SetTimeout(int32_t Value) {
    TimeoutMs = Value;
}

int32_t TCanal::GuardTime() const {
    return QuietTime(TGuard::gdFull);
}

int32_t TCanal::QuietTime(TGuard Kind) const {
    const int32_t Line = kGuardChars * CharTime() + (Kind == TGuard::gdFull ? kTurnaroundMs : 0);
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
// alone, without the slow device's turnaround), at most GuardLimit; what came is logged as such:
// as the answer sent again when it repeats Reply, else as late. Bytes thrown away make the
// exchange's answer doubtful when Doubtful (unless they only repeat Reply). False when the wait
// was cancelled.
bool TCanal::AwaitQuietLine(TGuard Kind, bool Doubtful, const TBytes* Reply) {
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
        const bool Repeat = Reply != nullptr && RepeatsOf(Late, *Reply);
        ++LineEvents.Discarded;
        if (Doubtful && !Repeat) Doubt = true;
        LogObj->WriteDiscarded(Late, Repeat ? TDiscard::dsRepeat : TDiscard::dsLate);
    }
    return !Cancelled;
}

bool TCanal::SettleLine() {
    // After a reply that has ended the device has finished: the quiet part of the guard is enough.
    // After an attempt that got nothing, or a read answered by one byte, the whole guard.
    const TGuard Kind = GuardPending == TGuard::gdFull ? TGuard::gdFull : TGuard::gdQuiet;
    GuardPending = TGuard::gdNone;
    const uint32_t Before = LineEvents.Discarded;
    try {
        const bool Settled = AwaitQuietLine(Kind, false);
        // Bytes thrown away here came before the next request: its answer is in doubt.
        if (LineEvents.Discarded != Before) DoubtNext = true;
        return Settled;
    } catch (...) {
        return true;  // the next exchange meets the port's failure itself
    }
}

// Bytes that came after the last exchange ended (a reply sent twice, a stray byte) are no answer
// to the next request: they are read, logged and counted before the input is cleared, and make
// the answer to come doubtful.
void TCanal::DiscardWaiting() {
    TBytes Waiting;
    do {
        Port->ReadStr(Chunk, kReadChunk);
        Waiting += Chunk;
    } while (Chunk.size() == static_cast<size_t>(kReadChunk));
    if (Waiting.empty()) return;
    ++LineEvents.Discarded;
    Doubt = true;
    LogObj->WriteDiscarded(Waiting, TDiscard::dsWaiting);
}

bool TCanal::SendRequest(const TBytes& Request, TBytes& Answer) {
    GuardPending = TGuard::gdFull;  // until a complete frame has come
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

bool TCanal::TakeNewBytes(const TBytes& Request, TBytes& Answer, THold& Hold, int32_t& FrameCode,
                          TBytes& Extra) {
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
    if (Hold.EchoPossible) return false;
    return JudgeBytes(Request, Answer, Hold, FrameCode, Extra);
}

bool TCanal::JudgeBytes(const TBytes& Request, TBytes& Answer, THold& Hold, int32_t& FrameCode,
                        TBytes& Extra) {
    for (;;) {
        if (Hold.Repeat > 0) {
            if (Answer.size() <= Hold.Repeat) return false;
            // Only bytes that may still be this request's reply make the held frame the answer
            // before sent again. A stray byte, or an ACK to a read, leaves the frame the answer,
            // in doubt.
            const TBytes Rest = Answer.substr(Hold.Repeat);
            int32_t RestCode = kvr::NoAnswer;
            const bool AckToRead = ReadRequest && FirstReplyLength(Rest, RestCode) == Rest.size() &&
                                   RestCode == kvr::Ack;
            if (AckToRead || !ReplyMayComplete(Rest)) {
                ++LineEvents.SameKept;
                Doubt = true;
                Hold.Repeat = 0;
                FrameCode = kvr::Ok;
                Extra = Rest;
                Answer.resize(Answer.size() - Rest.size());
                return true;
            }
            LogObj->WriteDiscarded(Answer.substr(0, Hold.Repeat), TDiscard::dsRepeat);
            ++LineEvents.SameAnswer;
            Doubt = true;
            Answer.erase(0, Hold.Repeat);
            Hold.Repeat = 0;
            LastFrame.clear();
        }
        const size_t Length = FirstReplyLength(Answer, FrameCode);
        if (Length == 0) return false;
        // An ACK answers no read: it belongs to another request (most likely a write's ACK sent
        // again), and the read goes on listening for its data.
        if (FrameCode == kvr::Ack && ReadRequest) {
            const TBytes Stray = Answer.substr(0, Length);
            ++LineEvents.Discarded;
            Doubt = true;
            LogObj->WriteDiscarded(Stray,
                                   Stray == PrevAnswer ? TDiscard::dsRepeat : TDiscard::dsLate);
            Answer.erase(0, Length);
            continue;
        }
        if (FrameCode == kvr::Ok && Answer.compare(0, Length, LastFrame) == 0 &&
            Request != LastRequest) {
            Hold.Repeat = Length;
            continue;
        }
        Extra = Answer.substr(Length);
        Answer.resize(Length);
        return true;
    }
}

// True when the bytes of an attempt, the line quiet after them, are judged now rather than at
// the time-out: they can no longer become a valid reply, or what is held back (a beginning of the
// request, the answer before sent again) is a whole reply with nothing after it.
bool TCanal::ReplyOver(const TBytes& Answer, const THold& Hold) {
    int32_t Code = kvr::NoAnswer;
    if (Hold.EchoPossible) return FirstReplyLength(Answer, Code) > 0;
    return Hold.Repeat > 0 || !ReplyMayComplete(Answer);
}

TCanal::TAttemptEnd TCanal::ReceiveReply(const TBytes& Request, TBytes& Answer) {
    THold Hold(Request, EchoOn);
    TBytes Extra;  // bytes after the reply in the same reads
    TAttemptEnd End = ReadAttempt(Request, Answer, Hold, Extra);
    if (!End.Cancelled) JudgeWhatIsHeld(Request, Answer, Hold, End, Extra);
    // The check code covers no complement: a data byte not followed by its own is line damage,
    // and the frame is garbled as one with a wrong check code.
    if (End.Complete && End.FrameCode == kvr::Ok && BrokenPair(Answer) != TBytes::npos) {
        End.Complete = false;
        End.Ended = true;
        End.FrameCode = kvr::CrcError;
    }
    if (!Hold.Dropped.empty() && !Request.starts_with(Hold.Dropped)) ++LineEvents.EchoMissing;
    End.LineErrors = Port->TakeLineErrors();
    GuardAfter(End);
    LogAttempt(Answer, End, Extra);
    if (End.Cancelled) return End;
    if (!End.Complete) ++LineEvents.Unanswered;
    if (End.Complete && End.LineErrors == 0) {
        PrevAnswer = Answer;
        if (End.FrameCode == kvr::Ok) {
            LastRequest = Request;
            LastFrame = Answer;
        }
    }
    return End;
}

TCanal::TAttemptEnd TCanal::ReadAttempt(const TBytes& Request, TBytes& Answer, THold& Hold,
                                        TBytes& Extra) {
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
            // Nothing new: a cancel ends the wait here; a reply that has ended and can no longer
            // become valid ends it too; else wait for bytes a while.
            if (CancelRequested()) {
                End.Cancelled = true;
                break;
            }
            const uint32_t Quiet = Clock.GetTickCount() - LastBytes;
            const bool Over = !Answer.empty() && ReplyOver(Answer, Hold);
            if (Over && Quiet >= EndQuiet) {
                End.Ended = true;
                break;
            }
            Port->WaitReadable(Over ? std::min(kIdleSleepMs, EndQuiet - Quiet) : kIdleSleepMs,
                               Clock);
            continue;
        }
        End.Complete = TakeNewBytes(Request, Answer, Hold, End.FrameCode, Extra);
        Seen = Answer.size();
    } while (!End.Complete && !DeadlinePassed(Clock.GetTickCount(), Start, AttemptTimeout));
    return End;
}

void TCanal::JudgeWhatIsHeld(const TBytes& Request, TBytes& Answer, THold& Hold, TAttemptEnd& End,
                             TBytes& Extra) {
    if (!End.Complete && Hold.EchoPossible && !Answer.empty()) {
        Hold.EchoPossible = false;
        End.Complete = JudgeBytes(Request, Answer, Hold, End.FrameCode, Extra);
    }
    if (!End.Complete && Hold.Repeat > 0) {
        ++LineEvents.SameKept;
        Doubt = true;
        Hold.Repeat = 0;
        End.Complete = FrameComplete(Answer, End.FrameCode);
    }
}

void TCanal::GuardAfter(const TAttemptEnd& End) {
    if (End.Complete)
        GuardPending = End.FrameCode != kvr::Ok && ReadRequest ? TGuard::gdFull : TGuard::gdQuiet;
    else if (End.Ended)
        GuardPending = TGuard::gdQuiet;  // the device has finished: no late reply is coming
    else
        GuardPending = TGuard::gdFull;
    if (GuardPending == TGuard::gdFull) LateMayCome = true;
}

void TCanal::LogAttempt(const TBytes& Answer, const TAttemptEnd& End, const TBytes& Extra) {
    LogObj->WriteData(Answer, End.Complete ? ldReceived : ldIncomplete);
    if (End.LineErrors != 0) LogObj->WriteText(LineErrorNote(End.LineErrors));
    if (Extra.empty()) return;
    // Bytes after the reply in the same reads: no part of it, and no answer to what comes.
    const bool Repeat = End.Complete && RepeatsOf(Extra, Answer);
    ++LineEvents.Discarded;
    if (End.Complete && !Repeat) Doubt = true;
    LogObj->WriteDiscarded(Extra, Repeat ? TDiscard::dsRepeat : TDiscard::dsLate);
}

TCanal::TAsk TCanal::AskOnce(const TBytes& Request, TBytes& Answer, bool First) {
    TAsk Ask;
    for (int Attempt = 1;; ++Attempt) {
        // Bytes thrown away before the exchange's first request make its answer doubtful; those
        // between attempts are the tail of the garbled reply that the repeat answers.
        if (GuardPending != TGuard::gdNone &&
            !AwaitQuietLine(GuardPending, First && Attempt == 1)) {
            Ask.Code = kvr::Cancelled;
            return Ask;
        }
        if (!SendRequest(Request, Answer)) {
            Ask.Code = kvr::PortWriteError;
            return Ask;
        }
        const TAttemptEnd End = ReceiveReply(Request, Answer);
        if (End.Cancelled) {
            Ask.Code = kvr::Cancelled;
            return Ask;
        }
        // A reply with a line error is garbled whatever its bytes say.
        const bool Garbled = End.FrameCode == kvr::CrcError || End.LineErrors != 0;
        if (Garbled && Attempt < kAttempts) {
            ++LineEvents.Repeated;
            continue;
        }
        if (End.LineErrors != 0) {
            PortError = LineErrorFailure(End.LineErrors);
            Answer.clear();
            Ask.Code = kvr::Exception;
            Ask.LineFailure = true;
            return Ask;
        }
        Ask.Taken = End.Complete;
        if (!End.Complete) return Ask;
        // A data frame is an odd answer to a write: most likely the tail of an earlier reply.
        if (End.FrameCode == kvr::Ok && WriteRequest) Doubt = true;
        // A read's frame on a line where no late reply can come needs no wait: whatever may
        // trail it is thrown away before the next request, which it then makes doubtful.
        if (!WriteRequest && !LateMayCome && !Doubt && GuardPending == TGuard::gdQuiet) {
            GuardPending = TGuard::gdNone;
            return Ask;
        }
        // Otherwise whatever trails the reply is read and thrown away now, before anything else
        // goes out: after a write an ACK sent twice would answer the next one, and a reply may
        // still come late or answer this request in its place. A cancel meanwhile leaves the
        // answer standing; the next exchange waits again.
        const TBytes Reply = Answer;
        if (AwaitQuietLine(GuardPending, true, &Reply)) {
            GuardPending = TGuard::gdNone;
            LateMayCome = false;
        }
        return Ask;
    }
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
    const std::optional<T20Request> Decoded = DecodeRequest(Request);
    ReadRequest = IsReadRequest(Decoded);
    WriteRequest = IsWriteRequest(Decoded);
    Doubt = std::exchange(DoubtNext, false);
    try {
        TAsk Ask = AskOnce(Request, Answer, true);
        if (Ask.Code != kvr::Ok || !Ask.Taken || !Doubt) return Ask.Code;
        // Whose answer this is, is in doubt: the same request again, until two answers agree.
        std::vector<TBytes> Answers{Answer};
        for (int N = 2; N <= kAsks; ++N) {
            ++LineEvents.Confirmations;
            Ask = AskOnce(Request, Answer, false);
            if (Ask.LineFailure) {
                PortError.clear();  // an answer garbled on the line agrees with none
                continue;
            }
            if (Ask.Code != kvr::Ok) return Ask.Code;
            if (std::find(Answers.begin(), Answers.end(), Answer) != Answers.end()) {
                ++LineEvents.Confirmed;
                return kvr::Ok;
            }
            Answers.push_back(Answer);
        }
        ++LineEvents.Unconfirmed;
        Answer.clear();
        PortError = kNoAgreement;
        LogObj->WriteText(PortError);
        return kvr::Undetermined;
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
