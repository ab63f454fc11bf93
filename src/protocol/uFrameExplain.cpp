// Exchange-log lines explained with the protocol's own codec.
#include "protocol/uFrameExplain.h"

#include <optional>
#include <vector>

#include "protocol/uBase20.h"
#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"

namespace kv {

namespace {

// The bytes of a data line and what its mark says of them.
struct TDataLine {
    std::string_view Mark;
    TBytes Bytes;
    TDiscard Why = TDiscard::dsLate;  // after "--": why the bytes were thrown away
};

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// A data line as the log writes it: "HH:MM:SS:mmm", the mark, the bytes (after "--" also the
// words of thrown-away bytes); nothing for any other line.
std::optional<TDataLine> ParseDataLine(std::string_view Line) {
    constexpr std::string_view timeForm = "00:00:00:000";
    constexpr size_t head = timeForm.size() + 4;  // the time, a blank, the mark, a blank
    if (Line.size() < head) return std::nullopt;
    for (size_t i = 0; i < timeForm.size(); ++i) {
        if (timeForm[i] == ':' ? Line[i] != ':' : !IsDigit(Line[i])) return std::nullopt;
    }
    if (Line[timeForm.size()] != ' ' || Line[head - 1] != ' ') return std::nullopt;
    TDataLine d{Line.substr(timeForm.size() + 1, 2), {}};
    std::string_view hex = Line.substr(head);
    if (d.Mark == kDiscardedMark) {
        bool noted = false;
        for (const TDiscard why :
             {TDiscard::dsLate, TDiscard::dsWaiting, TDiscard::dsEcho, TDiscard::dsRepeat}) {
            const std::string_view note = DiscardNote(why);
            if (hex.size() < note.size() || hex.substr(hex.size() - note.size()) != note) continue;
            hex.remove_suffix(note.size());
            d.Why = why;
            noted = true;
            break;
        }
        if (!noted || hex.empty() || hex.back() != ' ') return std::nullopt;
        hex.remove_suffix(1);
    } else if (d.Mark != DirectionMark(ldSent) && d.Mark != DirectionMark(ldReceived) &&
               d.Mark != DirectionMark(ldIncomplete)) {
        return std::nullopt;
    }
    if (!ParseHexText(hex, d.Bytes)) return std::nullopt;
    return d;
}

bool Printable(const TBytes& B) {
    if (B.empty()) return false;
    for (const char c : B) {
        if (c < ' ' || c > '~') return false;
    }
    return true;
}

// Data as text in quotes when every byte is a printable character, else as hexadecimal bytes.
std::string Shown(const TBytes& B) {
    return Printable(B) ? "«" + B + "»" : HexText(B);
}

// A value as it stands when printable, else as Shown.
std::string ValueShown(const TBytes& B) {
    return Printable(B) ? B : Shown(B);
}

std::string Hex2(uint8_t B) {
    return HexText(TBytes(1, static_cast<char>(B)));
}

std::string CodeList(const std::vector<uint8_t>& Codes) {
    std::string s;
    for (const uint8_t c : Codes) s += (s.empty() ? "" : ", ") + std::to_string(c);
    return s;
}

std::string RequestText(const T20Request& R) {
    const std::string id = ", ID-номер " + std::to_string(R.ID);
    switch (R.Kind) {
        case T20RequestKind::rkReadIdNumber:
            return "чтение ID-номера";
        case T20RequestKind::rkReadAddress:
            return "чтение сетевого адреса и режима" + id;
        case T20RequestKind::rkWriteAddress:
            return "запись сетевого адреса " + std::to_string(R.NewAddr) + id;
        case T20RequestKind::rkReadTotals:
            return "чтение суммарных счетчиков";
        case T20RequestKind::rkReadValues:
            if (R.Codes.empty()) return "чтение регистров без кодов";
            return (R.Codes.size() == 1 ? "чтение регистра " : "чтение регистров ") +
                   CodeList(R.Codes);
        case T20RequestKind::rkWriteValue:
            return "запись регистра " + std::to_string(R.Code) + " = " + ValueShown(R.Value);
        case T20RequestKind::rkUnknown:
            break;
    }
    return R.Value.empty() ? "запрос без данных" : "неизвестный запрос " + Shown(R.Value);
}

std::string ExplainRequest(const TBytes& Frame) {
    const auto r = DecodeRequest(Frame);
    if (!r) return "неверный кадр запроса";
    return (r->Addr == 0 ? std::string("без адреса") : "адрес " + std::to_string(r->Addr)) + ": " +
           RequestText(*r);
}

// The message of a result code, as the explanation's words begin: in small letters.
std::string CodeWords(int32_t Code) {
    return FoldCase(ResultText(Code, ""));
}

std::string DataFailure(int32_t Code, const TBytes& Data) {
    return CodeWords(Code) + ": данные " + Shown(Data);
}

// ReadValues: each register that came back with its value, then those that did not.
std::string ValuesText(const T20Request& R, const TBytes& Data) {
    TParList pars(R.Codes.size());
    for (size_t i = 0; i < R.Codes.size(); ++i) InitPar(pars[i], R.Codes[i], "", "");
    const int32_t rc = DecodeValues(Data, R.Caret, pars, RegisterWidth);
    if (rc != kvr::Ok) return DataFailure(rc, Data);
    std::string got;
    std::vector<uint8_t> missing;
    for (size_t i = 0; i < pars.size(); ++i) {
        if (pars[i].Text.empty()) {
            missing.push_back(R.Codes[i]);
            continue;
        }
        got += (got.empty() ? "" : ", ") + std::to_string(R.Codes[i]) + " = " +
               ValueShown(pars[i].Text);
    }
    if (got.empty()) got = "нет значений";
    return "ответ: " + got + (missing.empty() ? "" : "; нет в ответе: " + CodeList(missing));
}

// The data of a valid frame read as the request's reply is read.
std::string DataText(const TBytes& Data, const std::optional<T20Request>& R) {
    std::string plain = "ответ: данные " + Shown(Data);
    if (!R) return plain;
    int32_t rc = kvr::Ok;
    switch (R->Kind) {
        case T20RequestKind::rkReadIdNumber: {
            uint32_t id = 0;
            rc = DecodeIdNumber(Data, id);
            if (rc == kvr::Ok) return "ответ: ID-номер " + std::to_string(id);
            break;
        }
        case T20RequestKind::rkReadAddress: {
            uint8_t addr = 0, mode = 0;
            rc = DecodeAddressMode(Data, addr, mode);
            if (rc == kvr::Ok)
                return "ответ: сетевой адрес " + std::to_string(addr) + ", режим " +
                       std::to_string(mode);
            break;
        }
        case T20RequestKind::rkReadTotals: {
            TBytes t1, t2;
            rc = DecodeTotals(Data, t1, t2);
            if (rc == kvr::Ok) return "ответ: суммарные счетчики " + t1 + ", " + t2;
            break;
        }
        case T20RequestKind::rkReadValues:
            // One code is a ReadValue: the whole rest of the data is its value.
            if (R->Codes.size() == 1)
                return "ответ: " + std::to_string(R->Codes[0]) + " = " +
                       ValueShown(DecodeValue(Data, R->Caret));
            return ValuesText(*R, Data);
        default:
            return plain;
    }
    return DataFailure(rc, Data);
}

std::string ShortReplyName(int32_t Code) {
    switch (Code) {
        case kvr::Ack:
            return "ACK";
        case kvr::Nak:
            return "NAK";
        default:
            return "CAN";
    }
}

// What reply bytes say, or why they are no valid reply; Incomplete: the attempt's time-out ran
// out before a complete frame had come.
std::string ReplyText(const TBytes& Bytes, bool Incomplete, const std::optional<T20Request>& R) {
    const std::string unfinished = Incomplete ? "неполный ответ: " : "неверный ответ: ";
    switch (TBase20::ReplyFault(Bytes)) {
        case TReplyFault::rfNoAnswer:
            return "нет ответа";
        case TReplyFault::rfNoShortReply:
            return unfinished + "слишком короткий, не ACK, NAK или CAN";
        case TReplyFault::rfNoEndMarker:
            return unfinished + "нет конца кадра";
        case TReplyFault::rfCheckCode:
            return "неверный ответ: контрольный код " + Hex2(static_cast<uint8_t>(Bytes.back())) +
                   ", должен быть " +
                   Hex2(CheckCode(Bytes, static_cast<int32_t>(Bytes.size() - 1)));
        case TReplyFault::rfBrokenPair: {
            const size_t i = TBase20::BrokenPair(Bytes);
            const auto b = static_cast<uint8_t>(Bytes[i]);
            const std::string at = " (байт " + std::to_string(i) + ")";
            if (i + 1 >= Bytes.size() - 3)
                return "неверный ответ: нарушена пара байтов: " + Hex2(b) + " без дополнения" + at;
            return "неверный ответ: нарушена пара байтов " + Hex2(b) + " " +
                   Hex2(static_cast<uint8_t>(Bytes[i + 1])) + ", дополнение " +
                   Hex2(TBase20::Complement(b)) + at;
        }
        case TReplyFault::rfNone:
            break;
    }
    int32_t code = kvr::BadAnswer;
    if (TBase20::CheckReply(Bytes, code) && code != kvr::Ok)
        return ShortReplyName(code) + " — " + CodeWords(code);
    return DataText(ExtractData(Bytes), R);
}

// Bytes thrown away: what they are and how many; when they read as a sound reply, what that reply
// would have said (a late ACK may mean the device took a command).
std::string ExplainDiscarded(const TDataLine& D, const std::optional<T20Request>& R) {
    if (D.Why == TDiscard::dsEcho) return "эхо запроса, не ответ";
    std::string text = "отброшено байт: " + std::to_string(D.Bytes.size()) + " — ";
    switch (D.Why) {
        case TDiscard::dsWaiting:
            text += "ждали до запроса, не ответ";
            break;
        case TDiscard::dsRepeat:
            text += "повтор прежнего ответа";
            break;
        default:
            text += "пришли после таймаута, не ответ";
            break;
    }
    if (TBase20::ReplyFault(D.Bytes) == TReplyFault::rfNone)
        text += "; похоже на " + ReplyText(D.Bytes, false, R);
    return text;
}

// A reply line: the echo of the request, when the line begins with it, then the reply; bytes
// thrown away say what they are.
std::string ExplainReply(const TDataLine& D, const std::optional<TDataLine>& Request) {
    std::optional<T20Request> r;
    if (Request) r = DecodeRequest(Request->Bytes);
    if (D.Mark == kDiscardedMark) return ExplainDiscarded(D, r);
    std::string head;
    TBytes bytes = D.Bytes;
    if (Request && !Request->Bytes.empty() && bytes.starts_with(Request->Bytes)) {
        bytes.erase(0, Request->Bytes.size());
        head = "эхо запроса; ";
    }
    return head + ReplyText(bytes, D.Mark == DirectionMark(ldIncomplete), r);
}

std::optional<TDataLine> RequestLine(std::string_view Line) {
    auto d = ParseDataLine(Line);
    if (d && d->Mark != DirectionMark(ldSent)) d.reset();
    return d;
}

}  // namespace

bool IsRequestLogLine(std::string_view Line) {
    try {
        return RequestLine(Line).has_value();
    } catch (...) {
        return false;
    }
}

std::string ExplainLogLine(std::string_view Line, std::string_view Request) {
    try {
        const auto d = ParseDataLine(Line);
        if (!d) return "";
        if (d->Mark == DirectionMark(ldSent)) return ExplainRequest(d->Bytes);
        return ExplainReply(*d, RequestLine(Request));
    } catch (...) {
        return "";
    }
}

}  // namespace kv
