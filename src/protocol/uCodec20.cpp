// Protocol 2.0 request codec: payloads and frames of the repertoire, and back.
#include "protocol/uCodec20.h"

#include <string>

#include "protocol/uBase20.h"
#include "protocol/uProtocolConst.h"

namespace kv {

namespace {

uint8_t At(const TBytes& S, size_t i) {
    return static_cast<uint8_t>(S[i]);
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
        const TBytes ab = TBase20::AddressBytes(static_cast<uint8_t>(a));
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
        r.Kind = T20RequestKind::ReadIdNumber;
    } else if (P == TBytes(1, kvp::ReadTotals)) {
        r.Kind = T20RequestKind::ReadTotals;
    } else if (command == kvp::IdCommand && DecodeIdField(P, r.ID, r.NewAddr)) {
        r.Kind = r.NewAddr == 0 ? T20RequestKind::ReadAddress : T20RequestKind::WriteAddress;
    } else if (command == kvp::ReadCommand) {
        r.Kind = T20RequestKind::ReadValues;
        r.Caret = caret;
        for (size_t i = first; i < P.size(); ++i) r.Codes.push_back(ByteCode(P[i], caret));
    } else if (command == kvp::WriteCommand && first < P.size()) {
        r.Kind = T20RequestKind::WriteValue;
        r.Caret = caret;
        r.Code = ByteCode(P[first], caret);
        r.Value = P.substr(first + 1);
    } else {
        r.Value = P;
    }
    return r;
}

}  // namespace

char CodeByte(uint8_t Code, bool Caret) {
    return static_cast<char>(Caret ? static_cast<uint8_t>(Code - kvp::CaretShift) : Code);
}

bool NeedsCaret(uint8_t Code) {
    return Code >= kvp::CaretFrom;
}

TBytes EncodePayload(const T20Request& R) {
    TBytes p;
    switch (R.Kind) {
        case T20RequestKind::ReadIdNumber:
            return kvp::ReadIdNumber;
        case T20RequestKind::ReadAddress:
            return IdField(R.ID, TBytes(kvp::NumberDigits, '0'));
        case T20RequestKind::WriteAddress:
            return IdField(R.ID, DigitField(std::to_string(R.NewAddr), kvp::NumberDigits));
        case T20RequestKind::ReadTotals:
            return TBytes(1, kvp::ReadTotals);
        case T20RequestKind::ReadValues:
            p = kvp::ReadCommand;
            if (R.Caret) p += kvp::Caret;
            for (const uint8_t c : R.Codes) p += CodeByte(c, R.Caret);
            return p;
        case T20RequestKind::WriteValue:
            p = kvp::WriteCommand;
            if (R.Caret) p += kvp::Caret;
            p += CodeByte(R.Code, R.Caret);
            return p + R.Value;
        case T20RequestKind::Unknown:
            break;
    }
    return R.Value;
}

TBytes EncodeRequest(const T20Request& R) {
    return TBase20::BuildFrame(EncodePayload(R), R.Addr);
}

std::optional<T20Request> DecodeRequest(const TBytes& Frame) {
    const size_t L = Frame.size();
    // Start byte, group byte, at least the end marker and check code, and whole byte pairs.
    if (L < 5 || L % 2 == 0) return std::nullopt;
    if (At(Frame, 0) != kvp::FrameStart || At(Frame, L - 3) != kvp::FrameEnd ||
        At(Frame, L - 2) != kvp::FrameEnd)
        return std::nullopt;
    if (At(Frame, L - 1) != CheckCode(Frame, static_cast<int32_t>(L - 1))) return std::nullopt;
    TBytes bytes;
    for (size_t i = 2; i + 3 < L; i += 2) {
        if (At(Frame, i + 1) != TBase20::Complement(At(Frame, i))) return std::nullopt;
        bytes += Frame[i];
    }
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
