// Exchange-log lines explained in words, with frames made by the codec's encoder.
#include <string>

#include "ProtoTestUtil.h"
#include "protocol/uCodec20.h"
#include "protocol/uFrameExplain.h"
#include "protocol/uProtocolConst.h"

namespace {

// A data line as the log writes it.
std::string Line(const std::string& Mark, const TBytes& Bytes) {
    // The space after the mark stays when there are no bytes, and the explainer depends on it:
    // with the space the line is a data line without bytes, without it no data line at all.
    return "14:03:07:045 " + Mark + " " + HexText(Bytes);
}
std::string Sent(const TBytes& Frame) {
    return Line(">>", Frame);
}
std::string Got(const TBytes& Bytes) {
    return Line("<<", Bytes);
}
// Under this mark a reply without its end is called incomplete; under << the same fault makes it a
// wrong reply.
std::string Timed(const TBytes& Bytes) {
    return Line("::", Bytes);
}
// The note after the bytes is part of the format: a -- line without a known note is not explained.
std::string Late(const TBytes& Bytes) {
    return Line("--", Bytes) + " (после таймаута, отброшено)";
}

TBytes Request(T20Request R) {
    return EncodeRequest(R);
}

const TBytes kReadId = Request({.Kind = T20RequestKind::rkReadIdNumber});
const TBytes kReadAddr = Request({.Kind = T20RequestKind::rkReadAddress, .ID = 12345});
const TBytes kTotals = Request({.Kind = T20RequestKind::rkReadTotals, .Addr = 1});
const TBytes kRead2 = Request({.Kind = T20RequestKind::rkReadValues, .Addr = 5, .Codes = {64, 70}});
const TBytes kVersion =
    Request({.Kind = T20RequestKind::rkReadValues, .Addr = 5, .Codes = {kvp::RegVersion}});
const TBytes kReadCaret =
    Request({.Kind = T20RequestKind::rkReadValues, .Addr = 255, .Caret = true, .Codes = {100}});
const TBytes kWrite =
    Request({.Kind = T20RequestKind::rkWriteValue, .Addr = 5, .Code = 64, .Value = "1"});

// Ties the encoder to fixed bytes, so that the tests below, which build their frames with it, do
// not merely agree with themselves.
TEST(FrameExplain, WorkedFramesAreTheEncodersFrames) {
    EXPECT_EQ(HexText(kReadId), "7F 02 57 28 31 4E 3F 40 03 03 5A");
    EXPECT_EQ(HexText(kTotals), "7F 02 21 5E 36 49 03 03 54");
    EXPECT_EQ(HexText(kRead2), "7F 02 25 5A 4E 31 40 3F 46 39 03 03 6E");
}

TEST(FrameExplain, RequestLines) {
    const struct {
        TBytes Frame;
        const char* Words;
    } cases[] = {
        {kReadId, "без адреса: чтение ID-номера"},
        {kReadAddr, "без адреса: чтение сетевого адреса и режима, ID-номер 12345"},
        {Request({.Kind = T20RequestKind::rkWriteAddress, .ID = 1234567, .NewAddr = 5}),
         "без адреса: запись сетевого адреса 5, ID-номер 1234567"},
        {kTotals, "адрес 1: чтение суммарных счетчиков"},
        {kRead2, "адрес 5: чтение регистров 64, 70"},
        {kVersion, "адрес 5: чтение регистра 67"},
        {kWrite, "адрес 5: запись регистра 64 = 1"},
        {Request({.Kind = T20RequestKind::rkWriteValue, .Addr = 5, .Code = 50, .Value = "\x01"}),
         "адрес 5: запись регистра 50 = 01"},
        {kReadCaret, "адрес 255: чтение регистра 100"},
        {Request({.Kind = T20RequestKind::rkWriteValue,
                  .Addr = 16,
                  .Caret = true,
                  .Code = 100,
                  .Value = "1234567890123"}),
         "адрес 16: запись регистра 100 = 1234567890123"},
        {TBase20::BuildFrame("X", 2), "адрес 2: неизвестный запрос «X»"},
        {TBase20::BuildFrame("", 0), "без адреса: запрос без данных"},
        {Hex("7F 02 57 28 31 4E 3F 40 03 03 5B"), "неверный кадр запроса"},  // check code
        {Hex("7F 05 25 5A 36 49 03 03 50"), "неверный кадр запроса"},        // no such group byte
        {Hex(""), "неверный кадр запроса"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExplainLogLine(Sent(c.Frame), ""), c.Words) << HexText(c.Frame);
        EXPECT_TRUE(IsRequestLogLine(Sent(c.Frame)));
        // The line before a request does not matter.
        EXPECT_EQ(ExplainLogLine(Sent(c.Frame), Sent(kRead2)), c.Words);
    }
}

TEST(FrameExplain, ReplyLines) {
    TBytes badCheck = Reply("0051");  // 7F 02 30 4F 30 4F 35 4A 31 4E 03 03 47
    badCheck.back() = 0x48;
    TBytes otherLead = Reply("0051");
    otherLead[1] = 0x08;  // the two leading bytes are not examined
    // The request decides how data are read. For an address, 0051 is three digits, 005, and the
    // mode 1, so 005 alone is too short. Totals are two fields of eight digits with two decimals:
    // 00012345 is 123.45. For registers a value follows each code character: in @1F6, @ is 64 with
    // value 1 and F is 70 with value 6. A register that was asked for but is absent gets listed; a
    // code without its value, as in @1F, spoils the whole reply.
    const struct {
        // Empty when no request line comes before the reply; its data are then shown without being
        // interpreted.
        TBytes Request;
        // Byte positions in the messages count from zero: in the broken pair 35 4B, 35 is byte 6.
        // A reply cut to 12 of its 13 bytes lacks only the check code and is still called
        // incomplete. An echo of the request is taken off first and the rest explained by itself.
        std::string Line;
        // The count of dropped bytes includes the framing: the reply 0051 has four pairs and five
        // other bytes, 13 in all. The bytes 46 39 03 03 6E are only the tail of a frame, so the
        // words give no likeness to a reply.
        const char* Words;
    } cases[] = {
        {kReadId, Got(Reply("12345")), "ответ: ID-номер 12345"},
        {kReadId, Got(Reply("12A")), "некорректный ответ: данные «12A»"},
        {kReadAddr, Got(Reply("0051")), "ответ: сетевой адрес 5, режим 1"},
        {kReadAddr, Got(otherLead), "ответ: сетевой адрес 5, режим 1"},
        {kReadAddr, Got(Reply("005")), "некорректный ответ: данные «005»"},
        {kTotals, Got(Reply("0001234500000678")), "ответ: суммарные счетчики 123.45, 6.78"},
        {kTotals, Got(Reply("000123450000067")),
         "ошибка при разборе ответа: данные «000123450000067»"},
        {kRead2, Got(Reply("@1F6")), "ответ: 64 = 1, 70 = 6"},
        {kRead2, Got(Reply("@1")), "ответ: 64 = 1; нет в ответе: 70"},
        {kRead2, Got(Reply("X1F6")), "ошибка при разборе ответа: данные «X1F6»"},
        {kRead2, Got(Reply("@1F")), "ошибка при разборе ответа: данные «@1F»"},
        {kVersion, Got(Reply("C102")), "ответ: 67 = 102"},
        {kReadCaret, Got(Reply(TBytes("^") + CodeByte(100, true) + "1234567890123")),
         "ответ: 100 = 1234567890123"},
        {kWrite, Got(Hex("06")), "ACK — команда принята"},
        {kWrite, Got(Hex("7F 06")), "ACK — команда принята"},
        {kWrite, Got(Hex("15")), "NAK — невозможно выполнить команду"},
        {kRead2, Got(Hex("7F 15")), "NAK — невозможно выполнить команду"},
        {kWrite, Got(Hex("18")), "CAN — данные не приняты"},
        {kWrite, Got(Reply("1")), "ответ: данные «1»"},
        {"", Got(Reply("0051")), "ответ: данные «0051»"},
        {"", Got(Hex("7F 02 03 03 43")), "ответ: данные 03"},
        {kRead2, Timed(""), "нет ответа"},
        {kRead2, Got(""), "нет ответа"},
        {kReadAddr, Timed(Reply("0051").substr(0, 9)), "неполный ответ: нет конца кадра"},
        {kReadAddr, Timed(Reply("0051").substr(0, 12)), "неполный ответ: нет конца кадра"},
        {kReadAddr, Got(Hex("12 34 56 78")), "неверный ответ: нет конца кадра"},
        {kReadAddr, Got(badCheck), "неверный ответ: контрольный код 48, должен быть 47"},
        {kReadAddr, Got(Hex("7F 02 30 4F 30 4F 35 4B 31 4E 03 03 47")),
         "неверный ответ: нарушена пара байтов 35 4B, дополнение 4A (байт 6)"},
        {kReadAddr, Got(Hex("7F 02 30 4F 31 03 03 42")),
         "неверный ответ: нарушена пара байтов: 31 без дополнения (байт 4)"},
        {kWrite, Got(Hex("41")), "неверный ответ: слишком короткий, не ACK, NAK или CAN"},
        {kWrite, Timed(Hex("7F")), "неполный ответ: слишком короткий, не ACK, NAK или CAN"},
        {kWrite, Timed(kWrite + Hex("06")), "эхо запроса; ACK — команда принята"},
        {kWrite, Timed(kWrite), "эхо запроса; нет ответа"},
        // Bytes thrown away say what they are and how many, and what a sound reply among them
        // would have said; never that they were a wrong answer.
        {kWrite, Late(Hex("06")),
         "отброшено байт: 1 — пришли после таймаута, не ответ; похоже на ACK — команда "
         "принята"},
        {kRead2, Late(Hex("46 39 03 03 6E")),
         "отброшено байт: 5 — пришли после таймаута, не ответ"},
        {kReadAddr, Late(Reply("0051")),
         "отброшено байт: 13 — пришли после таймаута, не ответ; похоже на ответ: сетевой "
         "адрес 5, режим 1"},
        // Bytes found waiting before a request, and our own echo, as the channel logs them.
        {kWrite, Line("--", Hex("06")) + " (до запроса, отброшено)",
         "отброшено байт: 1 — ждали до запроса, не ответ; похоже на ACK — команда "
         "принята"},
        {kWrite, Line("--", kWrite) + " (эхо запроса)", "эхо запроса, не ответ"},
        {kWrite, Line("--", Hex("06")) + " (повтор прежнего ответа, отброшено)",
         "отброшено байт: 1 — повтор прежнего ответа; похоже на ACK — команда принята"},
    };
    for (const auto& c : cases) {
        // Sent of an empty frame would give a request line with no bytes, which is not the same as
        // no line.
        const std::string request = c.Request.empty() ? "" : Sent(c.Request);
        EXPECT_EQ(ExplainLogLine(c.Line, request), c.Words) << c.Line;
        // Holds for the echo too: its bytes are those of a request, but the mark is not >>.
        EXPECT_FALSE(IsRequestLogLine(c.Line)) << c.Line;
    }
}

// A reply is read as the reply to the latest request line only; any other line names none.
TEST(FrameExplain, RequestGivenOnlyByARequestLine) {
    const std::string reply = Got(Reply("0051"));
    EXPECT_EQ(ExplainLogLine(reply, Sent(kReadAddr)), "ответ: сетевой адрес 5, режим 1");
    // The bytes are a request frame but stand on a reply line, so the request counts as unknown
    // and the data stay raw.
    EXPECT_EQ(ExplainLogLine(reply, Got(kReadAddr)), "ответ: данные «0051»");
    EXPECT_EQ(ExplainLogLine(reply, "без адреса"), "ответ: данные «0051»");
}

TEST(FrameExplain, NoDataLineHasNoExplanation) {
    // The lines break the format in the time, the spaces, the mark, the hexadecimal bytes or the
    // note. A note has to be one of the known texts, set off by a space, and the echo note is not
    // accepted on a << line.
    const char* lines[] = {
        "",
        "hello",
        "14:03:07:045",
        "14:03:07:045 >>",
        "14:03:07:045 >> 7F 0",
        "14:03:07:045 >> 7F 02 ",
        "14:03:07:045 >> 7F  02",
        "14:03:07:045 >> 7G",
        "14:03:07:045 ?? 06",
        "14:03:07:045 -- 06",
        "14:03:07:045 -- 06(после таймаута, отброшено)",
        "14:03:07:045 -- 06 (эхо)",
        "14:03:07:045 << 06 (эхо запроса)",
        "1x:03:07:045 << 06",
        "14-03-07-045 << 06",
        "14:03:07:045<< 06",
    };
    for (const char* l : lines) {
        EXPECT_EQ(ExplainLogLine(l, ""), "") << l;
        // A cut-off >> line is no request line either, although its mark is right.
        EXPECT_FALSE(IsRequestLogLine(l)) << l;
    }
}

}  // namespace
