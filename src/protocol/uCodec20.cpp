// Protocol 2.0 codec: byte pairs, check code, request frames and replies, both ways.
#include "protocol/uCodec20.h"

#include <string>

#include "protocol/uProtocolConst.h"

namespace kv {

namespace {

uint8_t At(const TBytes& S, size_t i) {
    return static_cast<uint8_t>(S[i]);
}

bool IsShortReply(uint8_t b) {
    return b == kvp::Ack || b == kvp::Nak || b == kvp::Can;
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

// The end of a frame of three bytes or more: the end marker in front of the last byte (with
// FirstEndOnly: as its first occurrence), then the check code. None when both hold.
TReplyFault EndFault(const TBytes& Frame, bool FirstEndOnly) {
    const size_t L = Frame.size();
    const bool endsWithMarker = FirstEndOnly ? Frame.find(kvp::EndMarker) == L - 3
                                             : Frame.compare(L - 3, 2, kvp::EndMarker) == 0;
    if (!endsWithMarker) return TReplyFault::rfNoEndMarker;
    if (At(Frame, L - 1) != CheckCode(Frame, static_cast<int32_t>(L - 1)))
        return TReplyFault::rfCheckCode;
    return TReplyFault::rfNone;
}

// The part FrameComplete and CheckReply share: nothing is NoAnswer; one or two bytes must be a
// short reply; a longer reply must end as EndFault says. Failure is the code of anything else;
// Fault says which check failed.
bool ClassifyReply(const TBytes& Data, bool FirstEndOnly, int32_t Failure, int32_t& Code,
                   TReplyFault& Fault) {
    const size_t L = Data.size();
    Fault = TReplyFault::rfNone;
    if (L == 0) {
        Code = kvr::NoAnswer;
        Fault = TReplyFault::rfNoAnswer;
        return false;
    }
    Code = Failure;
    if (L < 3) {
        if (CheckShort(Data, Code)) return true;
        Fault = TReplyFault::rfNoShortReply;
        return false;
    }
    Fault = EndFault(Data, FirstEndOnly);
    if (Fault != TReplyFault::rfNone) return false;
    Code = kvr::Ok;
    return true;
}

bool ClassifyReply(const TBytes& Data, bool FirstEndOnly, int32_t Failure, int32_t& Code) {
    TReplyFault fault = TReplyFault::rfNone;
    return ClassifyReply(Data, FirstEndOnly, Failure, Code, fault);
}

// "]" + the ID field around a three-digit number: five ID digits below 100000, else the first
// five of ten digits, the number, the last five.
TBytes IdField(uint32_t ID, const TBytes& Number3) {
    const TBytes digits = std::to_string(ID);
    const TBytes head(1, kvp::IdCommand);
    if (ID < kvp::IdSplitFrom) return head + DigitField(digits, kvp::IdShortDigits) + Number3;
    const TBytes f = DigitField(digits, kvp::IdLongDigits);
    return head + f.substr(0, kvp::IdShortDigits) + Number3 + f.substr(kvp::IdShortDigits);
}

// The ID field of P in the form IdField writes for its number; false for any other text.
bool DecodeIdField(const TBytes& P, uint32_t& ID, uint16_t& Number) {
    constexpr size_t shortSize = 1 + kvp::IdShortDigits + kvp::NumberDigits;
    constexpr size_t longSize = 1 + kvp::IdLongDigits + kvp::NumberDigits;
    if (P.size() != shortSize && P.size() != longSize) return false;
    const TBytes number = P.substr(1 + kvp::IdShortDigits, kvp::NumberDigits);
    const TBytes digits = P.size() == shortSize
                              ? P.substr(1, kvp::IdShortDigits)
                              : P.substr(1, kvp::IdShortDigits) + P.substr(shortSize);
    if (!AllDigits(number) || !AllDigits(digits)) return false;
    const uint64_t id = std::stoull(digits);
    if (id > UINT32_MAX || (P.size() == longSize) != (id >= kvp::IdSplitFrom)) return false;
    ID = static_cast<uint32_t>(id);
    Number = static_cast<uint16_t>(std::stoi(number));
    return true;
}

// A code byte back to its register code.
uint8_t ByteCode(char Byte, bool Caret) {
    const auto b = static_cast<uint8_t>(Byte);
    return Caret ? static_cast<uint8_t>(b + kvp::CaretShift) : b;
}

// The network address whose AddressBytes begin with G, B; 0 when there is none.
uint8_t DecodeAddress(uint8_t G, uint8_t B) {
    for (int a = 1; a <= 255; ++a) {
        const TBytes ab = AddressBytes(static_cast<uint8_t>(a));
        if (At(ab, 0) == G && At(ab, 1) == B) return static_cast<uint8_t>(a);
    }
    return 0;
}

// The payload taken apart; a payload of no known form is Unknown and kept whole in Value.
T20Request DecodePayload(uint8_t Addr, const TBytes& P) {
    T20Request r;
    r.Addr = Addr;
    const char command = P.empty() ? '\0' : P[0];
    const bool caret = P.size() > 1 && P[1] == kvp::Caret;
    const size_t first = caret ? 2 : 1;
    if (P == kvp::ReadIdNumber) {
        r.Kind = T20RequestKind::rkReadIdNumber;
    } else if (P == TBytes(1, kvp::ReadTotals)) {
        r.Kind = T20RequestKind::rkReadTotals;
    } else if (command == kvp::IdCommand && DecodeIdField(P, r.ID, r.NewAddr)) {
        r.Kind = r.NewAddr == 0 ? T20RequestKind::rkReadAddress : T20RequestKind::rkWriteAddress;
    } else if (command == kvp::ReadCommand) {
        r.Kind = T20RequestKind::rkReadValues;
        r.Caret = caret;
        for (size_t i = first; i < P.size(); ++i) r.Codes.push_back(ByteCode(P[i], caret));
    } else if (command == kvp::WriteCommand && first < P.size()) {
        r.Kind = T20RequestKind::rkWriteValue;
        r.Caret = caret;
        r.Code = ByteCode(P[first], caret);
        r.Value = P.substr(first + 1);
    } else {
        r.Value = P;
    }
    return r;
}

}  // namespace

uint8_t Complement(uint8_t B) {
    return static_cast<uint8_t>(~B & kvp::ComplementMask);
}

TBytes PairEncode(const TBytes& Payload) {
    TBytes s;
    s.reserve(Payload.size() * 2);
    for (const char c : Payload) {
        s += c;
        s += static_cast<char>(Complement(static_cast<uint8_t>(c)));
    }
    return s;
}

size_t BrokenPair(const TBytes& Frame) {
    const size_t L = Frame.size();
    if (L < 6) return TBytes::npos;
    for (size_t i = 2; i + 1 < L - 3; i += 2) {
        if (At(Frame, i + 1) != Complement(At(Frame, i))) return i;
    }
    // An even length leaves the last data byte, in front of the end marker, with no complement.
    return L % 2 == 0 ? L - 4 : TBytes::npos;
}

uint8_t CheckCode(const TBytes& S, int32_t Count) {
    const size_t len = S.size();
    size_t count = Count < 0 ? len : static_cast<size_t>(Count);
    if (count > len) count = len;
    uint8_t c = len > 2 ? At(S, 2) : 0;
    for (size_t i = 4; i < count; i += 2) c ^= At(S, i);
    return static_cast<uint8_t>(c | kvp::CheckCodeBits);
}

TBytes AddressBytes(uint8_t A) {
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

TBytes BuildFrame(const TBytes& Payload, uint8_t A) {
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

TBytes EncodeReply(const TBytes& Data) {
    return BuildFrame(Data, 0);
}

bool FrameComplete(const TBytes& Data, int32_t& Code) {
    return ClassifyReply(Data, true, kvr::CrcError, Code);
}

bool CheckReply(const TBytes& Reply, int32_t& Code) {
    return ClassifyReply(Reply, false, kvr::BadAnswer, Code);
}

TReplyFault ReplyFault(const TBytes& Reply) {
    int32_t code = kvr::BadAnswer;
    TReplyFault fault = TReplyFault::rfNone;
    if (!ClassifyReply(Reply, false, kvr::BadAnswer, code, fault)) return fault;
    const bool sound = code != kvr::Ok || BrokenPair(Reply) == TBytes::npos;
    return sound ? TReplyFault::rfNone : TReplyFault::rfBrokenPair;
}

bool ReplyMayComplete(const TBytes& Data) {
    const size_t L = Data.size();
    if (L == 0 || ReplyFault(Data) == TReplyFault::rfNone) return true;
    if (At(Data, 0) != kvp::FrameStart) return false;
    // After the two leading bytes: pairs, then the end marker and the check code.
    for (size_t i = 2; i + 1 < L; i += 2) {
        const uint8_t b = At(Data, i);
        if (At(Data, i + 1) == Complement(b)) continue;
        if (b != kvp::FrameEnd || At(Data, i + 1) != kvp::FrameEnd) return false;
        // The end marker: only its check code may follow, and a whole frame was judged above.
        return i + 2 == L;
    }
    return true;
}

TBytes ExtractData(const TBytes& Frame) {
    const size_t L = Frame.size();
    if (L < 3) return Frame;
    TBytes data(1, Frame[2]);
    for (size_t i = 4; i < L - 3; i += 2) data += Frame[i];
    return data;
}

int32_t DecodeReply(TBytes& Reply) {
    int32_t code = kvr::BadAnswer;
    if (CheckReply(Reply, code) && code == kvr::Ok) Reply = ExtractData(Reply);
    return code;
}

int32_t DecodeData(TBytes& Reply) {
    int32_t code = kvr::BadAnswer;
    if (!CheckReply(Reply, code) || code != kvr::Ok) return code;
    if (BrokenPair(Reply) != TBytes::npos) return kvr::BadAnswer;
    Reply = ExtractData(Reply);
    return kvr::Ok;
}

char CodeByte(uint8_t Code, bool Caret) {
    return static_cast<char>(Caret ? static_cast<uint8_t>(Code - kvp::CaretShift) : Code);
}

bool NeedsCaret(uint8_t Code) {
    return Code >= kvp::CaretFrom;
}

TBytes EncodePayload(const T20Request& R) {
    TBytes p;
    switch (R.Kind) {
        case T20RequestKind::rkReadIdNumber:
            return kvp::ReadIdNumber;
        case T20RequestKind::rkReadAddress:
            return IdField(R.ID, TBytes(kvp::NumberDigits, '0'));
        case T20RequestKind::rkWriteAddress:
            return IdField(R.ID, DigitField(std::to_string(R.NewAddr), kvp::NumberDigits));
        case T20RequestKind::rkReadTotals:
            return TBytes(1, kvp::ReadTotals);
        case T20RequestKind::rkReadValues:
            p = kvp::ReadCommand;
            if (R.Caret) p += kvp::Caret;
            for (const uint8_t c : R.Codes) p += CodeByte(c, R.Caret);
            return p;
        case T20RequestKind::rkWriteValue:
            p = kvp::WriteCommand;
            if (R.Caret) p += kvp::Caret;
            p += CodeByte(R.Code, R.Caret);
            return p + R.Value;
        case T20RequestKind::rkUnknown:
            break;
    }
    return R.Value;
}

TBytes EncodeRequest(const T20Request& R) {
    return BuildFrame(EncodePayload(R), R.Addr);
}

std::optional<T20Request> DecodeRequest(const TBytes& Frame) {
    const size_t L = Frame.size();
    // Start byte, group byte, whole byte pairs, the end marker and the check code.
    if (L < 5 || L % 2 == 0 || At(Frame, 0) != kvp::FrameStart) return std::nullopt;
    if (EndFault(Frame, false) != TReplyFault::rfNone || BrokenPair(Frame) != TBytes::npos)
        return std::nullopt;
    // The pairs' data bytes; a frame of five bytes holds none.
    const TBytes bytes = L == 5 ? TBytes() : ExtractData(Frame);
    const uint8_t group = At(Frame, 1);
    const bool addressByte = !bytes.empty() && At(bytes, 0) >= kvp::AddressByteFirst &&
                             At(bytes, 0) <= kvp::AddressByteLast;
    if (group == kvp::Unaddressed && !addressByte) return DecodePayload(0, bytes);
    if (bytes.empty()) return std::nullopt;
    const uint8_t addr = DecodeAddress(group, At(bytes, 0));
    if (addr == 0) return std::nullopt;
    return DecodePayload(addr, bytes.substr(1));
}

}  // namespace kv
