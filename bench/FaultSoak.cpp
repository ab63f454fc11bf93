// Fault soak: the engine and the device model over the channel on the simulator's in-process port,
// with random faults in the device's replies. Each trial is one command in its own port session
// (open, one operation, close); while it runs, each reply the simulator sends is hit by the
// trial's fault kind with the given rate. The outcome is compared with the same operation run
// without faults: correct, failed as reported (a nonzero code), values missing (success with an
// empty value, shown "---") or wrong data (success with a value that differs). Time is a fake
// clock, so time-outs cost nothing; the bounds are a number of channel exchanges and seconds.
//
//   bench_soak [--exchanges N] [--seconds S] [--seed N] [--rate R] [--late]
//
// Exit code 1 when a fault the protocol can detect ended with wrong data.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "channel/uCanal.h"
#include "channel/uClock.h"
#include "device/uParams.h"
#include "protocol/u2_0.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimPort.h"
#include "sim/uSimulator.h"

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
    {TFault::PairBit6, "bit 6 of a data byte and of its complement", false},
    {TFault::Burst, "two data bytes changed, pairs and check code kept", false},
    {TFault::Late, "late: the reply 1-100 ms after the time-out", true},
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

// One fault of the kind in one reply (Late only delays it, which the port does).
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
        case TFault::None:
        case TFault::Late:
            break;
    }
    return R;
}

// What the port does to the replies of the trial that runs.
struct TPlan {
    TFault Kind = TFault::None;
    double Rate = 0.5;
    uint32_t Timeout = 400;
    TRandom Rnd;
    int64_t Replies = 0;
    int64_t Hit = 0;

    // The reply as it goes on the line, and how long after the request it starts.
    TBytes Apply(const TBytes& Reply, uint32_t& Delay) {
        Delay = 0;
        ++Replies;
        if (Kind == TFault::None || Reply.empty()) return Reply;
        if (std::uniform_real_distribution<double>(0, 1)(Rnd) >= Rate) return Reply;
        ++Hit;
        if (Kind == TFault::Late) {
            Delay = Timeout + 1 + static_cast<uint32_t>(Pick(Rnd, 100));
            return Reply;
        }
        return Garble(Kind, Reply, Rnd);
    }
};

// The simulator's port with the plan's faults in its replies: each reply is taken whole from the
// simulator's own port (unpaced), garbled, and then arrives one character time (11 bits) per
// byte. Clearing discards only what has arrived, as on a line.
class TFaultPort : public TSerialPort {
public:
    TFaultPort(TSimulator& Sim, TFakeClock& Clock, TPlan& Plan)
        : Inner(Sim, Clock, false), Clock(Clock), Plan(Plan) {}
    void Open(const std::string& Name, const TPortSettings& Settings) override {
        Inner.Open(Name, Settings);
        Baud = Settings.BaudRate > 0 ? Settings.BaudRate : 4800;
        Line.clear();
    }
    void Close() override {
        Inner.Close();
        Line.clear();
    }
    bool Connected() const override { return Inner.Connected(); }
    void ClearBuffer(bool Input, bool Output) override {
        Inner.ClearBuffer(Input, Output);
        if (!Input) return;
        const uint32_t now = Clock.GetTickCount();
        while (!Line.empty() && Arrived(Line.front().second, now)) Line.pop_front();
    }
    int32_t WriteStr(const TBytes& Str) override {
        const int32_t n = Inner.WriteStr(Str);
        TBytes reply;
        Inner.ReadStr(reply, 1 << 16);
        uint32_t delay = 0;
        const TBytes out = Plan.Apply(reply, delay);
        uint32_t start = Clock.GetTickCount() + delay;
        if (!Line.empty() && static_cast<int32_t>(Line.back().second - start) > 0)
            start = Line.back().second;  // the line is still busy
        for (size_t k = 0; k < out.size(); ++k) {
            const auto at = static_cast<uint32_t>(((k + 1) * 11 * 1000 + Baud - 1) / Baud);
            Line.emplace_back(out[k], start + at);
        }
        return n;
    }
    int32_t ReadStr(TBytes& Str, int32_t Count) override {
        Str.clear();
        const uint32_t now = Clock.GetTickCount();
        while (Count-- > 0 && !Line.empty() && Arrived(Line.front().second, now)) {
            Str += Line.front().first;
            Line.pop_front();
        }
        return static_cast<int32_t>(Str.size());
    }

private:
    static bool Arrived(uint32_t At, uint32_t Now) { return static_cast<int32_t>(Now - At) >= 0; }

    TSimPort Inner;
    TFakeClock& Clock;
    TPlan& Plan;
    size_t Baud = 4800;
    std::deque<std::pair<char, uint32_t>> Line;  // byte, tick of its arrival
};

// The result of one operation: its code and the values it gave, each marked when an empty text
// means "not read" (shown "---") rather than a value.
struct TResult {
    int32_t Code = 0;
    std::vector<std::pair<TBytes, bool>> Fields;  // value, may be empty
    void Add(const TBytes& V, bool MayBeEmpty = false) { Fields.emplace_back(V, MayBeEmpty); }
};

enum class TOutcome : uint8_t { Correct, Failed, Missing, Wrong };

TOutcome Compare(const TResult& Got, const TResult& Want) {
    if (Got.Code != kvr::Ok) return TOutcome::Failed;
    if (Got.Fields.size() != Want.Fields.size()) return TOutcome::Wrong;
    bool missing = false;
    for (size_t i = 0; i < Got.Fields.size(); ++i) {
        if (Got.Fields[i].first == Want.Fields[i].first) continue;
        if (Got.Fields[i].first.empty() && Want.Fields[i].second) {
            missing = true;
            continue;
        }
        return TOutcome::Wrong;
    }
    return missing ? TOutcome::Missing : TOutcome::Correct;
}

// The operations a trial runs: engine requests and whole-device operations.
enum class TOp : uint8_t {
    ReadIdNumber,
    ReadAddress,
    ReadTotals,
    ReadValues,
    ReadVersion,
    ReadAll,
    ReadAllFindingId,
    WriteValue,
    WriteAll,
};
constexpr size_t kOpCount = 9;
constexpr size_t kReadOps = 7;  // the first seven only read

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
            H.Regs[kvp::RegMode] = std::to_string(H.Mode);
        }
        return 0;
    });
}

// Runs operations on one engine and device model whose exchange is given.
class TRunner {
public:
    explicit TRunner(TExchangeProc Proc) : Dev(std::move(Proc)) {}

    TResult Run(TOp Op, const TSimState& S, size_t Hose, size_t List) {
        T20& E = *Dev.Protocol;
        const TSimHose& H = S.Hoses[Hose];
        TResult r;
        switch (Op) {
            case TOp::ReadIdNumber: {
                uint32_t id = 0;
                r.Code = E.ReadIdNumber(id);
                r.Add(std::to_string(id));
                break;
            }
            case TOp::ReadAddress: {
                uint8_t addr = 0, mode = 0;
                r.Code = E.ReadAddress(S.ID + static_cast<uint32_t>(Hose), addr, mode);
                r.Add(std::to_string(addr) + "/" + std::to_string(mode));
                break;
            }
            case TOp::ReadTotals: {
                TBytes t1, t2;
                r.Code = E.ReadTotals(H.Addr, t1, t2);
                r.Add(t1);
                r.Add(t2);
                break;
            }
            case TOp::ReadValues: {
                TParList l = ParList(kLists[List]);
                r.Code = E.ReadValues(H.Addr, l);
                for (const TPar& p : l) r.Add(p.Text, true);
                break;
            }
            case TOp::ReadVersion:
                Dev.ID = S.ID;
                r.Code = Dev.ReadVersion();
                r.Add(Dev.SoftVersion);
                break;
            case TOp::ReadAll:
            case TOp::ReadAllFindingId:
                Dev.ID = Op == TOp::ReadAll ? S.ID : 0;
                Dev.SoftVersion.clear();
                r.Code = Dev.ReadAll();
                r.Add(std::to_string(Dev.ID));
                r.Add(Dev.SoftVersion, true);  // a failed version read does not stop ReadAll
                for (const TRk& R : Dev.Rk) {
                    r.Add(std::to_string(R.Addr) + "/" + std::to_string(R.Mode));
                    r.Add(R.Total);
                    for (const TPar& p : R.Pars) r.Add(p.Text, true);
                }
                break;
            case TOp::WriteValue: {
                // The value the device holds: the device ends as it began.
                const uint8_t code = H.Mode == 0 ? kvp::RegMode : kvp::RegPriceFormat;
                const TBytes value =
                    code == kvp::RegMode ? std::to_string(H.Mode) : H.Regs.at(code);
                r.Code = E.WriteValue(H.Addr, code, value);
                break;
            }
            case TOp::WriteAll:
                Dev.ID = S.ID;
                for (size_t i = 0; i < 2; ++i) {
                    TRk& R = Dev.Rk[i];
                    R.Addr = S.Hoses[i].Addr;
                    R.Mode = S.Hoses[i].Mode;
                    for (TPar& p : R.Pars)
                        p.Text = S.Hoses[i].Regs.at(static_cast<uint8_t>(ParCode(p)));
                }
                r.Code = Dev.WriteAll();
                break;
        }
        return r;
    }

    TDev Dev;
};

// The device state a write must leave as it was.
TBytes StateText(const TSimState& S) {
    TBytes t = std::to_string(S.ID) + S.SoftVersion;
    for (const auto& H : S.Hoses) {
        t += "|" + std::to_string(H.Addr) + "/" + std::to_string(H.Mode) + H.Total1 + H.Total2;
        for (const auto& [code, value] : H.Regs) t += std::to_string(code) + "=" + value;
    }
    return t;
}

struct TRow {
    int64_t Trials = 0;
    std::array<int64_t, 4> Outcomes{};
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
    bool late = false;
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
        } else if (std::strcmp(argv[i], "--late") == 0) {
            late = true;
        } else {
            std::fprintf(stderr,
                         "usage: bench_soak [--exchanges N] [--seconds S] [--seed N] [--rate R] "
                         "[--late]\n");
            return 2;
        }
    }

    TFakeClock clock;
    TSimulator sim;
    TPlan plan;
    plan.Rate = rate;
    plan.Rnd.seed(seed);
    TRandom rnd(seed ^ 0x9E3779B97F4A7C15ull);

    TCanal canal(clock);
    plan.Timeout = static_cast<uint32_t>(canal.Timeout);
    canal.ComPort->Port = "sim";
    canal.ComPort->SetFactory(
        [&](const std::string&) { return std::make_unique<TFaultPort>(sim, clock, plan); });
    int64_t exchanges = 0;
    TRunner faulty([&](const TBytes& Q, TBytes& A) {
        ++exchanges;
        return canal.Exchange(Q, A);
    });
    TRunner golden([&](const TBytes& Q, TBytes& A) {
        A = sim.Answer(Q);
        return kvr::Ok;
    });

    std::vector<size_t> kinds;
    for (size_t k = 0; k < kKindCount; ++k) {
        if (kKinds[k].Kind != TFault::Late || late) kinds.push_back(k);
    }
    std::array<TRow, kKindCount> rows{};
    int64_t trials = 0, goldenFailures = 0;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    while (exchanges < exchangesWanted && elapsed() < seconds) {
        if (trials % 64 == 0) Randomize(sim, rnd);
        const size_t k = kinds[Pick(rnd, kinds.size())];
        const TFault kind = kKinds[k].Kind;
        // Faults inside the data need a data frame: those trials only read.
        const bool dataOnly =
            kind == TFault::Bit6 || kind == TFault::PairBit6 || kind == TFault::Burst;
        const auto op = static_cast<TOp>(Pick(rnd, dataOnly ? kReadOps : kOpCount));
        const size_t hose = Pick(rnd, 2), list = Pick(rnd, kLists.size());
        const TSimState before = sim.Snapshot();

        const TResult want = golden.Run(op, before, hose, list);
        if (want.Code != kvr::Ok) {
            ++goldenFailures;
            continue;
        }
        plan.Kind = kind;
        canal.ComPort->Open();
        const TResult got = faulty.Run(op, before, hose, list);
        canal.ComPort->Close();
        plan.Kind = TFault::None;
        clock.Advance(1000);  // the user's pause before the next command

        TOutcome outcome = Compare(got, want);
        if (StateText(sim.Snapshot()) != StateText(before)) outcome = TOutcome::Wrong;
        ++trials;
        ++rows[k].Trials;
        ++rows[k].Outcomes[static_cast<size_t>(outcome)];
    }

    std::printf(
        "bench_soak: seed %llu, rate %.2f, %lld trials, %lld exchanges, %lld replies "
        "(%lld hit), %.1f s\n\n",
        static_cast<unsigned long long>(seed), rate, static_cast<long long>(trials),
        static_cast<long long>(exchanges), static_cast<long long>(plan.Replies),
        static_cast<long long>(plan.Hit), elapsed());
    std::printf(
        "| fault in a reply | trials | correct | failed as reported | values missing "
        "(---) | wrong data |\n|---|---:|---:|---:|---:|---:|\n");
    bool bad = goldenFailures != 0;
    for (const size_t k : kinds) {
        const TRow& r = rows[k];
        std::printf("| %s | %lld | %lld | %lld | %lld | %lld |\n", kKinds[k].Name,
                    static_cast<long long>(r.Trials), static_cast<long long>(r.Outcomes[0]),
                    static_cast<long long>(r.Outcomes[1]), static_cast<long long>(r.Outcomes[2]),
                    static_cast<long long>(r.Outcomes[3]));
        if (kKinds[k].Detectable && r.Outcomes[3] != 0) bad = true;
    }
    if (goldenFailures != 0)
        std::printf("\n%lld operations failed without faults\n",
                    static_cast<long long>(goldenFailures));
    return bad ? 1 : 0;
}
