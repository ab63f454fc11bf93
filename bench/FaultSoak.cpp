// Fault soak: the engine's requests and the device commands of both front ends over the channel,
// on the simulator behind a line that misbehaves at random. Each trial is one request or command
// in its own port session (open, the operation, close); while it runs, each reply the simulator
// sends is hit by the trial's fault kind with the given rate (an adapter that hears itself echoes
// every request of the trial). A read is compared with the same read on a clean line: correct,
// failed as reported (a nonzero code, or the command's failure), values missing (success with a
// value left out, shown "---") or wrong (success with a value that differs). A write-all writes a
// configuration other than the device's and is compared with what the device then holds: a
// success must leave every value written in it, and a failure must name every step rightly (one
// it says was written holds the value written, one it says was not holds another; "not
// confirmed" may be either). A trial in which the device answered every request rightly and
// whole within the time-out (the faults only added bytes it did not send, or paused inside a
// reply) must also succeed: a failure or a value missing there is a refused right answer. Time
// is a fake clock, so time-outs cost nothing; the bounds are a number of channel exchanges and
// seconds.
//
//   bench_soak [--exchanges N] [--seconds S] [--seed N] [--rate R] [--show N]
//              [--only TEXT]
//
// --only runs the kinds whose name holds TEXT (and the control) alone. --show N writes the
// channel's log of the first N trials that ended wrong or refused a right answer to the error
// stream.
//
// Exit code 1 when a fault the protocol can detect ended with a wrong outcome or refused a right
// answer.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "channel/uCanal.h"
#include "channel/uClock.h"
#include "channel/uLineTiming.h"
#include "commands/uCommands.h"
#include "device/uParams.h"
#include "device/uRows.h"
#include "protocol/u2_0.h"
#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimulator.h"
#include "support/LinePort.h"

using namespace kv;  // the program's names

namespace {

using TRandom = std::mt19937_64;

size_t Pick(TRandom& Rnd, size_t N) {
    return N == 0 ? 0 : std::uniform_int_distribution<size_t>(0, N - 1)(Rnd);
}

enum class TFault : uint8_t {
    None,
    BitFlip,
    Bit6,
    Replace,
    Drop,
    Insert,
    Truncate,
    Nak,
    Silence,
    PairBit6,
    Burst,
    Late,
    Echo,
    EchoOnly,
    EchoNak,
    Stray,
    Twice,
    LateGuard,
    Pieces,
    Complement,
    StrayAck,
    DoubleAck,
    LateTail,
};

struct TFaultKind {
    TFault Kind;
    const char* Name;
    bool Detectable;  // a fault the protocol's checks can see
};

const TFaultKind kKinds[] = {
    {TFault::None, "none (control)", true},
    {TFault::BitFlip, "single bit flip (any byte, bits 0-7)", true},
    {TFault::Bit6, "bit 6 of a data byte flipped", true},
    {TFault::Replace, "single byte replaced", true},
    {TFault::Drop, "byte dropped", true},
    {TFault::Insert, "byte inserted", true},
    {TFault::Truncate, "truncated", true},
    {TFault::Nak, "NAK instead of the reply", true},
    {TFault::Silence, "silence", true},
    {TFault::Late, "late: the reply 1-100 ms after the time-out", true},
    {TFault::Echo, "the request's echo, echo suppression off", true},
    {TFault::EchoOnly, "the request's echo and no device", true},
    {TFault::EchoNak, "the echo, then a NAK (the request refused)", true},
    {TFault::Stray, "a stray byte after a complete reply (the next request lost)", true},
    {TFault::Twice, "a reply sent twice", true},
    {TFault::LateGuard, "read-all without ID: a reply later than the guard", true},
    {TFault::Pieces, "a reply in two pieces, 30-300 ms apart, within the time-out", true},
    {TFault::Complement, "a complement byte changed, check code kept", true},
    {TFault::StrayAck, "a stray ACK before a read's reply", true},
    {TFault::DoubleAck, "a second ACK after a write's ACK", true},
    {TFault::LateTail, "the last 1-4 bytes of a reply at the start of the next exchange", true},
    {TFault::PairBit6, "bit 6 of a data byte and of its complement", false},
    {TFault::Burst, "two data bytes changed, pairs and check code kept", false},
};
constexpr size_t kKindCount = std::size(kKinds);

// Positions of a reply frame's data bytes (each followed by its complement).
std::vector<size_t> DataPositions(const TBytes& F) {
    std::vector<size_t> P;
    if (F.size() < 6) return P;
    for (size_t i = 2; i + 3 < F.size(); i += 2) P.push_back(i);
    return P;
}

void Xor(TBytes& S, size_t I, unsigned Bits) {
    S[I] = static_cast<char>(static_cast<uint8_t>(S[I]) ^ Bits);
}

// One fault of the kind in one reply (the kinds of the line's timing and echo leave it).
TBytes Garble(TFault Kind, TBytes R, TRandom& Rnd) {
    const size_t L = R.size();
    const std::vector<size_t> data = DataPositions(R);
    switch (Kind) {
        case TFault::BitFlip:
            if (L > 0) Xor(R, Pick(Rnd, L), 1u << Pick(Rnd, 8));
            break;
        case TFault::Bit6:
            if (L > 0) Xor(R, data.empty() ? Pick(Rnd, L) : data[Pick(Rnd, data.size())], 0x40);
            break;
        case TFault::Replace:
            if (L > 0) Xor(R, Pick(Rnd, L), static_cast<unsigned>(1 + Pick(Rnd, 255)));
            break;
        case TFault::Drop:
            if (L > 0) R.erase(Pick(Rnd, L), 1);
            break;
        case TFault::Insert:
            R.insert(Pick(Rnd, L + 1), 1, static_cast<char>(Pick(Rnd, 256)));
            break;
        case TFault::Truncate:
            R.resize(L > 1 ? 1 + Pick(Rnd, L - 1) : 0);
            break;
        case TFault::Nak:
            R = TBytes(1, static_cast<char>(kvp::Nak));
            break;
        case TFault::Silence:
            R.clear();
            break;
        case TFault::Complement:
            // The check code covers the data bytes alone: it stays right.
            if (!data.empty()) Xor(R, data[Pick(Rnd, data.size())] + 1, 1 + Pick(Rnd, 0x7F));
            break;
        case TFault::PairBit6:
            if (!data.empty()) {
                const size_t i = data[Pick(Rnd, data.size())];
                Xor(R, i, 0x40);
                Xor(R, i + 1, 0x40);
            }
            break;
        case TFault::Burst:
            // The same change in two data bytes leaves the check code's XOR as it was; the
            // complements follow. With one data byte only bit 6 can change unseen.
            if (data.size() >= 2) {
                const size_t a = Pick(Rnd, data.size());
                size_t b = Pick(Rnd, data.size() - 1);
                if (b >= a) ++b;
                const auto d = static_cast<unsigned>(1 + Pick(Rnd, 0x7F));
                for (const size_t i : {data[a], data[b]}) {
                    Xor(R, i, d);
                    R[i + 1] = static_cast<char>(TBase20::Complement(static_cast<uint8_t>(R[i])));
                }
            } else if (!data.empty()) {
                Xor(R, data[0], 0x40);
                Xor(R, data[0] + 1, 0x40);
            }
            break;
        default:
            break;
    }
    return R;
}

// What the line does to the requests and replies of the trial that runs.
struct TPlan {
    TFault Kind = TFault::None;
    double Rate = 0.5;
    uint32_t Timeout = 400;
    uint32_t Guard = 112;
    TRandom Rnd;
    int64_t Replies = 0;
    int64_t Hit = 0;
    int Refused = 0;  // the request of this number goes unheard and is answered by a NAK
    int Lost = 0;     // the request of this number goes unheard
    TBytes Tail;      // the last bytes of a reply, held back until the next request
    // A fault kept the device's answer from coming rightly and whole within the time-out (rather
    // than adding bytes it did not send, or pausing inside a reply).
    bool Spoiled = false;

    // A new trial of the kind.
    void Begin(TFault NewKind) {
        Kind = NewKind;
        Refused = Lost = 0;
        Tail.clear();
        Spoiled = false;
    }

    bool Hits() {
        if (std::uniform_real_distribution<double>(0, 1)(Rnd) >= Rate) return false;
        ++Hit;
        return true;
    }
    // Whether request N reaches the device.
    bool Deaf(int N) {
        if (Kind == TFault::EchoOnly) return Spoiled = true;
        if (Kind == TFault::EchoNak && Hits()) Refused = N;
        if (N == Refused || N == Lost) Spoiled = true;
        return N == Refused || N == Lost;
    }
    // The reply to request N as it goes on the line, and how long after the request it starts.
    void Shape(int N, TBytes& Reply, uint32_t& Delay) {
        Delay = 0;
        if (N == Refused) {
            Reply = TBytes(1, static_cast<char>(kvp::Nak));
            return;
        }
        if (Reply.empty()) return;
        ++Replies;
        switch (Kind) {
            case TFault::None:
            case TFault::Echo:
            case TFault::EchoOnly:
            case TFault::EchoNak:
            case TFault::Pieces:
            case TFault::StrayAck:
            case TFault::DoubleAck:
            case TFault::LateTail:
                return;  // Split shapes the last four
            case TFault::Late:
                if (Hits()) {
                    Delay = Timeout + 1 + static_cast<uint32_t>(Pick(Rnd, 100));
                    Spoiled = true;
                }
                return;
            case TFault::LateGuard:
                if (Hits()) {
                    Delay = Timeout + Guard + 1 + static_cast<uint32_t>(Pick(Rnd, 40));
                    Spoiled = true;
                }
                return;
            case TFault::Twice:
                if (Hits()) Reply += Reply;
                return;
            case TFault::Stray:
                if (Hits()) {
                    const char Bytes[] = {static_cast<char>(kvp::Ack), static_cast<char>(kvp::Nak),
                                          static_cast<char>(kvp::Can),
                                          static_cast<char>(Pick(Rnd, 256))};
                    Reply += Bytes[Pick(Rnd, 4)];
                    if (Pick(Rnd, 2) == 0) Lost = N + 1;
                }
                return;
            default:
                if (Hits()) {
                    Reply = Garble(Kind, Reply, Rnd);
                    Spoiled = true;
                }
                return;
        }
    }
    // The reply to Request (request N) in pieces on the line; the held tail of the reply before
    // goes first.
    void Split(int, const TBytes& Request, std::vector<TLinePort::TPiece>& P) {
        const TBytes Reply = P[0].Bytes;
        const uint32_t Delay = P[0].Pause;
        const size_t L = Reply.size();
        const std::optional<T20Request> Q = DecodeRequest(Request);
        const bool Read = Q && (Q->Kind == T20RequestKind::rkReadIdNumber ||
                                Q->Kind == T20RequestKind::rkReadAddress ||
                                Q->Kind == T20RequestKind::rkReadTotals ||
                                Q->Kind == T20RequestKind::rkReadValues);
        int32_t Code = 0;
        const bool Ack = FrameComplete(Reply, Code) && Code == kvr::Ack;
        const TBytes AckByte(1, static_cast<char>(kvp::Ack));
        switch (Kind) {
            case TFault::Pieces: {
                // The whole reply still comes 20 ms before the time-out.
                const int64_t LineMs =
                    TLineTiming::DeviceAt(static_cast<int32_t>(Baud)).CharsMs(int64_t(L));
                const int64_t MaxPause =
                    std::min<int64_t>(300, int64_t(Timeout) - 20 - Delay - LineMs);
                if (L < 2 || MaxPause < 30 || !Hits()) break;
                const size_t Cut = 1 + Pick(Rnd, L - 1);
                const auto Pause = static_cast<uint32_t>(30 + Pick(Rnd, size_t(MaxPause - 29)));
                P = {{Reply.substr(0, Cut), Delay}, {Reply.substr(Cut), Pause}};
                break;
            }
            case TFault::StrayAck:
                if (Read && L > 0 && Hits())
                    P = {{AckByte, Delay}, {Reply, static_cast<uint32_t>(Pick(Rnd, 20))}};
                break;
            case TFault::DoubleAck:
                if (!Read && Ack && Hits())
                    P.push_back({AckByte, static_cast<uint32_t>(Pick(Rnd, 20))});
                break;
            case TFault::LateTail:
                if (L >= 2 && Hits()) {
                    const size_t K = 1 + Pick(Rnd, std::min<size_t>(4, L - 1));
                    P[0].Bytes.resize(L - K);
                    Spoiled = true;
                    const TBytes Held = Reply.substr(L - K);
                    if (!Tail.empty()) P.insert(P.begin(), {Tail, 0});
                    Tail = Held;
                    return;
                }
                break;
            default:
                break;
        }
        if (!Tail.empty()) {
            P.insert(P.begin(), {Tail, 0});
            Tail.clear();
        }
    }
    uint32_t Baud = static_cast<uint32_t>(kDeviceLine.BaudRate);
};

// The result of one read: whether it succeeded and the values it gave, each marked when an empty
// text means "not read" (shown "---") rather than a value.
struct TResult {
    bool Ok = true;
    std::vector<std::pair<TBytes, bool>> Fields;  // value, may be missing
    void Add(const TBytes& V, bool MayBeMissing = false) { Fields.emplace_back(V, MayBeMissing); }
};

enum class TOutcome : uint8_t { Correct, Failed, Missing, Wrong };

// A value left out reads as empty, or as "---" in the table.
bool IsMissing(const TBytes& V) {
    return V.empty() || V == kNoValue;
}

TOutcome Compare(const TResult& Got, const TResult& Want) {
    if (!Got.Ok) return TOutcome::Failed;
    if (Got.Fields.size() != Want.Fields.size()) return TOutcome::Wrong;
    bool missing = false;
    for (size_t i = 0; i < Got.Fields.size(); ++i) {
        if (Got.Fields[i].first == Want.Fields[i].first) continue;
        if (IsMissing(Got.Fields[i].first) && Want.Fields[i].second) {
            missing = true;
            continue;
        }
        return TOutcome::Wrong;
    }
    return missing ? TOutcome::Missing : TOutcome::Correct;
}

// The operations a trial runs: requests of the engine, and the commands of the front ends.
enum class TOp : uint8_t {
    ReadIdNumber,
    ReadAddress,
    ReadTotals,
    ReadValues,
    ReadIdCommand,
    ReadVersionCommand,
    ReadAllCommand,
    ReadAllFindingId,
    WriteValue,
    WriteAllCommand,
};
constexpr size_t kOpCount = 10;
const char* const kOpNames[kOpCount] = {
    "ReadIdNumber",  "ReadAddress",        "ReadTotals",     "ReadValues",
    "ReadIDCommand", "ReadVersionCommand", "ReadAllCommand", "ReadAllCommand without ID",
    "WriteValue",    "WriteAllCommand"};
constexpr size_t kReadOps = 8;  // the first eight only read

const std::vector<std::vector<int>> kLists = {
    {64, 70}, {64, 70, 50, 52, 55, 66, 72, 73, 74, 127}, {100, 124, 125, 94},  // caret mode
};

TParList ParList(const std::vector<int>& Codes) {
    TParList l(Codes.size());
    for (size_t i = 0; i < Codes.size(); ++i)
        InitPar(l[i], static_cast<uint16_t>(Codes[i]), "", "");
    return l;
}

TBytes Digits(TRandom& Rnd, size_t N) {
    TBytes s;
    for (size_t i = 0; i < N; ++i) s += static_cast<char>('0' + Pick(Rnd, 10));
    return s;
}

// The values of the device's list registers that the table can show.
TBytes ListValue(uint8_t Code, TRandom& Rnd) {
    if (Code == kvp::RegPriceFormat) return Pick(Rnd, 2) == 0 ? "6" : "7";
    return std::to_string(Pick(Rnd, 3));
}

// A new random device state: ID, addresses, modes, counters, version and register values.
void Randomize(TSimulator& Sim, TRandom& Rnd) {
    Sim.WithState([&](TSimState& S) {
        S.ID = static_cast<uint32_t>(1 + Pick(Rnd, 0xFFFFFFFDu));
        S.SoftVersion = Digits(Rnd, 3);
        const auto a1 = static_cast<uint8_t>(1 + Pick(Rnd, 255));
        auto a2 = static_cast<uint8_t>(1 + Pick(Rnd, 254));
        if (a2 >= a1) ++a2;
        S.Hoses[0].Addr = a1;
        S.Hoses[1].Addr = a2;
        const size_t totalDigits = 1 + Pick(Rnd, 16);
        for (auto& H : S.Hoses) {
            H.Mode = Pick(Rnd, 4) == 0 ? 0 : 1;
            H.Total1 = Digits(Rnd, totalDigits);
            H.Total2 = Digits(Rnd, totalDigits);
            for (auto& [code, value] : H.Regs) value = Digits(Rnd, value.size());
            for (const uint8_t code : {kvp::RegDisplays, kvp::RegPriceFormat})
                H.Regs[code] = ListValue(code, Rnd);
            H.Regs[kvp::RegMode] = std::to_string(H.Mode);
        }
        return 0;
    });
}

// A configuration to write: other addresses (apart from each other and from the device's), modes
// and values of the table's lists, as the hose records of Dev.
void NewConfiguration(TDev& Dev, const TSimState& S, TRandom& Rnd) {
    Dev.ID = S.ID;
    std::vector<uint8_t> Taken = {S.Hoses[0].Addr, S.Hoses[1].Addr};
    for (TRk& R : Dev.Rk) {
        uint8_t a = 0;
        do {
            a = static_cast<uint8_t>(1 + Pick(Rnd, 255));
        } while (std::find(Taken.begin(), Taken.end(), a) != Taken.end());
        Taken.push_back(a);
        R.Addr = a;
        R.Mode = Pick(Rnd, 4) == 0 ? 0 : 1;
        for (TPar& P : R.Pars) P.Text = ListValue(static_cast<uint8_t>(ParCode(P)), Rnd);
    }
}

// The device's value at one step of a write, and the value the step writes.
TBytes HeldAt(const TSimState& S, const TWriteStep& Step, const TDev& Dev) {
    const TSimHose& H = S.Hoses[Step.Hose];
    switch (Step.Kind) {
        case TWriteStep::wsAddress:
            return std::to_string(H.Addr);
        case TWriteStep::wsMode:
            return std::to_string(H.Mode);
        case TWriteStep::wsValue:
            return H.Regs.at(static_cast<uint8_t>(ParCode(Dev.Rk[Step.Hose].Pars[Step.Par])));
    }
    return {};
}
TBytes WrittenAt(const TWriteStep& Step, const TDev& Dev) {
    const TRk& R = Dev.Rk[Step.Hose];
    switch (Step.Kind) {
        case TWriteStep::wsAddress:
            return std::to_string(R.Addr);
        case TWriteStep::wsMode:
            return std::to_string(R.Mode);
        case TWriteStep::wsValue:
            return R.Pars[Step.Par].Text;
    }
    return {};
}

// A write-all's outcome against what the device holds before and after it.
TOutcome JudgeWrite(const TCommandResult& R, const std::vector<TWriteStep>& Steps,
                    const TDev& Written, const TSimState& Before, const TSimState& After) {
    if (R.Ok) {
        for (const TWriteStep& S : Steps)
            if (HeldAt(After, S, Written) != WrittenAt(S, Written)) return TOutcome::Wrong;
        return TOutcome::Correct;
    }
    if (R.Steps.empty()) {  // it says nothing was sent
        for (const TWriteStep& S : Steps)
            if (HeldAt(After, S, Written) != HeldAt(Before, S, Written)) return TOutcome::Wrong;
        return TOutcome::Failed;
    }
    for (const TStepReport& S : R.Steps) {
        const TBytes Want = WrittenAt(S.Step, Written);
        const TBytes Held = HeldAt(After, S.Step, Written);
        if (S.State == TStepState::ssWritten && Held != Want) return TOutcome::Wrong;
        const bool SaidNotWritten =
            S.State == TStepState::ssNotWritten || S.State == TStepState::ssNotSent;
        if (SaidNotWritten && Held == Want && HeldAt(Before, S.Step, Written) != Want)
            return TOutcome::Wrong;
    }
    return TOutcome::Failed;
}

// One device model with its table over a channel: runs the operations of the trials.
class TRunner {
public:
    explicit TRunner(TCanal& Canal)
        : Canal(Canal),
          Dev([&Canal](const TBytes& Q, TBytes& A) { return Canal.Exchange(Q, A); }),
          Rows(Dev) {}

    TResult Read(TOp Op, const TSimState& S, size_t Hose, size_t List) {
        T20& E = *Dev.Protocol;
        const TSimHose& H = S.Hoses[Hose];
        TResult r;
        const auto Session = [&](const std::function<int32_t()>& Request) {
            Canal.ComPort().Open();
            r.Ok = Request() == kvr::Ok;
            Canal.ComPort().Close();
        };
        switch (Op) {
            case TOp::ReadIdNumber: {
                uint32_t id = 0;
                Session([&] { return E.ReadIdNumber(id); });
                r.Add(std::to_string(id));
                break;
            }
            case TOp::ReadAddress: {
                uint8_t addr = 0, mode = 0;
                Session(
                    [&] { return E.ReadAddress(S.ID + static_cast<uint32_t>(Hose), addr, mode); });
                r.Add(std::to_string(addr) + "/" + std::to_string(mode));
                break;
            }
            case TOp::ReadTotals: {
                TBytes t1, t2;
                Session([&] { return E.ReadTotals(H.Addr, t1, t2); });
                r.Add(t1);
                r.Add(t2);
                break;
            }
            case TOp::ReadValues: {
                TParList l = ParList(kLists[List]);
                Session([&] { return E.ReadValues(H.Addr, l); });
                for (const TPar& p : l) r.Add(p.Text, true);
                break;
            }
            case TOp::ReadIdCommand:
            case TOp::ReadVersionCommand:
            case TOp::ReadAllCommand:
            case TOp::ReadAllFindingId: {
                for (TRowData& D : Rows.Rows) D.Cur = {"old", "old"};
                const std::string Id = Op == TOp::ReadAllCommand || Op == TOp::ReadVersionCommand
                                           ? std::to_string(S.ID)
                                           : "";
                const TCommandResult R = Op == TOp::ReadIdCommand ? ReadIDCommand(Dev, Canal)
                                         : Op == TOp::ReadVersionCommand
                                             ? ReadVersionCommand(Dev, Canal, Id)
                                             : ReadAllCommand(Dev, Rows, Canal, Id);
                r.Ok = R.Ok;
                r.Add(std::to_string(R.ID));
                r.Add(R.Version.Change == TFieldChange::fcSet ? R.Version.Text : TBytes(), true);
                r.Add(R.IdField.Text);
                for (const TRowData& D : Rows.Rows) {
                    r.Add(D.Cur[0], true);
                    r.Add(D.Cur[1], true);
                }
                break;
            }
            default:
                break;
        }
        return r;
    }

    TCanal& Canal;
    TDev Dev;
    TRows Rows;
};

struct TRow {
    int64_t Trials = 0;
    std::array<int64_t, 4> Outcomes{};
    int64_t Refused = 0;  // failed or values missing though the device answered rightly
};

// The channel's log of the trial that runs.
struct TTrialLog : TLogLines {
    std::vector<std::string> Lines;
    void Add(const std::string& Line) override { Lines.push_back(Line); }
};

bool ArgValue(int& I, int Argc, char** Argv, const char* Name, const char*& Value) {
    if (std::strcmp(Argv[I], Name) != 0 || I + 1 >= Argc) return false;
    Value = Argv[++I];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t exchangesWanted = 100000;
    double seconds = 120;
    uint64_t seed = 1;
    double rate = 0.5;
    int64_t show = 0;
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* v = nullptr;
        if (ArgValue(i, argc, argv, "--exchanges", v)) {
            exchangesWanted = std::atoll(v);
        } else if (ArgValue(i, argc, argv, "--seconds", v)) {
            seconds = std::atof(v);
        } else if (ArgValue(i, argc, argv, "--seed", v)) {
            seed = std::strtoull(v, nullptr, 10);
        } else if (ArgValue(i, argc, argv, "--rate", v)) {
            rate = std::atof(v);
        } else if (ArgValue(i, argc, argv, "--only", v)) {
            only = v;
        } else if (ArgValue(i, argc, argv, "--show", v)) {
            show = std::atoll(v);
        } else if (std::strcmp(argv[i], "--late") == 0) {
            // every kind runs now, the late replies too
        } else {
            std::fprintf(stderr,
                         "usage: bench_soak [--exchanges N] [--seconds S] [--seed N] [--rate R] "
                         "[--show N] [--only TEXT]\n");
            return 2;
        }
    }

    TFakeClock clock;
    TSimulator sim;
    TPlan plan;
    plan.Rate = rate;
    plan.Rnd.seed(seed);
    TRandom rnd(seed ^ 0x9E3779B97F4A7C15ull);

    // The line under test, and a clean one to a copy of the device for the expected reads.
    TLinePort line(sim, clock);
    line.Deaf = [&plan](int N) { return plan.Deaf(N); };
    line.Shape = [&plan](int N, TBytes& Reply, uint32_t& Delay) { plan.Shape(N, Reply, Delay); };
    line.Split = [&plan](int N, const TBytes& Request, std::vector<TLinePort::TPiece>& P) {
        plan.Split(N, Request, P);
    };
    TCanal canal(clock);
    canal.ComPort().Port = "line";
    canal.ComPort().SetFactory(line.Factory());
    TTrialLog trialLog;
    canal.Log().Lines = &trialLog;
    plan.Timeout = static_cast<uint32_t>(canal.Timeout());
    plan.Baud = static_cast<uint32_t>(canal.ComPort().Settings.BaudRate);
    plan.Guard = static_cast<uint32_t>(canal.GuardTime());
    TFakeClock goldenClock;
    TSimulator goldenSim;
    TLinePort goldenLine(goldenSim, goldenClock);
    TCanal goldenCanal(goldenClock);
    goldenCanal.ComPort().Port = "line";
    goldenCanal.ComPort().SetFactory(goldenLine.Factory());

    TRunner faulty(canal), golden(goldenCanal);

    std::vector<size_t> kinds;
    for (size_t k = 0; k < kKindCount; ++k)
        if (only == nullptr || k == 0 || std::strstr(kKinds[k].Name, only) != nullptr)
            kinds.push_back(k);
    std::array<TRow, kKindCount> rows{};
    int64_t trials = 0, goldenFailures = 0;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::array<std::array<int64_t, kOpCount>, kKindCount> wrongByOp{}, refusedByOp{};
    std::array<int64_t, kOpCount> goldenByOp{};
    const auto exchanges = [&canal] { return static_cast<int64_t>(canal.ExchangeCount()); };
    while (exchanges() < exchangesWanted && elapsed() < seconds) {
        if (trials % 64 == 0) Randomize(sim, rnd);
        const size_t k = kinds[Pick(rnd, kinds.size())];
        const TFault kind = kKinds[k].Kind;
        // Faults inside the data need a data frame: those trials only read; a reply later than
        // the guard is a matter of a read-all without ID.
        const bool dataOnly =
            kind == TFault::Bit6 || kind == TFault::PairBit6 || kind == TFault::Burst;
        auto op = static_cast<TOp>(Pick(rnd, dataOnly ? kReadOps : kOpCount));
        if (kind == TFault::LateGuard) op = TOp::ReadAllFindingId;
        // A second ACK follows a write's ACK: the trials write.
        if (kind == TFault::DoubleAck)
            op = Pick(rnd, 2) == 0 ? TOp::WriteValue : TOp::WriteAllCommand;
        const size_t hose = Pick(rnd, 2), list = Pick(rnd, kLists.size());
        const TSimState before = sim.Snapshot();

        plan.Begin(kind);
        trialLog.Lines.clear();
        line.EchoRequests =
            kind == TFault::Echo || kind == TFault::EchoOnly || kind == TFault::EchoNak;
        TOutcome outcome = TOutcome::Correct;
        if (op == TOp::WriteAllCommand) {
            NewConfiguration(faulty.Dev, before, rnd);
            faulty.Rows.FillTree();
            const std::vector<TWriteStep> steps = faulty.Dev.WriteSteps();
            TDev written([](const TBytes&, TBytes&) { return kvr::Ok; });
            written.Rk = faulty.Dev.Rk;
            const TCommandResult r =
                WriteAllCommand(faulty.Dev, faulty.Rows, canal, std::to_string(before.ID));
            outcome = JudgeWrite(r, steps, written, before, sim.Snapshot());
        } else if (op == TOp::WriteValue) {
            // The value the device holds: the device ends as it began.
            const TSimHose& H = before.Hoses[hose];
            const uint8_t code = H.Mode == 0 ? kvp::RegMode : kvp::RegPriceFormat;
            const TBytes value = code == kvp::RegMode ? std::to_string(H.Mode) : H.Regs.at(code);
            canal.ComPort().Open();
            const int32_t rc = faulty.Dev.Protocol->WriteValue(H.Addr, code, value);
            canal.ComPort().Close();
            outcome = rc == kvr::Ok ? TOutcome::Correct : TOutcome::Failed;
        } else {
            goldenSim.WithState([&](TSimState& S) { S = before; });
            const TResult want = golden.Read(op, before, hose, list);
            if (!want.Ok) {
                ++goldenFailures;
                ++goldenByOp[static_cast<size_t>(op)];
                plan.Kind = TFault::None;
                line.EchoRequests = false;
                continue;
            }
            const TResult got = faulty.Read(op, before, hose, list);
            outcome = Compare(got, want);
            // A read leaves the device as it was.
            const TSimState after = sim.Snapshot();
            if (after.Hoses[0].Regs != before.Hoses[0].Regs ||
                after.Hoses[1].Regs != before.Hoses[1].Regs)
                outcome = TOutcome::Wrong;
        }
        plan.Kind = TFault::None;
        line.EchoRequests = false;
        clock.Advance(1000);  // the user's pause before the next command
        if (op == TOp::WriteAllCommand || op == TOp::WriteValue)
            Randomize(sim, rnd);  // the next trials on a device of known state
        ++trials;
        ++rows[k].Trials;
        ++rows[k].Outcomes[static_cast<size_t>(outcome)];
        if (outcome == TOutcome::Wrong) ++wrongByOp[k][static_cast<size_t>(op)];
        const bool refused =
            (outcome == TOutcome::Failed || outcome == TOutcome::Missing) && !plan.Spoiled;
        if (refused) {
            ++rows[k].Refused;
            ++refusedByOp[k][static_cast<size_t>(op)];
        }
        if ((refused || outcome == TOutcome::Wrong) && show > 0) {
            --show;
            std::fprintf(stderr, "%s of %s under \"%s\":\n",
                         refused ? "a right answer refused" : "a wrong outcome",
                         kOpNames[static_cast<size_t>(op)], kKinds[k].Name);
            for (const std::string& l : trialLog.Lines) std::fprintf(stderr, "  %s\n", l.c_str());
        }
    }

    std::printf(
        "bench_soak: seed %llu, rate %.2f, %lld trials, %lld exchanges, %lld replies "
        "(%lld hit), %.1f s\n\n",
        static_cast<unsigned long long>(seed), rate, static_cast<long long>(trials),
        static_cast<long long>(exchanges()), static_cast<long long>(plan.Replies),
        static_cast<long long>(plan.Hit), elapsed());
    std::printf(
        "| fault on the line | trials | correct | failed as reported | values missing "
        "(---) | wrong outcome | refused right answer |\n|---|---:|---:|---:|---:|---:|---:|\n");
    bool bad = goldenFailures != 0;
    for (const size_t k : kinds) {
        const TRow& r = rows[k];
        std::printf("| %s%s | %lld | %lld | %lld | %lld | %lld | %lld |\n", kKinds[k].Name,
                    kKinds[k].Detectable ? "" : " (undetectable)", static_cast<long long>(r.Trials),
                    static_cast<long long>(r.Outcomes[0]), static_cast<long long>(r.Outcomes[1]),
                    static_cast<long long>(r.Outcomes[2]), static_cast<long long>(r.Outcomes[3]),
                    static_cast<long long>(r.Refused));
        if (kKinds[k].Detectable && (r.Outcomes[3] != 0 || r.Refused != 0)) bad = true;
    }
    // Where wrong outcomes came from, by operation.
    for (const size_t k : kinds) {
        for (size_t o = 0; o < kOpCount; ++o)
            if (wrongByOp[k][o] != 0)
                std::fprintf(stderr, "wrong outcomes of %s under \"%s\": %lld\n", kOpNames[o],
                             kKinds[k].Name, static_cast<long long>(wrongByOp[k][o]));
    }
    for (const size_t k : kinds) {
        for (size_t o = 0; o < kOpCount; ++o)
            if (refusedByOp[k][o] != 0)
                std::fprintf(stderr, "right answers refused by %s under \"%s\": %lld\n",
                             kOpNames[o], kKinds[k].Name,
                             static_cast<long long>(refusedByOp[k][o]));
    }
    for (size_t o = 0; o < kOpCount; ++o)
        if (goldenByOp[o] != 0)
            std::fprintf(stderr, "%s failed without faults: %lld\n", kOpNames[o],
                         static_cast<long long>(goldenByOp[o]));
    if (goldenFailures != 0)
        std::printf("\n%lld operations failed without faults\n",
                    static_cast<long long>(goldenFailures));
    return bad ? 1 : 0;
}
