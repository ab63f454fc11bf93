#include "channel/uCanal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "protocol/uBase20.h"

namespace kv {

namespace {
constexpr int kAttempts = 3;
constexpr int32_t kReadChunk = 100;
constexpr uint32_t kIdleSleepMs = 5;
constexpr int32_t kWriteConstantMs = 400;
// The guard: a frame still on the line has ended once it has been quiet for a few character
// times; a device that has not begun its reply yet may still begin it up to its turnaround
// after the time-out. Bytes that keep coming end the guard after the longest frame's time.
constexpr int32_t kGuardChars = 4;
constexpr int32_t kTurnaroundMs = 100;
constexpr int32_t kGuardFrameChars = 256;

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

TCanal::TCanal(TClock& Clock) : Clock(Clock) {
    Log = std::make_unique<TLog>();
    Timeout = 400;
    ComPort = std::make_unique<TComPort>();
    ComPort->Name = "ComPort";
    TPortSettings& S = ComPort->Settings;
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
    Echo = false;
}

TCanal::~TCanal() {
    Log.reset();
    ComPort.reset();
}

int32_t TCanal::CharTime() const {
    const TPortSettings& S = ComPort->Settings;
    float Bits = static_cast<float>(std::atoi(DataBitsText(S.DataBits).c_str()) + 1);
    Bits += std::strtof(StopBitsText(S.StopBits).c_str(), nullptr);
    if (S.Parity != TParityBits::prNone) Bits += 1;
    const int32_t Baud = std::atoi(BaudRateText(S.BaudRate).c_str());
    if (Baud <= 0) return 0;
    return static_cast<int32_t>(std::ceil(1.0 / Baud * Bits * 1000));
}

void TCanal::SetTimeout(int32_t Value) {
    Timeout = Value;
}

void TCanal::ClearRxChunk() {
    std::lock_guard<std::mutex> Guard(Lock);
    RxChunk.clear();
}

int32_t TCanal::GuardTime() const {
    const int32_t Line = kGuardChars * CharTime() + kTurnaroundMs;
    return std::max(0, std::min(Timeout, Line));
}

std::string TCanal::LastPortError() const {
    return PortError;
}

// Reads and discards until the line has been quiet for GuardTime; what came is logged as such.
void TCanal::AwaitQuietLine() {
    const int32_t Quiet = GuardTime();
    if (Quiet <= 0 || !ComPort->Connected()) return;
    const int32_t Limit = Quiet + kGuardFrameChars * CharTime();
    TBytes Late;
    try {
        const uint32_t Start = Clock.GetTickCount();
        uint32_t QuietSince = Start;
        for (;;) {
            ComPort->ReadStr(RxChunk, kReadChunk);
            const uint32_t Now = Clock.GetTickCount();
            if (!RxChunk.empty()) {
                Late += RxChunk;
                QuietSince = Now;
            }
            const uint32_t QuietFor = Now - QuietSince;
            if (QuietFor >= static_cast<uint32_t>(Quiet) ||
                Now - Start >= static_cast<uint32_t>(Limit))
                break;
            if (RxChunk.empty())
                ComPort->WaitReadable(
                    std::min<uint32_t>(kIdleSleepMs, static_cast<uint32_t>(Quiet) - QuietFor),
                    Clock);
        }
    } catch (...) {
        if (!Late.empty()) Log->WriteDiscarded(Late);
        throw;
    }
    if (!Late.empty()) Log->WriteDiscarded(Late);
}

int32_t TCanal::Exchange(const TBytes& Request, TBytes& Answer) {
    Answer.clear();
    PortError.clear();
    PortErrorCode = 0;
    try {
        if (BeforeExchange && !BeforeExchange(Request)) return kvr::Cancelled;
    } catch (...) {
        PortError = CurrentErrorText(PortErrorCode);
        return kvr::Exception;
    }
    int AttemptsLeft = kAttempts;
    try {
        for (;;) {
            --AttemptsLeft;
            int32_t FrameCode = kvr::NoAnswer;
            if (GuardPending) AwaitQuietLine();
            GuardPending = true;  // until a complete frame has come
            Log->WriteText("");
            Log->WriteData(Request, ldSent);
            ComPort->ClearBuffer(true, true);
            Answer.clear();
            size_t EchoLeft = Echo ? Request.size() : 0;
            ClearRxChunk();
            if (ComPort->WriteStr(Request) != static_cast<int32_t>(Request.size()))
                return kvr::PortWriteError;

            const uint32_t Start = Clock.GetTickCount();
            const int32_t AttemptTimeout = Timeout;
            size_t Seen = 0;
            bool Complete = false;
            do {
                ComPort->ReadStr(RxChunk, kReadChunk);
                Answer += RxChunk;
                if (Answer.size() == Seen) {
                    ComPort->WaitReadable(kIdleSleepMs, Clock);
                    Complete = false;
                } else {
                    if (EchoLeft > 0) {
                        const size_t Drop = std::min(Answer.size(), EchoLeft);
                        Answer.erase(0, Drop);
                        EchoLeft -= Drop;
                    }
                    Seen = Answer.size();
                    Complete = FrameComplete(Answer, FrameCode);
                }
            } while (!Complete && !DeadlinePassed(Clock.GetTickCount(), Start, AttemptTimeout));

            GuardPending = !Complete;
            Log->WriteData(Answer, Complete ? ldReceived : ldIncomplete);
            if (FrameCode == kvr::CrcError && AttemptsLeft > 0) continue;
            return kvr::Ok;
        }
    } catch (...) {
        PortError = CurrentErrorText(PortErrorCode);
        try {
            Log->WriteData(Answer, ldReceived);
        } catch (...) {
            // the log itself failed: the result says enough
        }
        return kvr::Exception;
    }
}

}  // namespace kv
