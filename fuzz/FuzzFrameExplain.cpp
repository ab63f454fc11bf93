// Exchange-log lines explained on arbitrary text and bytes: one line or nothing, never a throw,
// and the words agree with the codec's own verdict on the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "protocol/uBase20.h"
#include "protocol/uCodec20.h"
#include "protocol/uFrameExplain.h"

using namespace kv;  // the program's names

namespace {

std::string LogLine(const std::string& Mark, const TBytes& Bytes) {
    return "09:05:03:007 " + Mark + " " + HexText(Bytes);
}

bool OneLine(const std::string& S) {
    return S.find('\n') == std::string::npos && S.find('\r') == std::string::npos;
}

}  // namespace

// Input: a choice byte, the bytes of a request line, then the bytes of the line explained; the
// whole input is also taken as a line of text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Raw(reinterpret_cast<const char*>(Data), Size);
    TFuzzInput In(Data, Size);
    const uint8_t Choice = In.Byte();
    // Bit 0: a request line before the reply; bits 1 and 2: the bytes as the payload of a frame
    // (network address: bits 3-7), so that valid requests and data frames come often.
    const auto Addr = static_cast<uint8_t>(Choice >> 3);
    TBytes RequestBytes = In.Text(64);
    TBytes Bytes = In.Rest();
    if ((Choice & 2) != 0) RequestBytes = TBase20::BuildFrame(RequestBytes, Addr);
    if ((Choice & 4) != 0) Bytes = TBase20::BuildFrame(Bytes, Addr);

    // Any text, with any text as the request line before it.
    const std::string RawWords = ExplainLogLine(Raw, RequestBytes);
    Require(OneLine(RawWords));
    if (IsRequestLogLine(Raw)) Require(!RawWords.empty());

    const std::string Request = (Choice & 1) != 0 ? LogLine(">>", RequestBytes) : "";

    // A request line: invalid exactly when the codec decodes no request; else its address first.
    const std::string Sent = LogLine(">>", Bytes);
    Require(IsRequestLogLine(Sent));
    const std::string SentWords = ExplainLogLine(Sent, Request);
    Require(OneLine(SentWords));
    const auto Decoded = DecodeRequest(Bytes);
    Require((SentWords == "неверный кадр запроса") == !Decoded);
    if (Decoded) {
        Require(SentWords.starts_with(Decoded->Addr == 0
                                          ? std::string("без адреса: ")
                                          : "адрес " + std::to_string(Decoded->Addr) + ": "));
    }

    // Reply lines with no request before them.
    const std::string Got = ExplainLogLine(LogLine("<<", Bytes), "");
    const std::string Timed = ExplainLogLine(LogLine("::", Bytes), "");
    const std::string Late =
        ExplainLogLine(LogLine("--", Bytes) + " (после таймаута, отброшено)", "");
    Require(OneLine(Got) && !Got.empty() && !IsRequestLogLine(LogLine("<<", Bytes)));
    const TReplyFault Fault = TBase20::ReplyFault(Bytes);
    // Thrown-away bytes say how many and why, and what a sound reply among them would say.
    const auto Discarded = [&](const std::string& Why, const std::string& AsReply) {
        return "отброшено байт: " + std::to_string(Bytes.size()) + " — " + Why +
               (Fault == TReplyFault::rfNone ? "; похоже на " + AsReply : "");
    };
    Require(Late == Discarded("пришли после таймаута, не ответ", Got));
    // Bytes thrown away are no echo: they read as a reply whole, by the request for its data.
    const bool EchoLike =
        !Request.empty() && !RequestBytes.empty() && Bytes.starts_with(RequestBytes);
    const std::string AsReply = ExplainLogLine(LogLine("<<", Bytes), Request);
    const std::string Waiting =
        ExplainLogLine(LogLine("--", Bytes) + " (до запроса, отброшено)", Request);
    const std::string Repeated =
        ExplainLogLine(LogLine("--", Bytes) + " (повтор прежнего ответа, отброшено)", Request);
    Require(OneLine(Waiting) && OneLine(Repeated));
    if (!EchoLike) {
        Require(Waiting == Discarded("ждали до запроса, не ответ", AsReply));
        Require(Repeated == Discarded("повтор прежнего ответа", AsReply));
    }
    Require(ExplainLogLine(LogLine("--", Bytes) + " (эхо запроса)", Request) ==
            "эхо запроса, не ответ");
    const std::string Invalid = "неверный ответ: ";
    Require((Got == "нет ответа") == (Fault == TReplyFault::rfNoAnswer));
    Require(Got.starts_with(Invalid) ==
            (Fault != TReplyFault::rfNone && Fault != TReplyFault::rfNoAnswer));
    if (Fault == TReplyFault::rfNoShortReply || Fault == TReplyFault::rfNoEndMarker)
        Require(Timed == "неполный ответ: " + Got.substr(Invalid.size()));
    else
        Require(Timed == Got);
    int32_t Code = -1;
    const bool Short = TBase20::CheckReply(Bytes, Code) && Code != kvr::Ok;
    Require(Short ==
            (Got.starts_with("ACK — ") || Got.starts_with("NAK — ") || Got.starts_with("CAN — ")));

    // A request changes the words only of a data frame (read as its reply) or of its echo.
    const std::string Answered = ExplainLogLine(LogLine("<<", Bytes), Request);
    Require(OneLine(Answered));
    const bool Echo = !Request.empty() && !RequestBytes.empty() && Bytes.starts_with(RequestBytes);
    if (!Echo && (Short || Fault != TReplyFault::rfNone)) Require(Answered == Got);
    if (Echo) Require(Answered.starts_with("эхо запроса; "));

    // Anything after the bytes makes it no data line.
    Require(ExplainLogLine(LogLine("<<", Bytes) + " ", Request).empty());
    Require(ExplainLogLine(LogLine("::", Bytes) + "0", Request).empty());
    return 0;
}
