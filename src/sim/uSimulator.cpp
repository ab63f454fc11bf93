// The built-in device simulator: replies per decoded request, faults and the state file.
#include "sim/uSimulator.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/uErrorText.h"
#include "common/uFileReplace.h"
#include "protocol/uBase20.h"  // RegisterWidth
#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"

namespace kv {

namespace {

// "Файл состояния «PATH»", as the messages about the state file begin.
std::string StatePlace(const std::string& Path) {
    return "Файл состояния «" + Path + "»";
}

// Upper limit for a litre counter given in the state file. ReadTotals sends both counters back to
// back, so two loaded counters make at most 32 digits of reply.
constexpr int kMaxTotalDigits = 16;

// A one-byte reply with no frame around it. ApplyFault tells it from a framed reply by its size.
TBytes Short(uint8_t Reply) {
    return TBytes(1, static_cast<char>(Reply));
}

// A register the state keeps per hose and a write may change: one with a width, but the version.
bool Writable(uint8_t Code) {
    // A width of 0 or less marks a code that is no register. The version is left out because
    // HoseValue answers it from SoftVersion, not from Regs.
    return RegisterWidth(Code) > 0 && Code != kvp::RegVersion;
}

// The mode as the device shows it: one decimal digit.
char ModeDigit(const TSimHose& Hose) {
    // The remainder keeps the result a digit whatever Mode holds: 12 shows as '2'.
    return static_cast<char>('0' + Hose.Mode % 10);
}

TBytes ApplyFault(TSimFault Fault, const TBytes& Reply) {
    const bool frame = Reply.size() >= 3;
    switch (Fault) {
        case TSimFault::sfNone:
            return Reply;
        case TSimFault::sfSilence:
            return {};
        case TSimFault::sfGarbled: {
            if (!frame)
                return Short(kvp::FrameStart) +
                       static_cast<char>(static_cast<uint8_t>(Reply[0]) | 0x40);
            TBytes r = Reply;
            r.back() = static_cast<char>(r.back() ^ 0x01);
            return r;
        }
        case TSimFault::sfTruncated:
            if (!frame) return Short(kvp::FrameStart);
            return Reply.substr(0, Reply.size() - 3);
        case TSimFault::sfNak:
            return Short(kvp::Nak);
    }
    return Reply;
}

// The next number of a seed's sequence (splitmix64), the seed moved on.
uint64_t NextRandom(uint64_t& Seed) {
    uint64_t z = (Seed += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The limit of ten digits keeps stoull from overflowing: 9999999999 still fits 64 bits, and Max is
// then checked on the number. V is already overwritten when a number above Max is refused.
bool ParseUnsigned(const std::string& S, uint64_t Max, uint64_t& V) {
    if (S.empty() || S.size() > 10 || !AllDigits(S)) return false;
    V = std::stoull(S);
    return V <= Max;
}

// What a state file gives, read into copies first so that a bad file changes nothing.
struct TStateDraft {
    uint32_t ID = 0;
    TBytes SoftVersion;
    std::array<TSimHose, 2> Hoses;
};

// Each Take... reads one value of the state file into its place; false with the reason when the
// value does not fit.

bool TakeRegister(const std::string& Code, const std::string& Value, TSimHose& Hose,
                  std::string& Why) {
    uint64_t v = 0;
    if (!ParseUnsigned(Code, 255, v) || !Writable(static_cast<uint8_t>(v))) {
        Why = "регистр " + Code + " не записывается";
        return false;
    }
    const auto w = static_cast<size_t>(RegisterWidth(static_cast<uint8_t>(v)));
    if (Value.size() != w || !AllDigits(Value)) {
        Why = "у регистра " + Code + " должно быть цифр: " + std::to_string(w);
        return false;
    }
    Hose.Regs[static_cast<uint8_t>(v)] = Value;
    return true;
}

// A hose's key after "hoseN."; other keys are ignored.
bool TakeHoseValue(const std::string& Field, const std::string& Value, TSimHose& Hose,
                   std::string& Why) {
    uint64_t v = 0;
    if (Field == "addr") {
        if (!ParseUnsigned(Value, 255, v) || v == 0) {
            Why = "сетевой адрес — число от 1 до 255";
            return false;
        }
        Hose.Addr = static_cast<uint8_t>(v);
    } else if (Field == "mode" || Field == "reg50") {
        if (Value.size() != 1 || !AllDigits(Value)) {
            Why = "режим — одна цифра";
            return false;
        }
        Hose.Mode = static_cast<uint8_t>(Value[0] - '0');
    } else if (Field == "total1" || Field == "total2") {
        if (!AllDigits(Value) || Value.size() > kMaxTotalDigits) {
            Why = "счетчик литров — от 1 до " + std::to_string(kMaxTotalDigits) + " цифр";
            return false;
        }
        (Field == "total1" ? Hose.Total1 : Hose.Total2) = Value;
    } else if (Field.size() > 3 && Field.compare(0, 3, "reg") == 0) {
        return TakeRegister(Field.substr(3), Value, Hose, Why);
    }
    return true;
}

// One "key=value" of the state file; unknown keys are ignored.
bool TakeStateValue(const std::string& Key, const std::string& Value, TStateDraft& Draft,
                    std::string& Why) {
    uint64_t v = 0;
    if (Key == "id") {
        if (!ParseUnsigned(Value, 0xFFFFFFFFu, v)) {
            Why = "ID-номер — число от 0 до 4294967295";
            return false;
        }
        Draft.ID = static_cast<uint32_t>(v);
    } else if (Key == "version") {
        if (Value.size() != 3 || !AllDigits(Value)) {
            Why = "версия ПО — 3 цифры";
            return false;
        }
        Draft.SoftVersion = Value;
    } else if (Key.size() > 6 && Key.compare(0, 4, "hose") == 0 &&
               (Key[4] == '1' || Key[4] == '2') && Key[5] == '.') {
        return TakeHoseValue(Key.substr(6), Value, Draft.Hoses[static_cast<size_t>(Key[4] - '1')],
                             Why);
    }
    return true;
}

// One line of the state file: blank, a comment or "key=value".
bool TakeStateLine(const std::string& Text, TStateDraft& Draft, std::string& Why) {
    const std::string Line = Trim(Text);
    if (Line.empty() || Line[0] == '#') return true;
    const auto eq = Line.find('=');
    if (eq == std::string::npos) {
        Why = "нужна строка «ключ=значение»";
        return false;
    }
    return TakeStateValue(Trim(Line.substr(0, eq)), Trim(Line.substr(eq + 1)), Draft, Why);
}

}  // namespace

const char* SimFaultName(TSimFault Fault) {
    switch (Fault) {
        case TSimFault::sfNone:
            return "none";
        case TSimFault::sfSilence:
            return "silence";
        case TSimFault::sfGarbled:
            return "garbled";
        case TSimFault::sfTruncated:
            return "truncated";
        case TSimFault::sfNak:
            return "nak";
    }
    return "none";
}

bool ParseSimFault(const std::string& Name, TSimFault& Fault) {
    for (const TSimFault f : {TSimFault::sfNone, TSimFault::sfSilence, TSimFault::sfGarbled,
                              TSimFault::sfTruncated, TSimFault::sfNak}) {
        if (SameText(Name, SimFaultName(f))) {
            Fault = f;
            return true;
        }
    }
    return false;
}

// Starts with hoses at addresses 1 and 2 and every writable register filled with zeros to its
// width; the two registers that need another start value are set after that loop.
TSimulator::TSimulator(uint32_t ID) {
    State.ID = ID;
    for (int h = 0; h < 2; ++h) {
        TSimHose& hose = State.Hoses[h];
        hose.Addr = static_cast<uint8_t>(h + 1);
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not
        // end.
        for (int c = 0; c < 256; ++c) {
            const auto code = static_cast<uint8_t>(c);
            if (Writable(code))
                hose.Regs[code] = TBytes(static_cast<size_t>(RegisterWidth(code)), '0');
        }
        hose.Regs[kvp::RegDisplays] = TBytes(1, '1');
        hose.Regs[kvp::RegPriceFormat] = TBytes(1, '6');
        SyncModeReg(hose);
    }
}

TSimState TSimulator::Snapshot() const {
    std::lock_guard<std::mutex> guard(Lock);
    return State;
}

// Takes the lock itself, so it must not be called from code that already holds it, such as the
// helpers of Answer: std::mutex is not recursive.
bool TSimulator::Echo() const {
    std::lock_guard<std::mutex> guard(Lock);
    return State.Echo;
}

// Hose is an index, 0 or 1, not a network address. A wrong index or an unknown code gives an empty
// value.
TBytes TSimulator::RegValue(int Hose, uint8_t Code) const {
    std::lock_guard<std::mutex> guard(Lock);
    if (Hose < 0 || Hose > 1 || RegisterWidth(Code) <= 0) return {};
    return HoseValue(State.Hoses[static_cast<size_t>(Hose)], Code);
}

// The caller holds Lock and has checked that the code has a positive width, as a negative one
// would turn into a huge size in the last line.
TBytes TSimulator::HoseValue(const TSimHose& Hose, uint8_t Code) const {
    if (Code == kvp::RegVersion) return State.SoftVersion;
    if (Code == kvp::RegMode) return TBytes(1, ModeDigit(Hose));
    const auto it = Hose.Regs.find(Code);
    if (it != Hose.Regs.end()) return it->second;
    return TBytes(static_cast<size_t>(RegisterWidth(Code)), '0');
}

TBytes TSimulator::Answer(const TBytes& Request) {
    std::lock_guard<std::mutex> guard(Lock);
    for (auto& hose : State.Hoses) SyncModeReg(hose);
    const std::optional<T20Request> req = DecodeRequest(Request);
    if (!req) return {};
    // Whether this reply, if there is one, is among those the fault hits.
    // A chance draw moves the seed on only for a reply that goes out.
    uint64_t seed = State.FaultRandom;
    const bool due =
        State.FaultEvery <= 1 ||
        (State.FaultRandom != 0 ? NextRandom(seed) % static_cast<uint64_t>(State.FaultEvery) == 0
                                : (State.Requests + 1) % State.FaultEvery == 0);
    const bool hit = State.Fault != TSimFault::sfNone && State.FaultCount != 0 && due;
    // A refused or lost request changes nothing: keep the hoses to put them back.
    const bool refused =
        hit && (State.Fault == TSimFault::sfNak || State.Fault == TSimFault::sfSilence);
    const std::array<TSimHose, 2> before = refused ? State.Hoses : std::array<TSimHose, 2>{};
    TBytes reply = Reply(*req);
    if (reply.empty()) return {};  // meant for nobody here

    ++State.Requests;
    if (State.FaultRandom != 0) State.FaultRandom = seed == 0 ? 1 : seed;
    if (refused) State.Hoses = before;
    if (State.Fault == TSimFault::sfNone) return reply;
    if (State.FaultCount == 0) {
        State.Fault = TSimFault::sfNone;
        State.FaultCount = -1;
        return reply;
    }
    if (!hit) return reply;
    TBytes faulty = ApplyFault(State.Fault, reply);
    if (State.FaultCount > 0 && --State.FaultCount == 0) {
        State.Fault = TSimFault::sfNone;
        State.FaultCount = -1;
    }
    return faulty;
}

// Mode is the master value and the register a copy of it, so call this after changing Mode by any
// way that does not write the register too.
void TSimulator::SyncModeReg(TSimHose& Hose) {
    Hose.Regs[kvp::RegMode] = TBytes(1, ModeDigit(Hose));
}

TBytes TSimulator::Reply(const T20Request& R) {
    if (R.Addr == 0) {
        // Line-wide requests; anything else sent to the line is answered by nobody.
        switch (R.Kind) {
            case T20RequestKind::rkReadIdNumber:
                return EncodeReply(std::to_string(State.ID));
            case T20RequestKind::rkReadAddress:
                return AnswerReadAddress(R);
            case T20RequestKind::rkWriteAddress:
                return AnswerWriteAddress(R);
            default:
                return {};
        }
    }
    TSimHose* hose = HoseAt(R.Addr);
    if (hose == nullptr) return {};
    switch (R.Kind) {
        case T20RequestKind::rkReadTotals:
            return EncodeReply(hose->Total1 + hose->Total2);
        case T20RequestKind::rkReadValues:
            return AnswerReadValues(*hose, R);
        case T20RequestKind::rkWriteValue:
            return AnswerWriteValue(*hose, R);
        default:
            return Short(kvp::Nak);  // unknown to a hose
    }
}

// The hoses have consecutive ID numbers from State.ID: with 1000, the first answers to 1000 and
// the second to 1001.
TSimHose* TSimulator::HoseWithId(uint32_t HoseId) {
    for (uint32_t h = 0; h < State.Hoses.size(); ++h) {
        if (HoseId == State.ID + h) return &State.Hoses[h];
    }
    return nullptr;
}

// If both hoses hold the same address, the first one is found.
TSimHose* TSimulator::HoseAt(uint8_t Addr) {
    for (auto& hose : State.Hoses) {
        if (hose.Addr == Addr) return &hose;
    }
    return nullptr;
}

TBytes TSimulator::AnswerReadAddress(const T20Request& R) {
    const TSimHose* hose = HoseWithId(R.ID);
    if (hose == nullptr) return {};
    // The data are the three-digit address and then the mode digit: address 115 in mode 1 gives
    // "1151".
    return EncodeReply(DigitField(std::to_string(hose->Addr), kvp::NumberDigits) +
                       ModeDigit(*hose));
}

TBytes TSimulator::AnswerWriteAddress(const T20Request& R) {
    TSimHose* hose = HoseWithId(R.ID);
    if (hose == nullptr) return {};
    // Checked before the cast, which would turn 300 into 44; the hose keeps its old address.
    if (R.NewAddr > 255) return Short(kvp::Can);
    hose->Addr = static_cast<uint8_t>(R.NewAddr);
    return Short(kvp::Ack);
}

TBytes TSimulator::AnswerReadValues(const TSimHose& Hose, const T20Request& R) const {
    if (R.Codes.empty()) return Short(kvp::Nak);
    // The caret goes once in front of the whole batch, then each code byte is followed directly by
    // its value, in the order of the request.
    TBytes data = R.Caret ? TBytes(1, kvp::Caret) : TBytes();
    for (const uint8_t code : R.Codes) {
        if (RegisterWidth(code) <= 0) return Short(kvp::Nak);     // one unknown spoils the batch
        data += CodeByte(code, R.Caret) + HoseValue(Hose, code);  // the code byte as it came
    }
    return EncodeReply(data);
}

// The order of the checks decides the reply: a malformed value sent to a switched-off hose gets
// Nak, not Can.
TBytes TSimulator::AnswerWriteValue(TSimHose& Hose, const T20Request& R) {
    if (!Writable(R.Code)) return Short(kvp::Nak);
    // The mode register is exempt, or a switched-off hose could not be switched on again over the
    // line.
    if (Hose.Mode == 0 && R.Code != kvp::RegMode) return Short(kvp::Nak);  // switched off
    if (static_cast<int32_t>(R.Value.size()) != RegisterWidth(R.Code) || !AllDigits(R.Value))
        return Short(kvp::Can);
    Hose.Regs[R.Code] = R.Value;
    // Reads of the mode are answered from Mode, so without this step the write would have no
    // effect. Value has a first character because its size matched a positive width.
    if (R.Code == kvp::RegMode) Hose.Mode = static_cast<uint8_t>(R.Value[0] - '0');
    return Short(kvp::Ack);
}

bool TSimulator::LoadState(const std::string& Path, std::string& Error) {
    std::lock_guard<std::mutex> guard(Lock);
    std::ifstream in(PathFromUtf8(Path), std::ios::binary);
    if (!in) {
        Error = StatePlace(Path) + ": не удалось открыть: " + ErrnoTextRu(errno);
        return false;
    }
    TStateDraft draft{State.ID, State.SoftVersion, State.Hoses};
    std::string line, why;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!TakeStateLine(line, draft, why)) {
            Error = Cat({StatePlace(Path), ", строка ", std::to_string(number), ": ", why});
            return false;
        }
    }
    if (in.bad()) {
        Error = StatePlace(Path) + ": не удалось прочитать";
        return false;
    }
    for (size_t h = 0; h < 2; ++h) {
        if (draft.Hoses[h].Total1.size() != draft.Hoses[h].Total2.size()) {
            const std::string Hose = "hose" + std::to_string(h + 1);
            Error = StatePlace(Path) + ": у " + Hose + ".total1 и " + Hose +
                    ".total2 должно быть одинаковое число цифр";
            return false;
        }
        SyncModeReg(draft.Hoses[h]);
    }
    State.ID = draft.ID;
    State.SoftVersion = draft.SoftVersion;
    State.Hoses = draft.Hoses;
    return true;
}

bool TSimulator::SaveState(const std::string& Path, std::string& Error) const {
    const TSimState state = Snapshot();
    std::ostringstream out;
    out << "# Kvset540 simulator state\n";
    out << "id=" << state.ID << "\n";
    out << "version=" << state.SoftVersion << "\n";
    for (size_t h = 0; h < 2; ++h) {
        const TSimHose& H = state.Hoses[h];
        const std::string k = "hose" + std::to_string(h + 1) + ".";
        out << k << "addr=" << static_cast<int>(H.Addr) << "\n";
        out << k << "mode=" << ModeDigit(H) << "\n";
        out << k << "total1=" << H.Total1 << "\n";
        out << k << "total2=" << H.Total2 << "\n";
        for (const auto& [code, value] : H.Regs) {
            if (code == kvp::RegMode || code == kvp::RegVersion) continue;
            out << k << "reg" << static_cast<int>(code) << "=" << value << "\n";
        }
    }
    TFileReplaceError failure;
    if (SaveWholeFile(PathFromUtf8(Path), out.str(), failure)) return true;
    Error = StatePlace(Path) +
            (failure.Step == TFileReplaceStep::rsReplace ? ": не удалось заменить: "
                                                         : ": не удалось записать: ") +
            failure.Reason;
    return false;
}

}  // namespace kv
