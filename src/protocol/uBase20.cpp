// Protocol 2.0 frames, reply checks and requests.
#include "protocol/uBase20.h"

#include <array>
#include <utility>

#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"

namespace kv {

namespace {

// One exchange; an unset exchange or one that throws counts as a channel failure.
int32_t RunExchange(const TExchangeProc& Proc, const TBytes& Request, TBytes& Answer) {
    // Emptied before anything can fail, so an unset exchange leaves no bytes of an earlier reply
    // for the caller to decode.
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
    // Only the write path folds Ack into Ok. A read that gets a bare Ack keeps that code and so
    // stops before its value is decoded.
    return Code == kvr::Ack ? kvr::Ok : Code;
}

// A read request: its exchange, then its reply's data into Data; the first nonzero code.
int32_t AskData(const TExchangeProc& Proc, const T20Request& Request, TBytes& Data) {
    const int32_t rc = RunExchange(Proc, EncodeRequest(Request), Data);
    // Data holds the raw reply up to here; DecodeData works on it in place, so on Ok the caller
    // finds just the data in the same buffer.
    return rc != kvr::Ok ? rc : DecodeData(Data);
}

// A write request: its exchange, then its reply's outcome.
int32_t AskWrite(const TExchangeProc& Proc, const T20Request& Request) {
    TBytes answer;
    const int32_t rc = RunExchange(Proc, EncodeRequest(Request), answer);
    return rc != kvr::Ok ? rc : WriteResult(DecodeData(answer));
}

// One batch of ReadValues from Pars[Next] on into the codes of Batch, Next moved past it: the
// registers whose values fit the reply's budget (each costs 2 x width + 2; a register too wide
// for any batch still goes alone, so the walk always advances). A register without a width costs
// nothing: its position goes Aside (positions up to 255 only), to be read by itself afterwards.
void TakeBatch(const TParList& Pars, const std::function<int32_t(uint8_t)>& Width, size_t& Next,
               T20Request& Batch, std::vector<size_t>& Aside) {
    // The budget is counted afresh for each batch. In a reply a register takes its code byte and
    // width digits, and each of them is charged twice: width 3 costs 8, width 8 costs 18.
    int32_t budget = Batch.Caret ? kvp::CaretBatchBudget : kvp::BatchBudget;
    for (; Next < Pars.size(); ++Next) {
        const int32_t code = ParCode(Pars[Next]);
        const int32_t width = Width(static_cast<uint8_t>(code));
        if (width <= 0) {
            if (Next <= 255) Aside.push_back(Next);
            continue;
        }
        budget -= 2 * width + 2;
        // Next is left on the register that did not fit, so it opens the next batch with a full
        // budget.
        if (budget < 0 && !Batch.Codes.empty()) return;
        Batch.Codes.push_back(static_cast<uint8_t>(code));
        // Reached with a negative budget only when this register is the first of the batch. The
        // return skips the loop's own increment, so Next is moved by hand; otherwise the same
        // register would be asked for again without end.
        if (budget < 0) {
            ++Next;
            return;
        }
    }
}

// Spreads the rows into a table indexed by code. Codes in no row keep 0, which TakeBatch takes as
// "no width" and sets aside for a read of their own.
constexpr std::array<uint8_t, 256> MakeWidthTable() {
    std::array<uint8_t, 256> t{};
    struct Row {
        uint8_t Width;
        std::array<uint8_t, 24> Codes;
        // The number of codes really listed. Shorter rows are padded with zeros, and walking all
        // 24 places would give code 0 a width.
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

// Built at compile time, with 256 entries so that every uint8_t is a valid index and RegisterWidth
// needs no range check.
constexpr std::array<uint8_t, 256> kWidths = MakeWidthTable();

}  // namespace

int32_t RegisterWidth(uint8_t Code) {
    return kWidths[Code];
}

// Parsed as 64 bits because an ID may use all 32 bits: 4294967295 does not fit a signed 32-bit
// number. ID is left as it was when the text is no number.
int32_t DecodeIdNumber(const TBytes& Data, uint32_t& ID) {
    int64_t v = 0;
    if (!TryStrToInt64(Data, v)) return kvr::BadAnswer;
    ID = static_cast<uint32_t>(static_cast<uint64_t>(v));
    return kvr::Ok;
}

int32_t DecodeAddressMode(const TBytes& Data, uint8_t& Addr, uint8_t& Mode) {
    // The address in the first three characters, the mode in the fourth; what follows is not read.
    if (Data.size() < 4) return kvr::BadAnswer;
    int32_t addr = 0;
    if (!TryStrToInt(Data.substr(0, 3), addr)) return kvr::BadAnswer;
    // Only 0-255 is an address: "-5" or "300" cut to a byte would name another device.
    if (addr < 0 || addr > 255) return kvr::BadAnswer;
    const char m = Data[3];
    if (m < '0' || m > '9') return kvr::BadAnswer;
    Addr = static_cast<uint8_t>(addr);
    Mode = static_cast<uint8_t>(m - '0');
    return kvr::Ok;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A counter half shows as the device gives it, blanks and all, unless the point put in front of
// its last two characters and the leading zeros taken off would make it read as another number.
bool CounterReadsTrue(const TBytes& Half) {
    if (Half.size() == 1) return IsDigit(Half[0]) || Half[0] == ' ';
    // The two decimals are digits: "1234567 " would read as 123456.7.
    if (Half.size() >= 2 && (!IsDigit(Half[Half.size() - 1]) || !IsDigit(Half[Half.size() - 2])))
        return false;
    bool Lead = true;  // only blanks so far
    for (const char c : Half) {
        // A sign behind zeros becomes one in front once they go ("00-12345" would read as
        // -123.45); a point of its own would make two; a letter is what a fault on the line makes
        // of a digit ("q" of "1").
        const bool Sign = (c == '-' || c == '+') && Lead;
        if (!IsDigit(c) && c != ' ' && !Sign) return false;
        Lead = Lead && c == ' ';
    }
    return true;
}

}  // namespace

int32_t DecodeTotals(const TBytes& Data, TBytes& Total1, TBytes& Total2) {
    if (Data.size() % 2 != 0) return kvr::ParseError;
    const size_t half = Data.size() / 2;
    TBytes t[2] = {Data.substr(0, half), Data.substr(half)};
    for (auto& s : t) {
        if (!CounterReadsTrue(s)) return kvr::ParseError;
        // Two implied decimals: a half of fewer than three digits is its hundredths, "5" 0.05
        // (a point in front of a single digit would show ".5", ten times as much).
        if (!s.empty() && s.size() < 3 && AllDigits(s)) s.insert(0, 3 - s.size(), '0');
        s.insert(s.size() < 2 ? 0 : s.size() - 2, 1, '.');
        StripLeadingZeros(s);
    }
    Total1 = std::move(t[0]);
    Total2 = std::move(t[1]);
    return kvr::Ok;
}

TBytes DecodeValue(const TBytes& Data, bool Caret) {
    // The data repeat the code byte (after "^" when one was sent) before the value; the code
    // byte is not compared with the one sent.
    const size_t skip = Caret ? 2 : 1;
    return Data.size() > skip ? Data.substr(skip) : TBytes();
}

int32_t DecodeValueOf(const TBytes& Data, bool Caret, TBytes& Value) {
    // Without its caret the value would lose its first character to the skip.
    if (Caret && !Data.empty() && Data[0] != kvp::Caret) return kvr::ParseError;
    Value = DecodeValue(Data, Caret);
    return kvr::Ok;
}

int32_t DecodeValues(const TBytes& Data, bool Caret, TParList& Pars,
                     const std::function<int32_t(uint8_t)>& Width) {
    const int32_t shift = Caret ? kvp::CaretShift : 0;
    // Without its caret every code byte would be read one place off, each value under another
    // register.
    if (Caret && !Data.empty() && Data[0] != kvp::Caret) return kvr::ParseError;
    size_t pos = Caret ? 1 : 0;
    while (pos < Data.size()) {
        const int32_t code = static_cast<uint8_t>(Data[pos]) + shift;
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
        // A value travels as decimal digits. Bit 6 of a byte is not covered by the check code,
        // so a line fault can turn a digit into a letter ("1" into "q"): taken, it would be a
        // value the device does not hold.
        TBytes value = Data.substr(pos + 1, width);
        if (!value.empty() && !AllDigits(value)) return kvr::ParseError;
        par->Text = std::move(value);
        pos += 1 + width;
    }
    return kvr::Ok;
}

TBase20::TBase20(TExchangeProc Proc) : TBaseProtocol(std::move(Proc)) {}

// The kv:: in this and the following forwarding methods matters: the bare name would find the
// member itself and recurse without end.
uint8_t TBase20::Complement(uint8_t b) {
    return kv::Complement(b);
}

TBytes TBase20::AddressBytes(uint8_t A) {
    return kv::AddressBytes(A);
}

TBytes TBase20::PairEncode(const TBytes& Payload) {
    return kv::PairEncode(Payload);
}

TBytes TBase20::BuildFrame(const TBytes& Payload, uint8_t A) {
    return kv::BuildFrame(Payload, A);
}

bool TBase20::CheckReply(const TBytes& Reply, int32_t& Code) {
    return kv::CheckReply(Reply, Code);
}

int32_t TBase20::DecodeReply(TBytes& Reply) {
    return kv::DecodeReply(Reply);
}

bool TBase20::PairsValid(const TBytes& Frame) {
    return kv::BrokenPair(Frame) == TBytes::npos;
}

size_t TBase20::BrokenPair(const TBytes& Frame) {
    return kv::BrokenPair(Frame);
}

TReplyFault TBase20::ReplyFault(const TBytes& Reply) {
    return kv::ReplyFault(Reply);
}

int32_t TBase20::DecodeData(TBytes& Reply) {
    return kv::DecodeData(Reply);
}

int32_t TBase20::ReplyCode(const TBytes& Reply) {
    // Preset so that a refused reply yields a failure even if CheckReply leaves the code alone.
    int32_t code = kvr::BadAnswer;
    if (!CheckReply(Reply, code)) return code;
    return kvr::Ok;
}

int32_t TBase20::ValueWidth(uint8_t Code) const {
    return RegisterWidth(Code);
}

int32_t TBase20::ReadIdNumber(uint32_t& ID) {
    TBytes data;
    const int32_t rc = AskData(ExchangeProc, {.Kind = T20RequestKind::rkReadIdNumber}, data);
    return rc != kvr::Ok ? rc : DecodeIdNumber(data, ID);
}

int32_t TBase20::ReadAddress(uint32_t ID, uint8_t& Addr, uint8_t& Mode) {
    TBytes data;
    const int32_t rc =
        AskData(ExchangeProc, {.Kind = T20RequestKind::rkReadAddress, .ID = ID}, data);
    return rc != kvr::Ok ? rc : DecodeAddressMode(data, Addr, Mode);
}

int32_t TBase20::WriteAddress(uint32_t ID, uint8_t Addr) {
    return AskWrite(ExchangeProc,
                    {.Kind = T20RequestKind::rkWriteAddress, .ID = ID, .NewAddr = Addr});
}

int32_t TBase20::ReadTotals(uint8_t Addr, TBytes& Total1, TBytes& Total2) {
    Total1.clear();
    Total2.clear();
    TBytes data;
    const int32_t rc =
        AskData(ExchangeProc, {.Kind = T20RequestKind::rkReadTotals, .Addr = Addr}, data);
    return rc != kvr::Ok ? rc : DecodeTotals(data, Total1, Total2);
}

int32_t TBase20::ReadValue(uint8_t Addr, uint16_t Code, TBytes& Value) {
    Value.clear();
    const auto sent = static_cast<uint8_t>(Code & 0xFF);
    const bool caret = NeedsCaret(sent);
    const T20Request request{
        .Kind = T20RequestKind::rkReadValues, .Addr = Addr, .Caret = caret, .Codes = {sent}};
    TBytes data;
    const int32_t rc = AskData(ExchangeProc, request, data);
    return rc != kvr::Ok ? rc : DecodeValueOf(data, caret, Value);
}

int32_t TBase20::ReadValues(uint8_t Addr, TParList& Pars) {
    if (Pars.empty()) return kvr::Ok;
    const bool caret = ParCode(Pars[0]) >= kvp::CaretFrom;
    const std::function<int32_t(uint8_t)> width = [this](uint8_t Code) { return ValueWidth(Code); };
    std::vector<size_t> aside;
    size_t next = 0;
    while (next < Pars.size()) {
        T20Request request{.Kind = T20RequestKind::rkReadValues, .Addr = Addr, .Caret = caret};
        TakeBatch(Pars, width, next, request, aside);
        TBytes data;
        int32_t rc = AskData(ExchangeProc, request, data);
        if (rc == kvr::Ok) rc = DecodeValues(data, caret, Pars, width);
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
    return AskWrite(ExchangeProc, {.Kind = T20RequestKind::rkWriteValue,
                                   .Addr = Addr,
                                   .Caret = NeedsCaret(Code),
                                   .Code = Code,
                                   .Value = Value});
}

int32_t TBase20::WriteValues(uint8_t Addr, const TParList& Pars) {
    for (const auto& p : Pars) {
        // An empty text means "leave this register alone", so it cannot be used to blank one.
        if (p.Text.empty()) continue;
        const int32_t rc = WriteValue(Addr, static_cast<uint8_t>(ParCode(p)), p.Text);
        // Each register is a separate exchange and nothing is rolled back: if the third write
        // fails, the first two stay written and the rest are not tried.
        if (rc != kvr::Ok) return rc;
    }
    return kvr::Ok;
}

}  // namespace kv
