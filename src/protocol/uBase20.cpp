// Protocol 2.0 frames, reply checks and requests.
#include "protocol/uBase20.h"

#include <array>
#include <utility>

namespace {

constexpr char kFrameStart = 0x7F;
constexpr char kUnaddressed = 0x02;
constexpr char kEnd = 0x03;

bool IsShortReply(unsigned char b) {
    return b == 0x06 || b == 0x15 || b == 0x18;
}

unsigned char At(const TBytes& S, size_t i) {
    return static_cast<unsigned char>(S[i]);
}

// Short replies of one or two bytes: true with Code = the reply byte.
bool CheckShort(const TBytes& Data, int32_t& Code) {
    if (Data.size() == 1 && IsShortReply(At(Data, 0))) {
        Code = At(Data, 0);
        return true;
    }
    if (Data.size() == 2 && At(Data, 0) == 0x7F && IsShortReply(At(Data, 1))) {
        Code = At(Data, 1);
        return true;
    }
    return false;
}

// One exchange; an unset exchange or one that throws counts as a channel failure.
int32_t RunExchange(const TExchangeProc& Proc, const TBytes& Request, TBytes& Answer) {
    Answer.clear();
    if (!Proc) return kvr::Exception;
    try {
        return Proc(Request, Answer);
    } catch (...) {
        return kvr::Exception;
    }
}

// Outcome of a write request: ACK and a data frame are success.
int32_t WriteResult(int32_t Code) {
    return Code == kvr::Ack ? kvr::Ok : Code;
}

constexpr std::array<uint8_t, 256> MakeWidthTable() {
    std::array<uint8_t, 256> t{};
    struct Row {
        uint8_t Width;
        std::array<uint8_t, 24> Codes;
        size_t Count;
    };
    const Row rows[] = {
        {1,
         {48, 49, 50, 51, 54, 56,  62,  64,  70,  78,  79,  83,
          93, 94, 95, 98, 99, 118, 120, 132, 134, 135, 136, 138},
         24},
        {2, {55, 60, 61, 63, 69, 81, 87, 90, 91, 96, 97, 102, 119, 137, 139}, 15},
        {3, {52, 53, 57, 58, 59, 67, 68, 71, 80, 82, 84, 85, 86, 88, 89, 133}, 16},
        {4, {74, 126}, 2},
        {5, {66, 75, 76, 77, 101, 121, 122}, 7},
        {6, {72, 128, 131}, 3},
        {7, {127, 129, 130}, 3},
        {8, {73, 92}, 2},
        {12, {123}, 1},
        {13, {100}, 1},
        {14, {125}, 1},
        {15, {124}, 1},
    };
    for (const auto& r : rows) {
        for (size_t i = 0; i < r.Count; ++i) t[r.Codes[i]] = r.Width;
    }
    return t;
}

constexpr std::array<uint8_t, 256> kWidths = MakeWidthTable();

}  // namespace

uint8_t CheckCode(const TBytes& S, int32_t Count) {
    const size_t len = S.size();
    size_t count = Count < 0 ? len : static_cast<size_t>(Count);
    if (count > len) count = len;
    uint8_t c = len > 2 ? At(S, 2) : 0;
    for (size_t i = 4; i < count; i += 2) c ^= At(S, i);
    return static_cast<uint8_t>(c | 0x40);
}

bool FrameComplete(const TBytes& Data, int32_t& Code) {
    Code = kvr::CrcError;
    const size_t L = Data.size();
    if (L == 0) {
        Code = kvr::NoAnswer;
        return false;
    }
    if (L < 3) {
        if (CheckShort(Data, Code)) return true;
        Code = kvr::CrcError;
        return false;
    }
    const size_t pos = Data.find("\x03\x03");
    if (pos == L - 3 && At(Data, L - 1) == CheckCode(Data, static_cast<int32_t>(L - 1))) {
        Code = kvr::Ok;
        return true;
    }
    return false;
}

TBytes ExtractData(const TBytes& Frame) {
    const size_t L = Frame.size();
    if (L < 3) return Frame;
    TBytes data(1, Frame[2]);
    for (size_t i = 4; i < L - 3; i += 2) data += Frame[i];
    return data;
}

int32_t RegisterWidth(uint8_t Code) {
    return kWidths[Code];
}

TBase20::TBase20(TExchangeProc Proc) : TBaseProtocol(std::move(Proc)) {}

uint8_t TBase20::Complement(uint8_t b) {
    return static_cast<uint8_t>(~b & 0x7F);
}

TBytes TBase20::AddressBytes(uint8_t A) {
    uint8_t g, b;
    if (A < 16) {
        g = 0x02;
        b = static_cast<uint8_t>(0x20 + A);
    } else if (A % 15 != 0) {
        g = static_cast<uint8_t>(A / 15 + 6);
        b = static_cast<uint8_t>(0x20 + A % 15);
    } else {
        g = static_cast<uint8_t>(A / 15 + 5);
        b = 0x2F;
    }
    TBytes s;
    s += static_cast<char>(g);
    s += static_cast<char>(b);
    s += static_cast<char>(Complement(b));
    return s;
}

TBytes TBase20::PairEncode(const TBytes& Payload) {
    TBytes s;
    s.reserve(Payload.size() * 2);
    for (const char c : Payload) {
        s += c;
        s += static_cast<char>(Complement(static_cast<uint8_t>(c)));
    }
    return s;
}

TBytes TBase20::BuildFrame(const TBytes& Payload, uint8_t A) {
    TBytes f(1, kFrameStart);
    if (A == 0)
        f += kUnaddressed;
    else
        f += AddressBytes(A);
    f += PairEncode(Payload);
    f += kEnd;
    f += kEnd;
    f += static_cast<char>(::CheckCode(f));
    return f;
}

uint8_t TBase20::CheckCode(const TBytes& S, int32_t Count) {
    return ::CheckCode(S, Count);
}

bool TBase20::CheckReply(const TBytes& Reply, int32_t& Code) {
    Code = kvr::BadAnswer;
    const size_t L = Reply.size();
    if (L == 0) {
        Code = kvr::NoAnswer;
        return false;
    }
    if (L < 3) {
        if (CheckShort(Reply, Code)) return true;
        Code = kvr::BadAnswer;
        return false;
    }
    if (At(Reply, L - 3) == 0x03 && At(Reply, L - 2) == 0x03 &&
        At(Reply, L - 1) == ::CheckCode(Reply, static_cast<int32_t>(L - 1))) {
        Code = kvr::Ok;
        return true;
    }
    return false;
}

int32_t TBase20::DecodeReply(TBytes& Reply) {
    int32_t code = kvr::BadAnswer;
    if (CheckReply(Reply, code) && code == kvr::Ok) Reply = ExtractData(Reply);
    return code;
}

int32_t TBase20::ReplyCode(const TBytes& Reply) {
    int32_t code = kvr::BadAnswer;
    if (!CheckReply(Reply, code)) return code;
    return kvr::Ok;
}

int32_t TBase20::ValueWidth(uint8_t Code) const {
    return RegisterWidth(Code);
}

TBytes TBase20::IdField(uint32_t ID, const TBytes& Number3) {
    const TBytes digits = std::to_string(ID);
    if (ID < 100000) return "]" + DigitField(digits, 5) + Number3;
    const TBytes f = DigitField(digits, 10);
    return "]" + f.substr(0, 5) + Number3 + f.substr(5);
}

TBytes TBase20::CodeBytes(uint8_t Code) {
    if (Code < 94) return TBytes(1, static_cast<char>(Code));
    TBytes s = "^";
    s += static_cast<char>(Code - 46);
    return s;
}

int32_t TBase20::ReadIdNumber(uint32_t& ID) {
    TBytes answer;
    int32_t rc = RunExchange(ExchangeProc, BuildFrame("W1?", 0), answer);
    if (rc != kvr::Ok) return rc;
    rc = DecodeReply(answer);
    if (rc != kvr::Ok) return rc;
    int64_t v = 0;
    if (!TryStrToInt64(answer, v)) return kvr::BadAnswer;
    ID = static_cast<uint32_t>(static_cast<uint64_t>(v));
    return kvr::Ok;
}

int32_t TBase20::ReadAddress(uint32_t ID, uint8_t& Addr, uint8_t& Mode) {
    TBytes answer;
    int32_t rc = RunExchange(ExchangeProc, BuildFrame(IdField(ID, "000"), 0), answer);
    if (rc != kvr::Ok) return rc;
    rc = DecodeReply(answer);
    if (rc != kvr::Ok) return rc;
    if (answer.size() < 4) return kvr::BadAnswer;
    int32_t addr = 0;
    if (!TryStrToInt(answer.substr(0, 3), addr)) return kvr::BadAnswer;
    const char m = answer[3];
    if (m < '0' || m > '9') return kvr::BadAnswer;
    Addr = static_cast<uint8_t>(static_cast<uint32_t>(addr) & 0xFF);
    Mode = static_cast<uint8_t>(m - '0');
    return kvr::Ok;
}

int32_t TBase20::WriteAddress(uint32_t ID, uint8_t Addr) {
    TBytes answer;
    const TBytes payload = IdField(ID, DigitField(std::to_string(Addr), 3));
    const int32_t rc = RunExchange(ExchangeProc, BuildFrame(payload, 0), answer);
    if (rc != kvr::Ok) return rc;
    return WriteResult(DecodeReply(answer));
}

int32_t TBase20::ReadTotals(uint8_t Addr, TBytes& Total1, TBytes& Total2) {
    Total1.clear();
    Total2.clear();
    TBytes answer;
    int32_t rc = RunExchange(ExchangeProc, BuildFrame("6", Addr), answer);
    if (rc != kvr::Ok) return rc;
    rc = DecodeReply(answer);
    if (rc != kvr::Ok) return rc;
    if (answer.size() % 2 != 0) return kvr::ParseError;
    const size_t half = answer.size() / 2;
    TBytes t[2] = {answer.substr(0, half), answer.substr(half)};
    for (auto& s : t) {
        s.insert(s.size() < 2 ? 0 : s.size() - 2, 1, '.');
        StripLeadingZeros(s);
    }
    Total1 = std::move(t[0]);
    Total2 = std::move(t[1]);
    return kvr::Ok;
}

int32_t TBase20::ReadValue(uint8_t Addr, uint16_t Code, TBytes& Value) {
    Value.clear();
    const auto sent = static_cast<uint8_t>(Code & 0xFF);
    TBytes answer;
    int32_t rc = RunExchange(ExchangeProc, BuildFrame("N" + CodeBytes(sent), Addr), answer);
    if (rc != kvr::Ok) return rc;
    rc = DecodeReply(answer);
    if (rc != kvr::Ok) return rc;
    // The data repeat the code byte (after "^" when one was sent) before the value.
    const size_t skip = sent >= 94 ? 2 : 1;
    if (answer.size() > skip) Value = answer.substr(skip);
    return kvr::Ok;
}

int32_t TBase20::ReadValues(uint8_t Addr, TParList& Pars) {
    if (Pars.empty()) return kvr::Ok;
    const bool caret = ParCode(Pars[0]) >= 94;
    const int32_t shift = caret ? 46 : 0;
    std::vector<size_t> aside;
    size_t next = 0;
    while (next < Pars.size()) {
        int32_t budget = caret ? 93 : 95;
        TBytes payload = caret ? "N^" : "N";
        bool any = false;
        while (next < Pars.size()) {
            const int32_t code = ParCode(Pars[next]);
            const int32_t width = ValueWidth(static_cast<uint8_t>(code));
            if (width <= 0) {
                if (next <= 255) aside.push_back(next);
                ++next;
                continue;
            }
            budget -= 2 * width + 2;
            // A register too wide for any batch still goes alone, so the walk always advances.
            if (budget < 0 && any) break;
            payload += static_cast<char>(static_cast<uint8_t>(code - shift));
            any = true;
            ++next;
            if (budget < 0) break;
        }
        TBytes answer;
        int32_t rc = RunExchange(ExchangeProc, BuildFrame(payload, Addr), answer);
        if (rc != kvr::Ok) return rc;
        rc = DecodeReply(answer);
        if (rc != kvr::Ok) return rc;
        size_t pos = caret ? 1 : 0;
        while (pos < answer.size()) {
            const int32_t code = static_cast<uint8_t>(answer[pos]) + shift;
            TPar* par = nullptr;
            for (auto& p : Pars) {
                if (ParCode(p) == code) {
                    par = &p;
                    break;
                }
            }
            if (par == nullptr) return kvr::ParseError;
            const int32_t w = ValueWidth(static_cast<uint8_t>(code));
            const size_t width = w < 0 ? 0 : static_cast<size_t>(w);
            if (answer.size() - (pos + 1) < width) return kvr::ParseError;
            par->Text = answer.substr(pos + 1, width);
            pos += 1 + width;
        }
    }
    for (const size_t i : aside) {
        Pars[i].Text.clear();
        const int32_t rc = ReadValue(Addr, static_cast<uint16_t>(ParCode(Pars[i])), Pars[i].Text);
        if (rc != kvr::Ok) return rc;
    }
    return kvr::Ok;
}

int32_t TBase20::WriteValue(uint8_t Addr, uint8_t Code, const TBytes& Value) {
    TBytes answer;
    const int32_t rc =
        RunExchange(ExchangeProc, BuildFrame("O" + CodeBytes(Code) + Value, Addr), answer);
    if (rc != kvr::Ok) return rc;
    return WriteResult(DecodeReply(answer));
}

int32_t TBase20::WriteValues(uint8_t Addr, const TParList& Pars) {
    for (const auto& p : Pars) {
        if (p.Text.empty()) continue;
        const int32_t rc = WriteValue(Addr, static_cast<uint8_t>(ParCode(p)), p.Text);
        if (rc != kvr::Ok) return rc;
    }
    return kvr::Ok;
}
