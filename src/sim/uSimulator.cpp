// The built-in device simulator: request parsing, replies, faults and the state file.
#include "sim/uSimulator.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "protocol/uBase20.h"

namespace {

constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr char kCan = 0x18;
constexpr int kMaxTotalDigits = 16;

uint8_t At(const TBytes& S, size_t i) {
    return static_cast<uint8_t>(S[i]);
}

bool AllDigits(const TBytes& S) {
    if (S.empty()) return false;
    for (const char c : S) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// One request frame taken apart: its network address (0 = unaddressed) and its payload.
struct TRequest {
    uint8_t Addr = 0;
    TBytes Payload;
};

// The network address whose AddressBytes begin with G, B; 0 when there is none.
uint8_t DecodeAddress(uint8_t G, uint8_t B) {
    for (int a = 1; a <= 255; ++a) {
        const TBytes ab = TBase20::AddressBytes(static_cast<uint8_t>(a));
        if (At(ab, 0) == G && At(ab, 1) == B) return static_cast<uint8_t>(a);
    }
    return 0;
}

// A well-formed request frame: 0x7F, group byte, byte pairs, 0x03 0x03, check code.
bool ParseRequest(const TBytes& F, TRequest& R) {
    const size_t L = F.size();
    if (L < 5 || L % 2 == 0) return false;
    if (At(F, 0) != 0x7F || At(F, L - 3) != 0x03 || At(F, L - 2) != 0x03) return false;
    if (At(F, L - 1) != CheckCode(F, static_cast<int32_t>(L - 1))) return false;
    TBytes bytes;
    for (size_t i = 2; i + 3 < L; i += 2) {
        if (At(F, i + 1) != TBase20::Complement(At(F, i))) return false;
        bytes += F[i];
    }
    const uint8_t g = At(F, 1);
    const bool addrByte = !bytes.empty() && At(bytes, 0) >= 0x21 && At(bytes, 0) <= 0x2F;
    if (g == 0x02 && !addrByte) {
        R.Addr = 0;
        R.Payload = bytes;
        return true;
    }
    if (bytes.empty()) return false;
    R.Addr = DecodeAddress(g, At(bytes, 0));
    if (R.Addr == 0) return false;
    R.Payload = bytes.substr(1);
    return true;
}

TBytes DataFrame(const TBytes& Data) {
    TBytes f = "\x7F\x02";
    f += TBase20::PairEncode(Data);
    f += "\x03\x03";
    f += static_cast<char>(CheckCode(f));
    return f;
}

TBytes ApplyFault(TSimFault Fault, const TBytes& Reply) {
    const bool frame = Reply.size() >= 3;
    switch (Fault) {
        case TSimFault::None:
            return Reply;
        case TSimFault::Silence:
            return {};
        case TSimFault::Garbled: {
            if (!frame) return TBytes("\x7F") + static_cast<char>(At(Reply, 0) | 0x40);
            TBytes r = Reply;
            r.back() = static_cast<char>(At(r, r.size() - 1) ^ 0x01);
            return r;
        }
        case TSimFault::Truncated:
            if (!frame) return "\x7F";
            return Reply.substr(0, Reply.size() - 3);
        case TSimFault::Nak:
            return TBytes(1, kNak);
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

TSimulator::TSimulator(uint32_t ID) : ID(ID) {
    for (int h = 0; h < 2; ++h) {
        TSimHose& hose = Hoses[h];
        hose.Addr = static_cast<uint8_t>(h + 1);
        for (int c = 0; c < 256; ++c) {
            const auto code = static_cast<uint8_t>(c);
            const int32_t w = RegisterWidth(code);
            if (w <= 0 || code == kSimVersionReg) continue;
            hose.Regs[code] = TBytes(static_cast<size_t>(w), '0');
        }
        hose.Regs[64] = TBytes(1, '1');
        hose.Regs[70] = TBytes(1, '6');
        hose.Regs[kSimModeReg] = TBytes(1, static_cast<char>('0' + hose.Mode));
    }
}

TBytes TSimulator::RegValue(int Hose, uint8_t Code) const {
    if (Hose < 0 || Hose > 1 || RegisterWidth(Code) <= 0) return {};
    if (Code == kSimVersionReg) return SoftVersion;
    const TSimHose& hose = Hoses[static_cast<size_t>(Hose)];
    if (Code == kSimModeReg) return TBytes(1, static_cast<char>('0' + hose.Mode % 10));
    const auto it = hose.Regs.find(Code);
    if (it != hose.Regs.end()) return it->second;
    return TBytes(static_cast<size_t>(RegisterWidth(Code)), '0');
}

TBytes TSimulator::Answer(const TBytes& Request) {
    std::lock_guard<std::mutex> guard(Lock);
    for (auto& hose : Hoses)
        hose.Regs[kSimModeReg] = TBytes(1, static_cast<char>('0' + hose.Mode % 10));
    TRequest req;
    if (!ParseRequest(Request, req)) return {};
    // A refused or lost request changes nothing: keep the hoses to put them back.
    const bool refused =
        (Fault == TSimFault::Nak || Fault == TSimFault::Silence) && FaultCount != 0;
    const std::array<TSimHose, 2> before = refused ? Hoses : std::array<TSimHose, 2>{};
    const TBytes& p = req.Payload;
    TBytes reply;

    if (req.Addr == 0) {
        if (p == "W1?") {
            reply = DataFrame(std::to_string(ID));
        } else if (!p.empty() && p[0] == ']' && (p.size() == 9 || p.size() == 14)) {
            // The three-digit number stands at the same place in both forms of the ID field.
            const TBytes number = p.substr(6, 3);
            if (!AllDigits(number)) return {};
            int hose = -1;
            for (int h = 0; h < 2 && hose < 0; ++h) {
                if (p == TBase20::IdField(ID + static_cast<uint32_t>(h), number)) hose = h;
            }
            if (hose < 0) return {};
            TSimHose& H = Hoses[static_cast<size_t>(hose)];
            const int value = std::stoi(number);
            if (value == 0) {
                reply = DataFrame(DigitField(std::to_string(H.Addr), 3) +
                                  static_cast<char>('0' + H.Mode % 10));
            } else if (value > 255) {
                reply = TBytes(1, kCan);
            } else {
                H.Addr = static_cast<uint8_t>(value);
                reply = TBytes(1, kAck);
            }
        } else {
            return {};  // not a line-wide request: nobody answers
        }
    } else {
        int hose = -1;
        for (int h = 0; h < 2 && hose < 0; ++h) {
            if (Hoses[static_cast<size_t>(h)].Addr == req.Addr) hose = h;
        }
        if (hose < 0) return {};
        TSimHose& H = Hoses[static_cast<size_t>(hose)];
        if (p == "6") {
            reply = DataFrame(H.Total1 + H.Total2);
        } else if (!p.empty() && p[0] == 'N') {
            const bool caret = p.size() > 1 && p[1] == '^';
            const size_t first = caret ? 2 : 1;
            TBytes data = caret ? "^" : "";
            bool ok = first < p.size();
            for (size_t i = first; ok && i < p.size(); ++i) {
                const int code = At(p, i) + (caret ? 46 : 0);
                ok = code <= 255 && RegisterWidth(static_cast<uint8_t>(code)) > 0;
                if (ok) data += p[i] + RegValue(hose, static_cast<uint8_t>(code));
            }
            reply = ok ? DataFrame(data) : TBytes(1, kNak);
        } else if (!p.empty() && p[0] == 'O') {
            const bool caret = p.size() > 1 && p[1] == '^';
            const size_t at = caret ? 2 : 1;
            int code = -1;
            if (at < p.size()) code = At(p, at) + (caret ? 46 : 0);
            const TBytes value = at < p.size() ? p.substr(at + 1) : TBytes();
            if (code < 0 || code > 255 || RegisterWidth(static_cast<uint8_t>(code)) <= 0 ||
                code == kSimVersionReg) {
                reply = TBytes(1, kNak);
            } else if (H.Mode == 0 && code != kSimModeReg) {
                reply = TBytes(1, kNak);
            } else if (static_cast<int32_t>(value.size()) !=
                           RegisterWidth(static_cast<uint8_t>(code)) ||
                       !AllDigits(value)) {
                reply = TBytes(1, kCan);
            } else {
                H.Regs[static_cast<uint8_t>(code)] = value;
                if (code == kSimModeReg) H.Mode = static_cast<uint8_t>(value[0] - '0');
                reply = TBytes(1, kAck);
            }
        } else {
            reply = TBytes(1, kNak);
        }
    }

    ++Requests;
    if (refused) Hoses = before;
    if (Fault == TSimFault::None) return reply;
    if (FaultCount == 0) {
        Fault = TSimFault::None;
        FaultCount = -1;
        return reply;
    }
    const TBytes faulty = ApplyFault(Fault, reply);
    if (FaultCount > 0 && --FaultCount == 0) {
        Fault = TSimFault::None;
        FaultCount = -1;
    }
    return faulty;
}

bool TSimulator::LoadState(const std::string& Path, std::string& Error) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) {
        Error = "Cannot open the state file " + Path;
        return false;
    }
    // Parsed into copies first, so that a bad file changes nothing.
    uint32_t id = ID;
    TBytes version = SoftVersion;
    std::array<TSimHose, 2> hoses = Hoses;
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
                    v == kSimVersionReg)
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
        hoses[h].Regs[kSimModeReg] = TBytes(1, static_cast<char>('0' + hoses[h].Mode));
    }
    ID = id;
    SoftVersion = version;
    Hoses = hoses;
    return true;
}

bool TSimulator::SaveState(const std::string& Path, std::string& Error) const {
    std::ostringstream out;
    out << "# Kvset540 simulator state\n";
    out << "id=" << ID << "\n";
    out << "version=" << SoftVersion << "\n";
    for (size_t h = 0; h < 2; ++h) {
        const TSimHose& H = Hoses[h];
        const std::string k = "hose" + std::to_string(h + 1) + ".";
        out << k << "addr=" << static_cast<int>(H.Addr) << "\n";
        out << k << "mode=" << static_cast<int>(H.Mode % 10) << "\n";
        out << k << "total1=" << H.Total1 << "\n";
        out << k << "total2=" << H.Total2 << "\n";
        for (const auto& [code, value] : H.Regs) {
            if (code == kSimModeReg || code == kSimVersionReg) continue;
            out << k << "reg" << static_cast<int>(code) << "=" << value << "\n";
        }
    }
    const std::string temp = Path + ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f) {
            Error = "Cannot write the state file " + temp;
            return false;
        }
        f << out.str();
        f.flush();
        if (!f) {
            Error = "Cannot write the state file " + temp;
            f.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, Path, ec);
    if (ec) {
        Error = "Cannot replace the state file " + Path + ": " + ec.message();
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
