// The built-in device simulator: replies per decoded request, faults and the state file.
#include "sim/uSimulator.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/uFileReplace.h"
#include "protocol/uBase20.h"
#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"

namespace kv {

namespace {

constexpr int kMaxTotalDigits = 16;

TBytes Short(uint8_t Reply) {
    return TBytes(1, static_cast<char>(Reply));
}

// A reply frame opens as an unaddressed request does.
TBytes DataFrame(const TBytes& Data) {
    return TBase20::BuildFrame(Data, 0);
}

bool Writable(uint8_t Code) {
    return RegisterWidth(Code) > 0 && Code != kvp::RegVersion;
}

TBytes ApplyFault(TSimFault Fault, const TBytes& Reply) {
    const bool frame = Reply.size() >= 3;
    switch (Fault) {
        case TSimFault::None:
            return Reply;
        case TSimFault::Silence:
            return {};
        case TSimFault::Garbled: {
            if (!frame)
                return Short(kvp::FrameStart) +
                       static_cast<char>(static_cast<uint8_t>(Reply[0]) | 0x40);
            TBytes r = Reply;
            r.back() = static_cast<char>(r.back() ^ 0x01);
            return r;
        }
        case TSimFault::Truncated:
            if (!frame) return Short(kvp::FrameStart);
            return Reply.substr(0, Reply.size() - 3);
        case TSimFault::Nak:
            return Short(kvp::Nak);
    }
    return Reply;
}

std::string Trim(const std::string& S) {
    const auto b = S.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = S.find_last_not_of(" \t\r");
    return S.substr(b, e - b + 1);
}

bool ParseUnsigned(const std::string& S, uint64_t Max, uint64_t& V) {
    if (S.empty() || S.size() > 10 || !AllDigits(S)) return false;
    V = std::stoull(S);
    return V <= Max;
}

}  // namespace

const char* SimFaultName(TSimFault Fault) {
    switch (Fault) {
        case TSimFault::None:
            return "none";
        case TSimFault::Silence:
            return "silence";
        case TSimFault::Garbled:
            return "garbled";
        case TSimFault::Truncated:
            return "truncated";
        case TSimFault::Nak:
            return "nak";
    }
    return "none";
}

bool ParseSimFault(const std::string& Name, TSimFault& Fault) {
    for (const TSimFault f : {TSimFault::None, TSimFault::Silence, TSimFault::Garbled,
                              TSimFault::Truncated, TSimFault::Nak}) {
        if (SameText(Name, SimFaultName(f))) {
            Fault = f;
            return true;
        }
    }
    return false;
}

TSimulator::TSimulator(uint32_t ID) {
    State.ID = ID;
    for (int h = 0; h < 2; ++h) {
        TSimHose& hose = State.Hoses[h];
        hose.Addr = static_cast<uint8_t>(h + 1);
        for (int c = 0; c < 256; ++c) {
            const auto code = static_cast<uint8_t>(c);
            const int32_t w = RegisterWidth(code);
            if (w <= 0 || code == kvp::RegVersion) continue;
            hose.Regs[code] = TBytes(static_cast<size_t>(w), '0');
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

bool TSimulator::Echo() const {
    std::lock_guard<std::mutex> guard(Lock);
    return State.Echo;
}

TBytes TSimulator::RegValue(int Hose, uint8_t Code) const {
    std::lock_guard<std::mutex> guard(Lock);
    if (Hose < 0 || Hose > 1 || RegisterWidth(Code) <= 0) return {};
    return HoseValue(State.Hoses[static_cast<size_t>(Hose)], Code);
}

TBytes TSimulator::HoseValue(const TSimHose& Hose, uint8_t Code) const {
    if (Code == kvp::RegVersion) return State.SoftVersion;
    if (Code == kvp::RegMode) return TBytes(1, static_cast<char>('0' + Hose.Mode % 10));
    const auto it = Hose.Regs.find(Code);
    if (it != Hose.Regs.end()) return it->second;
    return TBytes(static_cast<size_t>(RegisterWidth(Code)), '0');
}

TBytes TSimulator::Answer(const TBytes& Request) {
    std::lock_guard<std::mutex> guard(Lock);
    for (auto& hose : State.Hoses) SyncModeReg(hose);
    const std::optional<T20Request> req = DecodeRequest(Request);
    if (!req) return {};
    // A refused or lost request changes nothing: keep the hoses to put them back.
    const bool refused = (State.Fault == TSimFault::Nak || State.Fault == TSimFault::Silence) &&
                         State.FaultCount != 0;
    const std::array<TSimHose, 2> before = refused ? State.Hoses : std::array<TSimHose, 2>{};
    TBytes reply = Reply(*req);
    if (reply.empty()) return {};  // meant for nobody here

    ++State.Requests;
    if (refused) State.Hoses = before;
    if (State.Fault == TSimFault::None) return reply;
    if (State.FaultCount == 0) {
        State.Fault = TSimFault::None;
        State.FaultCount = -1;
        return reply;
    }
    TBytes faulty = ApplyFault(State.Fault, reply);
    if (State.FaultCount > 0 && --State.FaultCount == 0) {
        State.Fault = TSimFault::None;
        State.FaultCount = -1;
    }
    return faulty;
}

void TSimulator::SyncModeReg(TSimHose& Hose) {
    Hose.Regs[kvp::RegMode] = TBytes(1, static_cast<char>('0' + Hose.Mode % 10));
}

TBytes TSimulator::Reply(const T20Request& R) {
    if (R.Addr == 0) {
        // Line-wide requests; anything else sent to the line is answered by nobody.
        switch (R.Kind) {
            case T20RequestKind::ReadIdNumber:
                return DataFrame(std::to_string(State.ID));
            case T20RequestKind::ReadAddress:
                return AnswerReadAddress(R);
            case T20RequestKind::WriteAddress:
                return AnswerWriteAddress(R);
            default:
                return {};
        }
    }
    TSimHose* hose = HoseAt(R.Addr);
    if (hose == nullptr) return {};
    switch (R.Kind) {
        case T20RequestKind::ReadTotals:
            return DataFrame(hose->Total1 + hose->Total2);
        case T20RequestKind::ReadValues:
            return AnswerReadValues(*hose, R);
        case T20RequestKind::WriteValue:
            return AnswerWriteValue(*hose, R);
        default:
            return Short(kvp::Nak);  // unknown to a hose
    }
}

TSimHose* TSimulator::HoseWithId(uint32_t HoseId) {
    for (uint32_t h = 0; h < State.Hoses.size(); ++h) {
        if (HoseId == State.ID + h) return &State.Hoses[h];
    }
    return nullptr;
}

TSimHose* TSimulator::HoseAt(uint8_t Addr) {
    for (auto& hose : State.Hoses) {
        if (hose.Addr == Addr) return &hose;
    }
    return nullptr;
}

TBytes TSimulator::AnswerReadAddress(const T20Request& R) {
    const TSimHose* hose = HoseWithId(R.ID);
    if (hose == nullptr) return {};
    return DataFrame(DigitField(std::to_string(hose->Addr), kvp::NumberDigits) +
                     static_cast<char>('0' + hose->Mode % 10));
}

TBytes TSimulator::AnswerWriteAddress(const T20Request& R) {
    TSimHose* hose = HoseWithId(R.ID);
    if (hose == nullptr) return {};
    if (R.NewAddr > 255) return Short(kvp::Can);
    hose->Addr = static_cast<uint8_t>(R.NewAddr);
    return Short(kvp::Ack);
}

TBytes TSimulator::AnswerReadValues(const TSimHose& Hose, const T20Request& R) const {
    if (R.Codes.empty()) return Short(kvp::Nak);
    TBytes data = R.Caret ? TBytes(1, kvp::Caret) : TBytes();
    for (const uint8_t code : R.Codes) {
        if (RegisterWidth(code) <= 0) return Short(kvp::Nak);     // one unknown spoils the batch
        data += CodeByte(code, R.Caret) + HoseValue(Hose, code);  // the code byte as it came
    }
    return DataFrame(data);
}

TBytes TSimulator::AnswerWriteValue(TSimHose& Hose, const T20Request& R) {
    if (!Writable(R.Code)) return Short(kvp::Nak);
    if (Hose.Mode == 0 && R.Code != kvp::RegMode) return Short(kvp::Nak);  // switched off
    if (static_cast<int32_t>(R.Value.size()) != RegisterWidth(R.Code) || !AllDigits(R.Value))
        return Short(kvp::Can);
    Hose.Regs[R.Code] = R.Value;
    if (R.Code == kvp::RegMode) Hose.Mode = static_cast<uint8_t>(R.Value[0] - '0');
    return Short(kvp::Ack);
}

bool TSimulator::LoadState(const std::string& Path, std::string& Error) {
    std::lock_guard<std::mutex> guard(Lock);
    std::ifstream in(Path, std::ios::binary);
    if (!in) {
        Error = "Cannot open the state file " + Path;
        return false;
    }
    // Parsed into copies first, so that a bad file changes nothing.
    uint32_t id = State.ID;
    TBytes version = State.SoftVersion;
    std::array<TSimHose, 2> hoses = State.Hoses;
    std::string line;
    int number = 0;
    auto bad = [&](const std::string& What) {
        Error = Path + ", line " + std::to_string(number) + ": " + What;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) return bad("\"key=value\" expected");
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        uint64_t v = 0;
        if (key == "id") {
            if (!ParseUnsigned(value, 0xFFFFFFFFu, v))
                return bad("the ID number must be a number from 0 to 4294967295");
            id = static_cast<uint32_t>(v);
        } else if (key == "version") {
            if (value.size() != 3 || !AllDigits(value))
                return bad("the software version must be 3 digits");
            version = value;
        } else if (key.size() > 6 && key.compare(0, 4, "hose") == 0 &&
                   (key[4] == '1' || key[4] == '2') && key[5] == '.') {
            TSimHose& H = hoses[static_cast<size_t>(key[4] - '1')];
            const std::string field = key.substr(6);
            if (field == "addr") {
                if (!ParseUnsigned(value, 255, v) || v == 0)
                    return bad("the network address must be a number from 1 to 255");
                H.Addr = static_cast<uint8_t>(v);
            } else if (field == "mode" || field == "reg50") {
                if (value.size() != 1 || !AllDigits(value))
                    return bad("the mode must be one digit");
                H.Mode = static_cast<uint8_t>(value[0] - '0');
            } else if (field == "total1" || field == "total2") {
                if (!AllDigits(value) || value.size() > kMaxTotalDigits)
                    return bad("a litre counter must be 1 to " + std::to_string(kMaxTotalDigits) +
                               " digits");
                (field == "total1" ? H.Total1 : H.Total2) = value;
            } else if (field.size() > 3 && field.compare(0, 3, "reg") == 0) {
                const std::string code = field.substr(3);
                if (!ParseUnsigned(code, 255, v) || RegisterWidth(static_cast<uint8_t>(v)) <= 0 ||
                    v == kvp::RegVersion)
                    return bad("no writable register " + code);
                const auto w = static_cast<size_t>(RegisterWidth(static_cast<uint8_t>(v)));
                if (value.size() != w || !AllDigits(value))
                    return bad("register " + code + " needs exactly " + std::to_string(w) +
                               " digits");
                H.Regs[static_cast<uint8_t>(v)] = value;
            }
            // other hose keys: ignored
        }
        // other keys: ignored
    }
    if (in.bad()) {
        Error = "Cannot read the state file " + Path;
        return false;
    }
    for (size_t h = 0; h < 2; ++h) {
        if (hoses[h].Total1.size() != hoses[h].Total2.size()) {
            Error = Path + ": hose" + std::to_string(h + 1) +
                    ".total1 and .total2 must have the same number of digits";
            return false;
        }
        SyncModeReg(hoses[h]);
    }
    State.ID = id;
    State.SoftVersion = version;
    State.Hoses = hoses;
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
        out << k << "mode=" << static_cast<int>(H.Mode % 10) << "\n";
        out << k << "total1=" << H.Total1 << "\n";
        out << k << "total2=" << H.Total2 << "\n";
        for (const auto& [code, value] : H.Regs) {
            if (code == kvp::RegMode || code == kvp::RegVersion) continue;
            out << k << "reg" << static_cast<int>(code) << "=" << value << "\n";
        }
    }
    TFileReplaceError failure;
    if (SaveWholeFile(std::filesystem::path(Path), out.str(), failure)) return true;
    Error = (failure.Step == TFileReplaceStep::Replace ? "Cannot replace the state file "
                                                       : "Cannot write the state file ") +
            Path + ": " + failure.Reason;
    return false;
}

}  // namespace kv
