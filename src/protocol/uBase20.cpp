// Protocol 2.0 frames, reply checks and requests.
#include "protocol/uBase20.h"

#include <algorithm>
#include <array>
#include <utility>

#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"

namespace kv {

namespace {

bool IsShortReply(unsigned char b) {
    return b == kvp::Ack || b == kvp::Nak || b == kvp::Can;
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
    if (Data.size() == 2 && At(Data, 0) == kvp::FrameStart && IsShortReply(At(Data, 1))) {
        Code = At(Data, 1);
        return true;
    }
    return false;
}

// The part FrameComplete and CheckReply share: nothing is NoAnswer; one or two bytes must be a
// short reply; a longer reply must end with the end marker (with FirstEndOnly: its first
// occurrence) and the right check code. Failure is the code of anything else; Fault says which
// check failed.
bool ClassifyReply(const TBytes& Data, bool FirstEndOnly, int32_t Failure, int32_t& Code,
                   TReplyFault& Fault) {
    const size_t L = Data.size();
    Fault = TReplyFault::None;
    if (L == 0) {
        Code = kvr::NoAnswer;
        Fault = TReplyFault::NoAnswer;
        return false;
    }
    Code = Failure;
    if (L < 3) {
        if (CheckShort(Data, Code)) return true;
        Fault = TReplyFault::NoShortReply;
        return false;
    }
    const bool endsWithMarker = FirstEndOnly ? Data.find(kvp::EndMarker) == L - 3
                                             : Data.compare(L - 3, 2, kvp::EndMarker) == 0;
    if (!endsWithMarker) {
        Fault = TReplyFault::NoEndMarker;
        return false;
    }
    if (At(Data, L - 1) != CheckCode(Data, static_cast<int32_t>(L - 1))) {
        Fault = TReplyFault::CheckCode;
        return false;
    }
    Code = kvr::Ok;
    return true;
}

bool ClassifyReply(const TBytes& Data, bool FirstEndOnly, int32_t Failure, int32_t& Code) {
    TReplyFault fault = TReplyFault::None;
    return ClassifyReply(Data, FirstEndOnly, Failure, Code, fault);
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
    return static_cast<uint8_t>(c | kvp::CheckCodeBits);
}

bool FrameComplete(const TBytes& Data, int32_t& Code) {
    return ClassifyReply(Data, true, kvr::CrcError, Code);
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

int32_t DecodeIdNumber(const TBytes& Data, uint32_t& ID) {
    int64_t v = 0;
    if (!TryStrToInt64(Data, v)) return kvr::BadAnswer;
    ID = static_cast<uint32_t>(static_cast<uint64_t>(v));
    return kvr::Ok;
}

int32_t DecodeAddressMode(const TBytes& Data, uint8_t& Addr, uint8_t& Mode) {
    // Exactly the three digits of the address and the digit of the mode: anything longer or
    // otherwise is the answer to another request.
    if (Data.size() != 4 || !AllDigits(Data)) return kvr::BadAnswer;
    int32_t addr = 0;
    if (!TryStrToInt(Data.substr(0, 3), addr)) return kvr::BadAnswer;
    const char m = Data[3];
    Addr = static_cast<uint8_t>(static_cast<uint32_t>(addr) & 0xFF);
    Mode = static_cast<uint8_t>(m - '0');
    return kvr::Ok;
}

int32_t DecodeTotals(const TBytes& Data, TBytes& Total1, TBytes& Total2) {
    if (Data.size() % 2 != 0) return kvr::ParseError;
    const size_t half = Data.size() / 2;
    TBytes t[2] = {Data.substr(0, half), Data.substr(half)};
    for (auto& s : t) {
        if (!AllDigits(s)) return kvr::ParseError;  // a counter is digits only
        s.insert(s.size() < 2 ? 0 : s.size() - 2, 1, '.');
        StripLeadingZeros(s);
    }
    Total1 = std::move(t[0]);
    Total2 = std::move(t[1]);
    return kvr::Ok;
}

TBytes DecodeValue(const TBytes& Data, bool Caret) {
    // The data repeat the code byte (after "^" when one was sent) before the value.
    const size_t skip = Caret ? 2 : 1;
    return Data.size() > skip ? Data.substr(skip) : TBytes();
}

int32_t DecodeValueOf(const TBytes& Data, uint8_t Code, bool Caret, TBytes& Value) {
    const TBytes head = Caret ? TBytes{static_cast<char>(kvp::Caret), CodeByte(Code, true)}
                              : TBytes(1, CodeByte(Code, false));
    if (!Data.starts_with(head)) return kvr::ParseError;
    Value = DecodeValue(Data, Caret);
    return kvr::Ok;
}

int32_t DecodeValues(const TBytes& Data, bool Caret, TParList& Pars,
                     const std::function<int32_t(uint8_t)>& Width,
                     const std::vector<uint8_t>* Asked) {
    const int32_t shift = Caret ? kvp::CaretShift : 0;
    size_t pos = Caret ? 1 : 0;
    if (Asked != nullptr && Caret && (Data.empty() || static_cast<uint8_t>(Data[0]) != kvp::Caret))
        return kvr::ParseError;
    while (pos < Data.size()) {
        const int32_t code = static_cast<uint8_t>(Data[pos]) + shift;
        if (Asked != nullptr && std::find(Asked->begin(), Asked->end(), code) == Asked->end())
            return kvr::ParseError;
        TPar* par = nullptr;
        for (auto& p : Pars) {
            if (ParCode(p) == code) {
                par = &p;
                break;
            }
        }
        if (par == nullptr) return kvr::ParseError;
        const int32_t w = Width(static_cast<uint8_t>(code));
        const size_t width = w < 0 ? 0 : static_cast<size_t>(w);
        if (Data.size() - (pos + 1) < width) return kvr::ParseError;
        TBytes value = Data.substr(pos + 1, width);
        if (!value.empty() && !AllDigits(value)) return kvr::ParseError;
        par->Text = std::move(value);
        pos += 1 + width;
    }
    return kvr::Ok;
}

TBase20::TBase20(TExchangeProc Proc) : TBaseProtocol(std::move(Proc)) {}

uint8_t TBase20::Complement(uint8_t b) {
    return static_cast<uint8_t>(~b & kvp::ComplementMask);
}

TBytes TBase20::AddressBytes(uint8_t A) {
    uint8_t g, b;
    constexpr uint8_t n = kvp::AddressesPerGroup;
    if (A <= n) {
        g = kvp::Unaddressed;
        b = static_cast<uint8_t>(kvp::AddressByteBase + A);
    } else if (A % n != 0) {
        g = static_cast<uint8_t>(A / n + kvp::GroupOffset);
        b = static_cast<uint8_t>(kvp::AddressByteBase + A % n);
    } else {
        g = static_cast<uint8_t>(A / n + kvp::GroupOffset - 1);
        b = kvp::AddressByteLast;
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
    TBytes f(1, static_cast<char>(kvp::FrameStart));
    if (A == 0)
        f += static_cast<char>(kvp::Unaddressed);
    else
        f += AddressBytes(A);
    f += PairEncode(Payload);
    f += kvp::EndMarker;
    f += static_cast<char>(CheckCode(f));
    return f;
}

bool TBase20::CheckReply(const TBytes& Reply, int32_t& Code) {
    return ClassifyReply(Reply, false, kvr::BadAnswer, Code);
}

int32_t TBase20::DecodeReply(TBytes& Reply) {
    int32_t code = kvr::BadAnswer;
    if (CheckReply(Reply, code) && code == kvr::Ok) Reply = ExtractData(Reply);
    return code;
}

bool TBase20::PairsValid(const TBytes& Frame) {
    return BrokenPair(Frame) == TBytes::npos;
}

size_t TBase20::BrokenPair(const TBytes& Frame) {
    const size_t L = Frame.size();
    if (L < 6) return TBytes::npos;
    for (size_t i = 2; i + 1 < L - 3; i += 2) {
        if (At(Frame, i + 1) != Complement(At(Frame, i))) return i;
    }
    // An even length leaves the last data byte, in front of the end marker, with no complement.
    return L % 2 == 0 ? L - 4 : TBytes::npos;
}

TReplyFault TBase20::ReplyFault(const TBytes& Reply) {
    int32_t code = kvr::BadAnswer;
    TReplyFault fault = TReplyFault::None;
    if (!ClassifyReply(Reply, false, kvr::BadAnswer, code, fault)) return fault;
    return code == kvr::Ok && !PairsValid(Reply) ? TReplyFault::BrokenPair : TReplyFault::None;
}

int32_t TBase20::DecodeData(TBytes& Reply) {
    int32_t code = kvr::BadAnswer;
    if (!CheckReply(Reply, code) || code != kvr::Ok) return code;
    if (!PairsValid(Reply)) return kvr::BadAnswer;
    Reply = ExtractData(Reply);
    return kvr::Ok;
}

int32_t TBase20::ReplyCode(const TBytes& Reply) {
    int32_t code = kvr::BadAnswer;
    if (!CheckReply(Reply, code)) return code;
    return kvr::Ok;
}

int32_t TBase20::ValueWidth(uint8_t Code) const {
    return RegisterWidth(Code);
}

int32_t TBase20::ReadIdNumber(uint32_t& ID) {
    TBytes answer;
    int32_t rc =
        RunExchange(ExchangeProc, EncodeRequest({.Kind = T20RequestKind::ReadIdNumber}), answer);
    if (rc != kvr::Ok) return rc;
    rc = DecodeData(answer);
    if (rc != kvr::Ok) return rc;
    return DecodeIdNumber(answer, ID);
}

int32_t TBase20::ReadAddress(uint32_t ID, uint8_t& Addr, uint8_t& Mode) {
    TBytes answer;
    int32_t rc = RunExchange(
        ExchangeProc, EncodeRequest({.Kind = T20RequestKind::ReadAddress, .ID = ID}), answer);
    if (rc != kvr::Ok) return rc;
    rc = DecodeData(answer);
    if (rc != kvr::Ok) return rc;
    return DecodeAddressMode(answer, Addr, Mode);
}

int32_t TBase20::WriteAddress(uint32_t ID, uint8_t Addr) {
    TBytes answer;
    const TBytes frame =
        EncodeRequest({.Kind = T20RequestKind::WriteAddress, .ID = ID, .NewAddr = Addr});
    const int32_t rc = RunExchange(ExchangeProc, frame, answer);
    if (rc != kvr::Ok) return rc;
    return WriteResult(DecodeData(answer));
}

int32_t TBase20::ReadTotals(uint8_t Addr, TBytes& Total1, TBytes& Total2) {
    Total1.clear();
    Total2.clear();
    TBytes answer;
    int32_t rc = RunExchange(
        ExchangeProc, EncodeRequest({.Kind = T20RequestKind::ReadTotals, .Addr = Addr}), answer);
    if (rc != kvr::Ok) return rc;
    rc = DecodeData(answer);
    if (rc != kvr::Ok) return rc;
    return DecodeTotals(answer, Total1, Total2);
}

int32_t TBase20::ReadValue(uint8_t Addr, uint16_t Code, TBytes& Value) {
    Value.clear();
    const auto sent = static_cast<uint8_t>(Code & 0xFF);
    TBytes answer;
    const bool caret = NeedsCaret(sent);
    const T20Request request{
        .Kind = T20RequestKind::ReadValues, .Addr = Addr, .Caret = caret, .Codes = {sent}};
    int32_t rc = RunExchange(ExchangeProc, EncodeRequest(request), answer);
    if (rc != kvr::Ok) return rc;
    rc = DecodeData(answer);
    if (rc != kvr::Ok) return rc;
    return DecodeValueOf(answer, sent, caret, Value);
}

int32_t TBase20::ReadValues(uint8_t Addr, TParList& Pars) {
    if (Pars.empty()) return kvr::Ok;
    const bool caret = ParCode(Pars[0]) >= kvp::CaretFrom;
    std::vector<size_t> aside;
    size_t next = 0;
    while (next < Pars.size()) {
        int32_t budget = caret ? kvp::CaretBatchBudget : kvp::BatchBudget;
        T20Request request{.Kind = T20RequestKind::ReadValues, .Addr = Addr, .Caret = caret};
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
            request.Codes.push_back(static_cast<uint8_t>(code));
            any = true;
            ++next;
            if (budget < 0) break;
        }
        TBytes answer;
        int32_t rc = RunExchange(ExchangeProc, EncodeRequest(request), answer);
        if (rc != kvr::Ok) return rc;
        rc = DecodeData(answer);
        if (rc != kvr::Ok) return rc;
        rc = DecodeValues(
            answer, caret, Pars, [this](uint8_t Code) { return ValueWidth(Code); }, &request.Codes);
        if (rc != kvr::Ok) return rc;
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
    const T20Request request{.Kind = T20RequestKind::WriteValue,
                             .Addr = Addr,
                             .Caret = NeedsCaret(Code),
                             .Code = Code,
                             .Value = Value};
    const int32_t rc = RunExchange(ExchangeProc, EncodeRequest(request), answer);
    if (rc != kvr::Ok) return rc;
    return WriteResult(DecodeData(answer));
}

int32_t TBase20::WriteValues(uint8_t Addr, const TParList& Pars) {
    for (const auto& p : Pars) {
        if (p.Text.empty()) continue;
        const int32_t rc = WriteValue(Addr, static_cast<uint8_t>(ParCode(p)), p.Text);
        if (rc != kvr::Ok) return rc;
    }
    return kvr::Ok;
}

}  // namespace kv
