// The serial channel's exchange against a scripted port on a fake clock: answers, result codes,
// attempts, waits and the exact log lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <regex>
#include <stdexcept>

#include "channel/LineErrorPort.h"
#include "channel/uCanal.h"
#include "protocol/uBase20.h"
#include "protocol/uProtocolConst.h"
#include "support/CancelClock.h"
#include "support/ScriptedPort.h"

using namespace kv;  // the program's names

using ::testing::ElementsAre;

namespace {

const TBytes kNakReply(1, static_cast<char>(kvp::Nak));

const TBytes kAckReply(1, static_cast<char>(kvp::Ack));

TBytes Hex(const std::string& Text) {
    TBytes Out;
    for (size_t I = 0; I + 1 < Text.size() + 1;) {
        while (I < Text.size() && Text[I] == ' ') ++I;
        if (I >= Text.size()) break;
        Out += static_cast<char>(std::stoi(Text.substr(I, 2), nullptr, 16));
        I += 2;
    }
    return Out;
}

// A device's reply frame around Data: 7F 02, the data pairs, 03 03, check code.
TBytes MakeReply(const TBytes& Data) {
    TBytes F = "\x7F\x02";
    for (unsigned char B : Data) {
        F += static_cast<char>(B);
        F += static_cast<char>(~B & 0x7F);
    }
    F += "\x03\x03";
    uint8_t C = static_cast<uint8_t>(F[2]);
    for (size_t I = 4; I < F.size() - 1; I += 2) C ^= static_cast<uint8_t>(F[I]);
    F += static_cast<char>(C | 0x40);
    return F;
}

// The log's line after a reply with a line error.
const std::string kLineErrorNote = "ошибка на линии: ";
// The failure of an exchange whose answers never agreed, also the log's line after it.
const std::string kNoAgreement =
    "ответы устройства на повторный запрос не совпали (помехи на линии?)";

const TBytes kRequest12 = Hex("7F 02 21 5E 36 49 03 03 54 11 22 33");  // 12 bytes
const TBytes kReply = Hex("7F 02 57 28 31 4E 3F 40 03 03 5A");         // valid, 11 bytes
const TBytes kRequest = Hex("7F 02 21 5E 36 49 03 03 54");             // ReadTotals at address 1
const TBytes kWriteRequest = TBase20::BuildFrame("O21", 1);            // hose mode 1 at address 1
const TBytes kOtherRead = TBase20::BuildFrame("6", 2);                 // ReadTotals at address 2

class CanalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Canal.Log().Lines = &Lines;
        Canal.ComPort().Port = "scripted";
        Canal.ComPort().SetFactory(Port.Factory());
        Canal.ComPort().Open();
    }

    // The log with each data line's time of day checked and replaced by "T".
    std::vector<std::string> Log() const {
        static const std::regex Stamp(R"(^([01]\d|2[0-3]):[0-5]\d:[0-5]\d:\d{3} (>>|<<|::|--) )");
        std::vector<std::string> Out;
        for (const auto& L : Lines.Lines) {
            if (L.empty() || L.starts_with(kLineErrorNote) || L == kNoAgreement) {
                Out.push_back(L);
                continue;
            }
            EXPECT_TRUE(std::regex_search(L, Stamp)) << L;
            Out.push_back("T" + L.substr(12));
        }
        return Out;
    }

    TFakeClock Clock{1000};
    TLineErrorPort Port{Clock};
    TCanal Canal{Clock};
    TRecordedLines Lines;
    TBytes Answer = "stale";
};

TEST_F(CanalTest, EchoArrivingInTwoChunksIsRemovedAcrossReads) {
    Canal.SetEcho(true);
    Port.AddReply({{0, kRequest12.substr(0, 5)}, {5, kRequest12.substr(5)}, {10, kReply}});
    EXPECT_EQ(Canal.Exchange(kRequest12, Answer), 0);
    EXPECT_EQ(Answer, kReply);
    EXPECT_EQ(Port.Writes.size(), 1u);
    EXPECT_THAT(Log(), ElementsAre("", "T >> " + HexText(kRequest12), "T << " + HexText(kReply)));
    // Read 1 finds nothing waiting before the request; the echo came in reads 2 and 4, the
    // reply in read 6; an idle read before each chunk. A read's frame on a quiet line needs no
    // quiet line after it.
    ASSERT_EQ(Port.Reads.size(), 6u);
    EXPECT_EQ(Port.Reads[1].Bytes.size(), 5u);
    EXPECT_EQ(Port.Reads[3].Bytes.size(), 7u);
    EXPECT_EQ(Port.Reads[5].Bytes, kReply);
    EXPECT_EQ(Clock.Sleeps, 2);
}

TEST_F(CanalTest, EchoBytesAreDroppedByCountWhateverTheirValues) {
    Canal.SetEcho(true);
    // An echo garbled on the line, and the reply glued to its tail.
    Port.AddReply({{0, TBytes(4, '\x55')}, {3, TBytes(8, '\x00') + kReply}});
    EXPECT_EQ(Canal.Exchange(kRequest12, Answer), 0);
    EXPECT_EQ(Answer, kReply);
    EXPECT_EQ(Lines.Lines.back().substr(13), "<< " + HexText(kReply));
}

TEST_F(CanalTest, EchoOnWithoutEchoingDeviceRepeatsTheRemainderThreeTimes) {
    Canal.SetEcho(true);
    const TBytes Long = MakeReply("ABCD");  // 13 bytes: one byte outlives the 12 dropped
    for (int I = 0; I < 3; ++I) Port.AddReply({{20, Long}});
    EXPECT_EQ(Canal.Exchange(kRequest12, Answer), 0);
    EXPECT_EQ(Answer, Long.substr(12));
    EXPECT_EQ(Port.Writes.size(), 3u);
    const std::string Sent = "T >> " + HexText(kRequest12);
    const std::string Left = "T :: " + HexText(Long.substr(12));
    EXPECT_THAT(Log(), ElementsAre("", Sent, Left, "", Sent, Left, "", Sent, Left));
}

TEST_F(CanalTest, EchoOnWithoutEchoingDeviceAndShortReplyEndsAtTheDeadline) {
    Canal.SetEcho(true);
    Port.AddReply({{20, kReply}});  // 11 bytes, all taken for echo
    EXPECT_EQ(Canal.Exchange(kRequest12, Answer), 0);
    EXPECT_EQ(Answer, "");
    EXPECT_EQ(Port.Writes.size(), 1u);
    EXPECT_THAT(Log(), ElementsAre("", "T >> " + HexText(kRequest12), "T :: "));
    EXPECT_EQ(Clock.Now, 1000u + 405u);
}

TEST_F(CanalTest, NoReplyWaitsOneTimeoutInFiveMillisecondSteps) {
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    EXPECT_EQ(Answer, "");
    EXPECT_EQ(Port.Writes, std::vector<TBytes>{kRequest});
    EXPECT_EQ(Port.Calls[TScriptedPort::opClear], 1);
    EXPECT_THAT(Log(), ElementsAre("", "T >> 7F 02 21 5E 36 49 03 03 54", "T :: "));
    EXPECT_EQ(Lines.Lines.back().size(), 16u);  // ends in the blank after the mark
    // The read of what waits before the request, then reads at 0, 5, ..., 400 ms; the one at
    // 400 is not past the deadline yet.
    EXPECT_EQ(Port.Reads.size(), 1u + 81u);
    EXPECT_EQ(Clock.Sleeps, 81);
    EXPECT_EQ(Clock.Now, 1000u + 405u);
}

// A single ACK to a write completes the reply at once; the line is then let be quiet for 4
// characters (12 ms) before anything else goes out.
TEST_F(CanalTest, AckByteEndsTheReplyAtOnce) {
    Port.AddReply({{20, kAckReply}});
    EXPECT_EQ(Canal.Exchange(kWriteRequest, Answer), 0);
    EXPECT_EQ(Answer, kAckReply);
    // The reply's read, then those of the quiet line at 0, 5, 10 and 12 ms after it.
    ASSERT_GE(Port.Reads.size(), 5u);
    EXPECT_EQ(Port.Reads[Port.Reads.size() - 5].Tick, 1000u + 20u);
    EXPECT_EQ(Port.Reads[Port.Reads.size() - 5].Bytes, kAckReply);
    EXPECT_EQ(Clock.Now, 1000u + 20u + 12u);
    EXPECT_THAT(Log(), ElementsAre("", "T >> " + HexText(kWriteRequest), "T << 06"));
}

// Each garbled reply is judged as soon as it has ended (the line quiet for 4 characters and the
// adapter's 16 ms: 28 ms at 4800 baud), not at its time-out; the next attempt waits only for a
// quiet line of 4 characters (12 ms).
TEST_F(CanalTest, GarbledReplyIsGivenUpAtTheThirdEndOfReply) {
    for (char Tag : {'1', '2', '3'}) {
        TBytes Bad = MakeReply(TBytes("V") + Tag);
        Bad.back() ^= 0x01;  // wrong check code
        Port.AddReply({{30, Bad}});
    }
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    TBytes Third = MakeReply("V3");
    Third.back() ^= 0x01;
    EXPECT_EQ(Answer, Third);
    EXPECT_EQ(Port.Writes.size(), 3u);
    EXPECT_EQ(Port.Calls[TScriptedPort::opClear], 3);
    const auto L = Log();
    ASSERT_EQ(L.size(), 9u);
    for (size_t A = 0; A < 3; ++A) {
        EXPECT_EQ(L[3 * A], "");
        EXPECT_EQ(L[3 * A + 1], "T >> 7F 02 21 5E 36 49 03 03 54");
        EXPECT_EQ(L[3 * A + 2].substr(0, 5), "T :: ");
    }
    EXPECT_EQ(L[8], "T :: " + HexText(Third));
    EXPECT_EQ(Canal.ReplyEndTime(), 28);
    EXPECT_EQ(Clock.Now, 1000u + 3 * (30u + 28u) + 2 * 12u);
}

// Settling the line before a reading again: after a reply that has ended, its quiet part alone
// (12 ms); after an attempt that got no byte, the whole guard (112 ms), as a late reply may come.
TEST_F(CanalTest, SettlingAfterAnEndedReplyWaitsOnlyForAQuietLine) {
    Port.AddReply({{0, kReply}});
    ASSERT_EQ(Canal.Exchange(kRequest, Answer), kvr::Ok);
    uint32_t Start = Clock.Now;
    EXPECT_TRUE(Canal.SettleLine());
    EXPECT_EQ(Clock.Now - Start, 12u);
    ASSERT_EQ(Canal.Exchange(kRequest, Answer), kvr::Ok);  // nothing comes
    Start = Clock.Now;
    EXPECT_TRUE(Canal.SettleLine());
    EXPECT_EQ(Clock.Now - Start, 112u);
}

// True when Want appear in Lines in their order (other lines between them).
bool InOrder(const std::vector<std::string>& Lines, const std::vector<std::string>& Want) {
    size_t W = 0;
    for (const auto& L : Lines)
        if (W < Want.size() && L == Want[W]) ++W;
    return W == Want.size();
}

// A reply frame whose last pair is broken: its complement changed, which the check code does not
// cover.
TBytes WithBrokenPair(const TBytes& Frame) {
    TBytes F = Frame;
    F[F.size() - 4] = static_cast<char>(F[F.size() - 4] ^ 0x01);
    return F;
}

// Line cases: what the line brings (each write takes the next reply), the exchanges made, what
// each one answers, the requests written in all and the log lines that tell what happened. A
// reply that may still become valid is waited for whole; one that no byte can save ends once
// the line is quiet after it and is repeated; every answer belongs to its request, and one whose
// owner is in doubt is asked for again until two answers agree.
TEST_F(CanalTest, LineCases) {
    const TBytes Head = kReply.substr(0, 4), Tail = kReply.substr(4);
    TBytes BadCheck = kReply;
    BadCheck.back() ^= 0x01;
    const TBytes Broken = WithBrokenPair(kReply);
    const TBytes Early = MakeReply("\x7C\x03");  // an early 03 03 pair
    const TBytes Stray = MakeReply("2\x06");     // another request's reply
    const TBytes TailOf = Hex("03 03 5A");       // the end of another reply: a valid frame
    const TBytes Alike = MakeReply("0071");      // one answer of two requests
    const std::string GotAlike = "T << " + HexText(Alike);
    const std::string Read = "T >> " + HexText(kRequest);
    const std::string Write = "T >> " + HexText(kWriteRequest);
    const std::string Got = "T << " + HexText(kReply);
    const std::string Late = " (после таймаута, отброшено)";
    struct TStep {
        TBytes Request;
        int32_t Code;
        TBytes Answer;
        uint32_t Gap = 0;  // ms of the program's own work before the exchange
    };
    const struct {
        const char* Name;
        std::vector<TScriptedPort::TReply> Replies;
        std::vector<TStep> Steps;
        size_t Writes;
        uint32_t Took;  // ms from the first exchange's start to the last one's end
        std::vector<std::string> Log;
    } Cases[] = {
        // Pieces: waited for whole, up to the time-out. A read's frame on a line where no late
        // reply can come ends the exchange at once.
        {"a reply in two pieces 40 ms apart",
         {{{5, Head}, {45, Tail}}},
         {{kRequest, kvr::Ok, kReply}},
         1,
         45,
         {"", Read, Got}},
        {"a reply in two pieces 200 ms apart",
         {{{5, Head}, {205, Tail}}},
         {{kRequest, kvr::Ok, kReply}},
         1,
         205,
         {"", Read, Got}},
        // Past the time-out the head is garbled, its tail late in the guard: the repeat answers.
        {"pieces further apart than the time-out",
         {{{5, Head}, {455, Tail}}, {{10, kReply}}},
         {{kRequest, kvr::Ok, kReply}},
         2,
         455 + 112 + 10 + 12,
         {"", Read, "T :: " + HexText(Head), "T -- " + HexText(Tail) + Late, "", Read, Got}},
        // No byte can save these: judged once the line is quiet for 28 ms, the repeat 12 ms on.
        {"a wrong check code",
         {{{10, BadCheck}}, {{10, kReply}}},
         {{kRequest, kvr::Ok, kReply}},
         2,
         10 + 28 + 12 + 10,
         {"", Read, "T :: " + HexText(BadCheck), "", Read, Got}},
        {"a broken pair under a right check code",
         {{{10, Broken}}, {{10, kReply}}},
         {{kRequest, kvr::Ok, kReply}},
         2,
         10 + 12 + 10,
         {"", Read, "T :: " + HexText(Broken), "", Read, Got}},
        {"a stray byte alone",
         {{{5, "\x11"}}, {{5, "\x11"}}, {{5, "\x11"}}},
         {{kRequest, kvr::Ok, "\x11"}},
         3,
         3 * (5 + 28) + 2 * 12,
         {"", Read, "T :: 11", "", Read, "T :: 11", "", Read, "T :: 11"}},
        // These may still become valid: each attempt waits for its time-out.
        {"a reply cut short",
         {{{5, Head}}, {{5, Head}}, {{5, Head}}},
         {{kRequest, kvr::Ok, Head}},
         3,
         3 * 405 + 2 * 112,
         {"", Read, "T :: " + HexText(Head), "", Read, "T :: " + HexText(Head)}},
        {"an early 03 03 pair",
         {{{10, Early}}, {{10, Early}}, {{10, Early}}},
         {{kRequest, kvr::Ok, Early}},
         3,
         3 * 405 + 2 * 112,
         {"", Read, "T :: " + HexText(Early)}},
        // An ACK answers no read: thrown away, the read listens on; its answer is confirmed.
        {"a stray ACK before a read's data",
         {{{0, kAckReply}, {10, kReply}}, {{10, kReply}}},
         {{kRequest, kvr::Ok, kReply}},
         2,
         10 + 12 + 10 + 12,
         {"", Read, "T -- 06" + Late, Got, "", Read, Got}},
        {"a stray ACK alone to a read",
         {{{0, kAckReply}}},
         {{kRequest, kvr::Ok, ""}},
         1,
         405,
         {"", Read, "T -- 06" + Late, "T :: "}},
        // A refusal is the read's answer, not a doubt: one request (the whole guard after it).
        {"a NAK to a read",
         {{{10, kNakReply}}},
         {{kRequest, kvr::Ok, kNakReply}},
         1,
         10 + 112,
         {"", Read, "T << 15"}},
        // The ACK sent twice is read after the first write; the second write gets its own reply.
        {"an ACK sent twice, then another write",
         {{{0, kAckReply}, {2, kAckReply}}, {{5, kNakReply}}},
         {{kWriteRequest, kvr::Ok, kAckReply}, {kWriteRequest, kvr::Ok, kNakReply}},
         2,
         2 + 12 + 5 + 12,
         {"", Write, "T << 06", "T -- 06 (повтор прежнего ответа, отброшено)", "", Write,
          "T << 15"}},
        // A frame to a write is in doubt; asked again, the ACKs agree.
        {"the tail of another reply before a write's ACK",
         {{{0, TailOf}, {5, kAckReply}}, {{5, kAckReply}}, {{5, kAckReply}}},
         {{kWriteRequest, kvr::Ok, kAckReply}},
         3,
         5 + 12 + 2 * (5 + 12),
         {"", Write, "T << " + HexText(TailOf), "T -- 06" + Late, "", Write, "T << 06", "", Write,
          "T << 06"}},
        // Bytes waiting before a read: its answer is confirmed by a second request.
        {"bytes waiting before a read",
         {{{0, kAckReply}, {30, Stray}}, {{10, kReply}}, {{10, kReply}}},
         {{kWriteRequest, kvr::Ok, kAckReply}, {kRequest, kvr::Ok, kReply, 40}},
         3,
         12 + 40 + 2 * (10 + 12),
         {"T << 06", "T -- " + HexText(Stray) + " (до запроса, отброшено)", "", Read, Got, "", Read,
          Got}},
        {"answers that never agree",
         {{{0, kAckReply}, {30, Stray}},
          {{10, MakeReply("1")}},
          {{10, MakeReply("2")}},
          {{10, MakeReply("3")}},
          {{10, MakeReply("4")}}},
         {{kWriteRequest, kvr::Ok, kAckReply}, {kRequest, kvr::Undetermined, "", 40}},
         5,
         12 + 40 + 4 * (10 + 12),
         {"", Read, "T << " + HexText(MakeReply("4")), kNoAgreement}},
        // The answer to the request before, nothing after it: taken after 28 ms, and confirmed
        // (a quiet line after each of the doubtful exchange's answers).
        {"the answer to the request before",
         {{{0, kReply}}, {{0, kReply}}, {{0, kReply}}},
         {{kOtherRead, kvr::Ok, kReply}, {kRequest, kvr::Ok, kReply}},
         3,
         28 + 12 + 12,
         {"", "T >> " + HexText(kOtherRead), Got, "", Read, Got, "", Read, Got}},
        // The answer to the request before with a stray byte after it, which can be no reply:
        // the frame is the answer, in doubt, and confirmed.
        {"the answer to the request before, then a stray byte",
         {{{0, Alike}}, {{0, Alike + "\x11"}}, {{0, Alike}}},
         {{kOtherRead, kvr::Ok, Alike}, {kRequest, kvr::Ok, Alike}},
         3,
         12 + 12,
         {"", "T >> " + HexText(kOtherRead), GotAlike, "", Read, GotAlike, "T -- 11" + Late, "",
          Read, GotAlike}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Port.Writes.clear();
        Lines.Lines.clear();
        for (const auto& R : C.Replies) Port.AddReply(R);
        const uint32_t Start = Clock.Now;
        for (const auto& S : C.Steps) {
            Clock.Advance(S.Gap);
            EXPECT_EQ(Canal.Exchange(S.Request, Answer), S.Code);
            EXPECT_EQ(Answer, S.Answer);
        }
        EXPECT_EQ(Port.Writes.size(), C.Writes);
        EXPECT_EQ(Clock.Now - Start, C.Took);
        EXPECT_TRUE(InOrder(Log(), C.Log)) << ::testing::PrintToString(Log());
        if (C.Steps.back().Code == kvr::Undetermined) {
            EXPECT_EQ(Canal.LastPortError(), kNoAgreement);
        }
        // Nothing of this case is left for the next one.
        Clock.Advance(1000);
        EXPECT_TRUE(Canal.SettleLine());
    }
}

TEST_F(CanalTest, ReplyCompletedOnTheSecondAttemptEndsThere) {
    Port.AddReply({{10, Hex("7F 02 57")}});
    Port.AddReply({{10, kReply}});
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    EXPECT_EQ(Answer, kReply);
    EXPECT_EQ(Port.Writes.size(), 2u);
    EXPECT_THAT(Log(), ElementsAre("", "T >> 7F 02 21 5E 36 49 03 03 54", "T :: 7F 02 57", "",
                                   "T >> 7F 02 21 5E 36 49 03 03 54", "T << " + HexText(kReply)));
}

// A reply whose bytes came with a line error is garbled even when its frame checks: the attempt
// is repeated, the log says what the line met, and the clean repeat's value is the answer.
TEST_F(CanalTest, AReplyWithALineErrorIsRepeatedAndTheCleanRepeatAnswers) {
    const TBytes First = MakeReply("V1");  // a valid frame: the error hit a byte the check missed
    Port.AddReply({{10, First}});
    Port.AddReply({{10, kReply}});
    Port.ReadErrors = [&](const TBytes& Read) {
        return Port.Writes.size() == 1 && !Read.empty() ? leMarked : 0;
    };
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    EXPECT_EQ(Answer, kReply);
    EXPECT_EQ(Port.Writes.size(), 2u);
    EXPECT_EQ(Canal.Events().Repeated, 1u);
    EXPECT_THAT(Log(),
                ElementsAre("", "T >> 7F 02 21 5E 36 49 03 03 54", "T << " + HexText(First),
                            "ошибка на линии: байт принят с ошибкой четности или кадра; "
                            "ответ искажен",
                            "", "T >> 7F 02 21 5E 36 49 03 03 54", "T << " + HexText(kReply)));
    // The garbled frame is no answer to compare the next one with: the same frame to another
    // request is taken as it comes.
    Port.AddReply({{10, First}});
    EXPECT_EQ(Canal.Exchange(kOtherRead, Answer), 0);
    EXPECT_EQ(Answer, First);
    EXPECT_EQ(Canal.Events().SameKept, 0u);
}

// A line error in every attempt is a failure with the reason, never data; each attempt's log
// names what its reply met.
TEST_F(CanalTest, ALineErrorInEveryAttemptIsAFailureNeverData) {
    const TLineErrors Met[] = {leParity, leFrame, leOverrun};
    for (int A = 0; A < 3; ++A) Port.AddReply({{10, kReply}});
    Port.ReadErrors = [&](const TBytes& Read) {
        return Read.empty() ? 0 : Met[Port.Writes.size() - 1];
    };
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Exception);
    EXPECT_EQ(Answer, "");
    EXPECT_EQ(Port.Writes.size(), 3u);
    EXPECT_EQ(Canal.LastPortError(),
              "ответ искажен ошибкой на линии (потеря байтов (переполнение приемника))");
    EXPECT_EQ(Canal.LastPortErrorCode(), 0);
    std::vector<std::string> Notes;
    for (const auto& L : Log())
        if (L.starts_with(kLineErrorNote)) Notes.push_back(L);
    EXPECT_THAT(Notes, ElementsAre("ошибка на линии: ошибка четности; ответ искажен",
                                   "ошибка на линии: ошибка кадра (нет стоп-бита); ответ искажен",
                                   "ошибка на линии: потеря байтов (переполнение приемника); "
                                   "ответ искажен"));
}

// What the line met before a request went out (in bytes thrown away as no reply) is no error of
// its reply, also from a port whose clearing keeps its errors.
TEST_F(CanalTest, LineErrorsBeforeTheRequestAreNotItsReplys) {
    const TBytes Stray = "";
    Port.AddReply({{10, kReply}, {60, Stray}});
    Port.AddReply({{10, kReply}});
    Port.AddReply({{10, kReply}});  // asked again: what waited makes the answer doubtful
    Port.ReadErrors = [&](const TBytes& Read) { return Read == Stray ? leParity : 0; };
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    Clock.Advance(100);  // the stray bytes come before the next request
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    EXPECT_EQ(Answer, kReply);
    EXPECT_EQ(Port.Writes.size(), 3u);
    EXPECT_EQ(Canal.Events().Confirmed, 1u);
    EXPECT_EQ(Canal.Events().Repeated, 0u);
    for (const auto& L : Log()) EXPECT_FALSE(L.starts_with(kLineErrorNote)) << L;
}

TEST_F(CanalTest, PortNotOpenGivesFive) {
    Canal.ComPort().Close();
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Exception);
    EXPECT_EQ(Canal.LastPortError(), "COM порт не открыт");
    EXPECT_EQ(Canal.LastPortErrorCode(), 0);
    EXPECT_EQ(Answer, "");
    EXPECT_TRUE(Port.Writes.empty());
    EXPECT_THAT(Log(), ElementsAre("", "T >> 7F 02 21 5E 36 49 03 03 54", "T << "));
}

TEST_F(CanalTest, ShortWriteGivesFourAndNoReplyLine) {
    Port.WriteLimit = 3;
    Port.AddReply({{0, kAckReply}});
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::PortWriteError);
    EXPECT_EQ(Answer, "");
    EXPECT_EQ(Port.Writes.size(), 1u);
    EXPECT_EQ(Port.Reads.size(), 1u);  // only the one before the request
    EXPECT_THAT(Log(), ElementsAre("", "T >> 7F 02 21 5E 36 49 03 03 54"));
}

TEST_F(CanalTest, LongReplyIsReadInHundredByteChunksWithoutSleeping) {
    const TBytes Long = MakeReply(TBytes(120, 'A'));  // 245 bytes
    Port.AddReply({{0, Long}});
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    EXPECT_EQ(Answer, Long);
    // The first read is the one before the request.
    ASSERT_EQ(Port.Reads.size(), 1u + 3u);
    EXPECT_EQ(Port.Reads[1].Bytes.size(), 100u);
    EXPECT_EQ(Port.Reads[2].Bytes.size(), 100u);
    EXPECT_EQ(Port.Reads[3].Bytes.size(), 45u);
    EXPECT_EQ(Port.Reads[3].Tick, 1000u);  // no sleep before the whole reply was in
}

TEST_F(CanalTest, EarlyEndMarkerPairIsRepeatedAndReturnedForTheReplyCheck) {
    // Data 7C 03: the complement 03 of 7C and the data byte 03 form an early 03 03 pair.
    const TBytes Early = MakeReply("\x7C\x03");
    ASSERT_EQ(Early.find("\x03\x03"), 3u);
    for (int I = 0; I < 3; ++I) Port.AddReply({{10, Early}});
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    EXPECT_EQ(Answer, Early);
    EXPECT_EQ(Port.Writes.size(), 3u);
    // Valid as it stands, so no early end: each attempt waits for its time-out, and the whole
    // guard after it.
    EXPECT_EQ(Clock.Now, 1000u + 3 * 405u + 2 * 112u);
    EXPECT_EQ(Log().back(), "T :: " + HexText(Early));
}

// The wait after an empty read ends when the reply's first byte comes, not at its 5 ms.
TEST_F(CanalTest, TheWaitForTheReplyEndsWhenItsBytesCome) {
    for (const uint32_t At : {1u, 3u, 7u, 12u}) {
        Port.Reads.clear();
        Port.Waits.clear();
        Port.AddReply({{At, kReply}});
        const uint32_t Start = Clock.Now;
        EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0) << At;
        EXPECT_EQ(Answer, kReply) << At;
        EXPECT_EQ(Clock.Now, Start + At) << At;
        // The read before the request, reads at 0, 5, 10 ms and one as soon as the reply is
        // there; every wait until then 5 ms.
        const size_t Reply = At / 5 + 2;
        ASSERT_GT(Port.Reads.size(), Reply) << At;
        EXPECT_EQ(Port.Reads[Reply].Bytes, kReply) << At;
        EXPECT_EQ(Port.Reads[Reply].Tick, Start + At) << At;
        for (const auto& W : Port.Waits) {
            if (W.Tick < Start + At) {
                EXPECT_EQ(W.Ms, 5u) << At;
            }
        }
    }
}

// The quiet line before the next request: a few character times and the device's turnaround,
// never longer than the time-out.
TEST(CanalGuard, GuardTimeFollowsTheLineAndTheTimeout) {
    struct TCase {
        int32_t Baud;
        int32_t Timeout;
        int32_t Ms;
    };
    const TCase Cases[] = {
        {4800, 400, 4 * 3 + 100}, {4800, 1000, 112}, {115200, 400, 4 * 1 + 100},
        {110, 400, 400},  // 4 * 78 + 100 is beyond the time-out
        {4800, 50, 50},           {4800, 0, 0},      {4800, -5, 0},
    };
    for (const auto& C : Cases) {
        TCanal Canal{RealClock()};
        Canal.ComPort().Settings.BaudRate = C.Baud;
        Canal.SetTimeout(C.Timeout);
        EXPECT_EQ(Canal.GuardTime(), C.Ms) << C.Baud << " " << C.Timeout;
    }
}

// The device misses the time-out by Late ms; its reply is not the answer to the next request.
class LateReplyTest : public CanalTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(LateReplyTest, IsDiscardedAndLoggedNotTakenByTheNextRequest) {
    const uint32_t Late = GetParam();
    const TBytes First = MakeReply("1\x05");  // hose 1's address, late
    const TBytes Second = MakeReply("2\x06");
    const TBytes Request2 = Hex("7F 02 21 5E 37 48 03 03 55");
    Port.AddReply({{400 + Late, First}});
    Port.AddReply({{120, Second}});
    Port.AddReply({{120, Second}});
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    EXPECT_EQ(Answer, "");
    EXPECT_EQ(Canal.Exchange(Request2, Answer), 0);
    EXPECT_EQ(Answer, Second);
    const std::string Sent2 = "T >> " + HexText(Request2);
    EXPECT_THAT(
        Log(), ElementsAre("", "T >> " + HexText(kRequest),
                           "T :: ", "T -- " + HexText(First) + " (после таймаута, отброшено)", "",
                           Sent2, "T << " + HexText(Second), "", Sent2, "T << " + HexText(Second)));
    // The second request went out once the line had been quiet for 112 ms after the late reply;
    // with bytes thrown away before it, its answer was asked for once more and agreed.
    ASSERT_EQ(Port.WriteTicks.size(), 3u);
    EXPECT_EQ(Port.WriteTicks[1], 1000u + 400u + Late + 112u);
    EXPECT_EQ(Port.WriteTicks[2], Port.WriteTicks[1] + 120u + 12u);
    EXPECT_EQ(Clock.Now, Port.WriteTicks[2] + 120u + 12u);
    EXPECT_EQ(Canal.Events().Confirmed, 1u);
}

INSTANTIATE_TEST_SUITE_P(MillisecondsAfterTheTimeout, LateReplyTest,
                         ::testing::Values(1u, 2u, 5u, 6u, 30u, 77u, 100u));

TEST_F(CanalTest, AGarbledReplysTailIsDiscardedBeforeTheRepeat) {
    // The reply straddles the deadline: its head makes the attempt garbled, its tail comes late.
    const TBytes Frame = MakeReply("V1");
    Port.AddReply({{395, Frame.substr(0, 4)}, {415, Frame.substr(4)}});
    Port.AddReply({{20, kReply}});
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    EXPECT_EQ(Answer, kReply);
    const std::string Sent = "T >> " + HexText(kRequest);
    EXPECT_THAT(Log(),
                ElementsAre("", Sent, "T :: " + HexText(Frame.substr(0, 4)),
                            "T -- " + HexText(Frame.substr(4)) + " (после таймаута, отброшено)", "",
                            Sent, "T << " + HexText(kReply)));
    EXPECT_EQ(Port.WriteTicks[1], 1000u + 415u + 112u);
}

TEST_F(CanalTest, AQuietLineAfterAFailureCostsOneGuardAndLogsNothing) {
    Port.AddReply({});                 // silent
    Port.AddReply({{20, kAckReply}});  // then a correct device
    EXPECT_EQ(Canal.Exchange(kWriteRequest, Answer), 0);
    EXPECT_EQ(Canal.Exchange(kWriteRequest, Answer), 0);
    EXPECT_EQ(Answer, kAckReply);
    EXPECT_EQ(Port.WriteTicks, (std::vector<uint32_t>{1000u, 1000u + 405u + 112u}));
    EXPECT_EQ(Log().size(), 6u);  // two attempts, no discarded line
}

// A correct device costs each exchange only the quiet line of 4 characters after its reply.
TEST_F(CanalTest, ACorrectDeviceIsNotSlowedDown) {
    for (int I = 0; I < 3; ++I) Port.AddReply({{20, kAckReply}});
    for (int I = 0; I < 3; ++I) EXPECT_EQ(Canal.Exchange(kWriteRequest, Answer), 0);
    EXPECT_EQ(Port.WriteTicks, (std::vector<uint32_t>{1000u, 1032u, 1064u}));
    EXPECT_EQ(Clock.Now, 1096u);
    EXPECT_EQ(Canal.Events(), TLineEvents{});
}

TEST_F(CanalTest, ALineThatNeverFallsQuietEndsTheGuardAfterTheLongestFrame) {
    TScriptedPort::TReply Noise;
    for (uint32_t At = 410; At < 3000; At += 3) Noise.push_back({At, "\x55"});
    Port.AddReply(Noise);
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    // The guard began at 405 and ended at the first read after 112 ms and the longest frame's
    // 100 character times of 3 ms: the noise byte at 818.
    EXPECT_EQ(Port.WriteTicks[1], 1000u + 818u);
    const auto L = Log();
    ASSERT_GE(L.size(), 4u);
    EXPECT_EQ(L[3].substr(0, 5), "T -- ");
    EXPECT_EQ(L[4], "");
}

TEST_F(CanalTest, NoGuardWhenTheTimeoutIsZero) {
    Canal.SetTimeout(0);
    Port.AddReply({});
    Port.AddReply({{0, kAckReply}});
    Port.AddReply({{0, kAckReply}});
    EXPECT_EQ(Canal.Exchange(kWriteRequest, Answer), 0);
    EXPECT_EQ(Canal.Exchange(kWriteRequest, Answer), 0);
    EXPECT_EQ(Answer, kAckReply);
    EXPECT_EQ(Canal.Exchange(kWriteRequest, Answer), 0);  // nor a quiet line after a reply
    EXPECT_EQ(Port.WriteTicks, (std::vector<uint32_t>{1000u, 1005u, 1005u}));
}

// A negative time-out means one read per attempt, wherever the tick counter stands.
class NegativeTimeoutTest : public ::testing::TestWithParam<std::pair<uint32_t, int32_t>> {};

TEST_P(NegativeTimeoutTest, EveryAttemptMakesOneRead) {
    TFakeClock Clock{GetParam().first};
    TScriptedPort Port{Clock};
    TCanal Canal{Clock};
    Canal.ComPort().SetFactory(Port.Factory());
    Canal.ComPort().Open();
    Canal.SetTimeout(GetParam().second);
    TBytes Answer;

    // Each attempt: the read of what waits before its request, and one read of the reply.
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);  // silent device
    EXPECT_EQ(Port.Reads.size(), 2u);
    EXPECT_EQ(Port.Writes.size(), 1u);

    for (int I = 0; I < 3; ++I) Port.AddReply({{0, Hex("7F 02 57")}});  // garbled, at once
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    EXPECT_EQ(Port.Reads.size(), 2u + 3u * 2u);
    EXPECT_EQ(Port.Writes.size(), 1u + 3u);
    EXPECT_EQ(Answer, Hex("7F 02 57"));
}

INSTANTIATE_TEST_SUITE_P(Ticks, NegativeTimeoutTest,
                         ::testing::Values(std::make_pair(1000u, -1), std::make_pair(2u, -5),
                                           std::make_pair(0u, INT32_MIN),
                                           std::make_pair(0xFFFFFFFFu, -400)));

TEST_F(CanalTest, WrapOfTheTickCounterKeepsTheFullTimeout) {
    Clock.Now = 0xFFFFFF00u;  // wraps 256 ms into the attempt
    Port.AddReply({{300, kReply}});
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    EXPECT_EQ(Answer, kReply);
    EXPECT_EQ(Clock.Now, 0xFFFFFF00u + 300u);
}

TEST_F(CanalTest, SetTimeoutGovernsTheWaitButNotTheWriteAllowance) {
    Canal.SetTimeout(1000);
    EXPECT_EQ(Canal.Timeout(), 1000);
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), 0);
    EXPECT_EQ(Clock.Now, 1000u + 1005u);
    EXPECT_EQ(Port.OpenSettings.WriteTotalConstant, 400);
    EXPECT_EQ(Port.OpenSettings.WriteTotalMultiplier, 3);
    EXPECT_EQ(Canal.ComPort().Settings.WriteTotalConstant, 400);
}

TEST_F(CanalTest, PortFailureWhileReadingGivesFiveWithTheBytesSoFar) {
    Port.AddReply({{0, Hex("7F 02 57 28")}});
    Port.FailOn(TScriptedPort::opRead, 3, EIO);  // unplugged after the first bytes
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Exception);
    EXPECT_EQ(Answer, Hex("7F 02 57 28"));
    EXPECT_THAT(Log(), ElementsAre("", "T >> 7F 02 21 5E 36 49 03 03 54", "T << 7F 02 57 28"));
}

TEST_F(CanalTest, PortFailuresOfEachOperationGiveFive) {
    for (auto Op : {TScriptedPort::opClear, TScriptedPort::opWrite, TScriptedPort::opRead,
                    TScriptedPort::opWait}) {
        TFakeClock C;
        TScriptedPort P{C};
        TCanal K{C};
        TRecordedLines L;
        K.Log().Lines = &L;
        K.ComPort().SetFactory(P.Factory());
        K.ComPort().Open();
        // The first read of an exchange is the one of what waits before the request.
        P.FailOn(Op, Op == TScriptedPort::opRead ? 2 : 0, ENXIO);
        P.AddReply({{10, kAckReply}});
        TBytes A;
        EXPECT_EQ(K.Exchange(kRequest, A), kvr::Exception) << Op;
        const bool Written = Op == TScriptedPort::opRead || Op == TScriptedPort::opWait;
        EXPECT_EQ(P.Writes.size(), Written ? 1u : 0u) << Op;
        ASSERT_EQ(L.Lines.size(), 3u) << Op;
        EXPECT_EQ(L.Lines[2].substr(12), " << ") << Op;
        // The port's own reason is kept for the message, until the next exchange.
        EXPECT_EQ(K.LastPortError(), "scripted failure") << Op;
        EXPECT_EQ(K.LastPortErrorCode(), ENXIO) << Op;
        P.ClearFailures();
        P.AddReply({{0, kAckReply}});
        EXPECT_EQ(K.Exchange(kRequest, A), kvr::Ok) << Op;
        EXPECT_EQ(K.LastPortError(), "") << Op;
        EXPECT_EQ(K.LastPortErrorCode(), 0) << Op;
    }
}

TEST_F(CanalTest, LineListFailureGivesFive) {
    for (int FailAt : {1, 2, 3}) {
        TFakeClock C;
        TScriptedPort P{C};
        TCanal K{C};
        TRecordedLines L;
        L.FailOnAdd = FailAt;
        K.Log().Lines = &L;
        K.ComPort().SetFactory(P.Factory());
        K.ComPort().Open();
        P.AddReply({{0, kAckReply}});
        TBytes A;
        EXPECT_EQ(K.Exchange(kRequest, A), kvr::Exception) << FailAt;
        EXPECT_EQ(P.Writes.size(), FailAt == 3 ? 1u : 0u) << FailAt;
    }
}

TEST_F(CanalTest, AnswerOfAnEmptyRequestAndRxChunk) {
    Canal.SetTimeout(0);  // no quiet line after the reply: its read is the last one
    Port.AddReply({{0, kNakReply}});
    EXPECT_EQ(Canal.Exchange("", Answer), 0);
    EXPECT_EQ(Answer, kNakReply);
    EXPECT_EQ(Canal.RxChunk(), kNakReply);  // the last bytes read stay until the next exchange
    Canal.ClearRxChunk();
    EXPECT_EQ(Canal.RxChunk(), "");
}

TEST(CanalSetup, ConstructorAppliesTheLineSettings) {
    TFakeClock Clock;
    TCanal Canal{Clock};
    EXPECT_EQ(Canal.Timeout(), 400);
    EXPECT_FALSE(Canal.Echo());
    EXPECT_EQ(Canal.Log().Lines, nullptr);
    EXPECT_EQ(Canal.ComPort().Name, "ComPort");
    EXPECT_FALSE(Canal.ComPort().Connected());
    const TPortSettings& S = Canal.ComPort().Settings;
    EXPECT_EQ(S.BaudRate, 4800);
    EXPECT_EQ(S.DataBits, TDataBits::dbSeven);
    EXPECT_EQ(S.Parity, TParityBits::prEven);
    EXPECT_EQ(S.StopBits, TStopBits::sbTwoStopBits);
    EXPECT_EQ(S.ControlDTR, TDTRFlowControl::dtrEnable);
    EXPECT_EQ(S.ControlRTS, TRTSFlowControl::rtsToggle);
    EXPECT_FALSE(S.OutCTSFlow || S.OutDSRFlow || S.XonXoffOut || S.XonXoffIn);
    EXPECT_EQ(S.XonChar, 0);
    EXPECT_EQ(S.XoffChar, 0);
    EXPECT_EQ(S.ReadInterval, -1);
    EXPECT_EQ(S.ReadTotalMultiplier, 0);
    EXPECT_EQ(S.ReadTotalConstant, 0);
    EXPECT_EQ(S.WriteTotalMultiplier, 3);
    EXPECT_EQ(S.WriteTotalConstant, 400);
    EXPECT_EQ(Canal.CharTime(), 3);
}

TEST(CanalSetup, CharTimeRoundsUpTheCharacterTime) {
    struct TCase {
        int32_t Baud;
        TDataBits Data;
        TParityBits Parity;
        TStopBits Stop;
        int32_t Ms;
    };
    const TCase Cases[] = {
        {4800, TDataBits::dbSeven, TParityBits::prEven, TStopBits::sbTwoStopBits, 3},  // 2.29
        {9600, TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOneStopBit, 2},   // 1.04
        {115200, TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOneStopBit, 1},
        {110, TDataBits::dbFive, TParityBits::prOdd, TStopBits::sbOne5StopBits, 78},  // 77.27
        {1200, TDataBits::dbSeven, TParityBits::prMark, TStopBits::sbOneStopBit, 9},  // 8.33
        {2000, TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOneStopBit, 5},  // exactly 5
    };
    for (const auto& C : Cases) {
        TCanal Canal{RealClock()};
        auto& S = Canal.ComPort().Settings;
        S.BaudRate = C.Baud;
        S.DataBits = C.Data;
        S.Parity = C.Parity;
        S.StopBits = C.Stop;
        EXPECT_EQ(Canal.CharTime(), C.Ms) << C.Baud;
    }
}

}  // namespace

// The hook before each exchange sees the request; a "no" ends the exchange before anything is
// sent, cleared or logged, and a hook that throws gives 5 the same way.
TEST_F(CanalTest, AHookBeforeTheExchangeMayStopItUnsent) {
    std::vector<TBytes> Asked;
    bool Go = false;
    Canal.SetBeforeExchange([&](const TBytes& Request) {
        Asked.push_back(Request);
        return Go;
    });
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Cancelled);
    EXPECT_EQ(Answer, "");
    EXPECT_TRUE(Port.Writes.empty());
    EXPECT_EQ(Port.Calls[TScriptedPort::opClear], 0);
    EXPECT_TRUE(Lines.Lines.empty());

    Go = true;
    Port.AddReply({{20, kAckReply}});
    EXPECT_EQ(Canal.Exchange(kWriteRequest, Answer), kvr::Ok);
    EXPECT_EQ(Answer, kAckReply);
    EXPECT_THAT(Port.Writes, ElementsAre(kWriteRequest));
    EXPECT_THAT(Asked, ElementsAre(kRequest, kWriteRequest));

    Canal.SetBeforeExchange([](const TBytes&) -> bool { throw std::runtime_error("hook"); });
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Exception);
    EXPECT_EQ(Canal.LastPortError(), "hook");
    EXPECT_EQ(Port.Writes.size(), 1u);
}

// With echo suppression off, bytes that begin with an exact copy of the request are our echo:
// dropped, logged as what they are, and the reply is waited for within the same deadline.
TEST_F(CanalTest, OurOwnEchoIsDroppedAndLoggedNeverTheAnswer) {
    const std::string Sent = "T >> " + HexText(kRequest);
    const std::string Echo = "T -- " + HexText(kRequest) + " (эхо запроса)";
    // The echo in two pieces, then the reply; the echo with the reply glued to its tail.
    Port.AddReply({{0, kRequest.substr(0, 4)}, {2, kRequest.substr(4)}, {30, kReply}});
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Ok);
    EXPECT_EQ(Answer, kReply);
    EXPECT_THAT(Log(), ElementsAre("", Sent, Echo, "T << " + HexText(kReply)));
    Lines.Lines.clear();
    Port.AddReply({{0, kWriteRequest + kNakReply}});
    EXPECT_EQ(Canal.Exchange(kWriteRequest, Answer), kvr::Ok);
    EXPECT_EQ(Answer, kNakReply);
    EXPECT_THAT(Log(), ElementsAre("", "T >> " + HexText(kWriteRequest),
                                   "T -- " + HexText(kWriteRequest) + " (эхо запроса)", "T << 15"));
    EXPECT_EQ(Canal.Events(), TLineEvents{});

    // Only the echo: no answer at the deadline, one attempt, as a silent device.
    Lines.Lines.clear();
    Port.AddReply({{0, kRequest}});
    const uint32_t Start = Clock.Now;
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Ok);
    EXPECT_EQ(Answer, "");
    EXPECT_EQ(Port.Writes.size(), 3u);
    EXPECT_EQ(Clock.Now, Start + 405u);
    EXPECT_THAT(Log(), ElementsAre("", Sent, Echo, "T :: "));
    EXPECT_EQ(Canal.Events().Unanswered, 1u);
}

// A reply that begins as the request does (an unaddressed request and a reply share 7F 02) is
// held only while it could still be the echo, then taken as it is; a copy of the request that
// is damaged is no echo, and is judged as a reply.
TEST_F(CanalTest, BytesThatOnlyBeginLikeTheRequestAreTheReply) {
    TScriptedPort::TReply ByteByByte;
    for (size_t I = 0; I < kReply.size(); ++I)
        ByteByByte.push_back({uint32_t(I), kReply.substr(I, 1)});
    Port.AddReply(ByteByByte);
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Ok);
    EXPECT_EQ(Answer, kReply);
    // Complete at its last byte, no wait for the deadline.
    EXPECT_EQ(Clock.Now, 1000u + 10u);

    TBytes Damaged = kRequest;
    Damaged[4] = '\x00';
    for (int I = 0; I < 3; ++I) Port.AddReply({{0, Damaged}});
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Ok);
    EXPECT_EQ(Answer, Damaged);  // garbled: three attempts, as any bad reply
    EXPECT_EQ(Port.Writes.size(), 4u);
}

// A request to addresses 225-240 begins 7F 15, which is also a NAK after its frame start: such a
// NAK is held as a possible echo until the line has gone quiet after it, and then taken.
TEST_F(CanalTest, AShortReplyThatBeginsTheRequestIsTakenWhenTheLineGoesQuiet) {
    const TBytes To230 = TBase20::BuildFrame("O21", 230);
    ASSERT_EQ(To230.substr(0, 2), "\x7F\x15");
    Port.AddReply({{3, "\x7F\x15"}});
    EXPECT_EQ(Canal.Exchange(To230, Answer), kvr::Ok);
    EXPECT_EQ(Answer, "\x7F\x15");
    // The reply's end, well before the deadline, and the quiet line after it.
    EXPECT_EQ(Clock.Now, 1000u + 3u + 28u + 12u);
    EXPECT_EQ(Log().back(), "T << 7F 15");
}

// With echo suppression on, bytes it dropped that were not the request are counted: the failure
// they cause can say that no echo came.
TEST_F(CanalTest, EchoSuppressionThatDroppedNoEchoIsCounted) {
    Canal.SetEcho(true);
    Port.AddReply({{0, kRequest12 + kReply}});
    EXPECT_EQ(Canal.Exchange(kRequest12, Answer), kvr::Ok);
    EXPECT_EQ(Canal.Events().EchoMissing, 0u);
    Port.AddReply({{0, kReply}});  // 11 bytes, all taken for the echo of 12
    EXPECT_EQ(Canal.Exchange(kRequest12, Answer), kvr::Ok);
    EXPECT_EQ(Answer, "");
    EXPECT_EQ(Canal.Events().EchoMissing, 1u);
}

// Bytes that came after an exchange had ended (a reply sent twice, a stray byte) are read before
// the next request, logged as thrown away and counted; they are never its answer, and the answer
// that follows them is confirmed.
TEST_F(CanalTest, BytesWaitingBeforeARequestAreThrownAway) {
    const std::string Sent = "T >> " + HexText(kWriteRequest);
    Port.AddReply({{0, kAckReply}, {20, kAckReply}});  // an ACK and a stray copy of it, late
    Port.AddReply({{20, kNakReply}});
    Port.AddReply({{20, kNakReply}});
    EXPECT_EQ(Canal.Exchange(kWriteRequest, Answer), kvr::Ok);
    Clock.Advance(10);  // the program's own work before the next request
    EXPECT_EQ(Canal.Exchange(kWriteRequest, Answer), kvr::Ok);
    EXPECT_EQ(Answer, kNakReply);
    EXPECT_THAT(Log(), ElementsAre("", Sent, "T << 06", "T -- 06 (до запроса, отброшено)", "", Sent,
                                   "T << 15", "", Sent, "T << 15"));
    EXPECT_EQ(Canal.Events().Discarded, 1u);
    EXPECT_EQ(Canal.Events().Total(), 1u);
    EXPECT_EQ(Canal.Events().Confirmations, 1u);
    EXPECT_EQ(Canal.Events().Confirmed, 1u);
    EXPECT_EQ(Canal.ExchangeCount(), 2u);
}

// A read answered by one byte (at most a refusal) may have taken a stray byte for its answer:
// the line must be quiet for the whole guard after it, and what comes meanwhile makes the
// answer doubtful: asked again, the real reply answers, never the next request.
TEST_F(CanalTest, AReadAnsweredByOneByteWaitsForAQuietLine) {
    const std::string Read = "T >> " + HexText(kRequest);
    Port.AddReply({{0, kNakReply}, {20, kReply}});  // a stray NAK, then the real reply
    Port.AddReply({{20, kReply}});
    Port.AddReply({{20, kReply}});
    Port.AddReply({{20, kAckReply}});
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Ok);
    EXPECT_EQ(Answer, kReply);
    EXPECT_EQ(Canal.Exchange(kWriteRequest, Answer), kvr::Ok);
    EXPECT_EQ(Answer, kAckReply);
    EXPECT_THAT(
        Log(),
        ElementsAre("", Read, "T << 15", "T -- " + HexText(kReply) + " (после таймаута, отброшено)",
                    "", Read, "T << " + HexText(kReply), "", Read, "T << " + HexText(kReply), "",
                    "T >> " + HexText(kWriteRequest), "T << 06"));
    EXPECT_EQ(Port.WriteTicks[1], 1000u + 20u + 112u);  // quiet for the guard after the reply
    EXPECT_EQ(Canal.Events().Confirmations, 2u);
}

// What went wrong on the line is counted: a repeat, an attempt without a complete reply, bytes
// thrown away after it.
TEST_F(CanalTest, TroublesOnTheLineAreCounted) {
    Port.AddReply({{0, Hex("11")}, {30, Hex("11")}});  // garbled, and a byte after its end
    Port.AddReply({{0, kReply}});
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Ok);
    EXPECT_EQ(Answer, kReply);
    const TLineEvents E = Canal.Events();
    EXPECT_EQ(E.Repeated, 1u);
    EXPECT_EQ(E.Unanswered, 1u);
    EXPECT_EQ(E.Discarded, 1u);
    EXPECT_EQ(E.EchoMissing, 0u);
}

// A cancel ends a silent wait within one idle wait, whatever the time-out: the request went out
// whole, what came is logged, and the next exchange first waits for a quiet line.
TEST(CanalCancel, ACancelEndsTheWaitForAReplyAtOnce) {
    TCancelAt Clock{1000};
    std::atomic<bool> Cancel = false;
    Clock.Flag = &Cancel;
    TScriptedPort Port{Clock};
    TCanal Canal{Clock};
    TRecordedLines Lines;
    Canal.Log().Lines = &Lines;
    Canal.ComPort().SetFactory(Port.Factory());
    Canal.ComPort().Open();
    Canal.SetTimeout(3000);
    Canal.SetCancel(&Cancel);
    Clock.At = 1000 + 1000;
    TBytes Answer;
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Cancelled);
    EXPECT_GE(Clock.Now, 2000u);
    EXPECT_LE(Clock.Now, 2000u + 50u);
    EXPECT_TRUE(Canal.RequestSent());
    EXPECT_EQ(Port.Writes, std::vector<TBytes>{kRequest});
    ASSERT_EQ(Lines.Lines.size(), 3u);
    EXPECT_EQ(Lines.Lines[2].substr(12), " :: ");

    // Cancelled during the quiet line before the next request: nothing is sent.
    Cancel = false;
    Clock.At = Clock.Now + 50;
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Cancelled);
    EXPECT_FALSE(Canal.RequestSent());
    EXPECT_EQ(Port.Writes.size(), 1u);
    EXPECT_LE(Clock.Now, Clock.At + 5u);
}

// A cancel also ends the asks that confirm an answer in doubt: during the quiet line after the
// first answer (nothing more is sent) and while waiting for the second answer.
TEST(CanalCancel, ACancelEndsTheConfirmationOfAnAnswer) {
    for (const uint32_t CancelAt : {5u, 200u}) {
        SCOPED_TRACE(CancelAt);
        TCancelAt Clock{1000};
        std::atomic<bool> Cancel = false;
        TScriptedPort Port{Clock};
        TCanal Canal{Clock};
        Canal.ComPort().SetFactory(Port.Factory());
        Canal.ComPort().Open();
        Canal.SetTimeout(3000);
        Canal.SetCancel(&Cancel);
        Port.AddReply({{0, kAckReply}, {30, kNakReply}});  // a stray NAK after the ACK's end
        Port.AddReply({{0, kReply}});
        TBytes Answer;
        ASSERT_EQ(Canal.Exchange(kWriteRequest, Answer), kvr::Ok);
        Clock.Advance(40);  // the NAK waits before the read: its answer is in doubt
        Clock.Flag = &Cancel;
        Clock.At = Clock.Now + CancelAt;
        EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Cancelled);
        EXPECT_EQ(Port.Writes.size(), CancelAt < 12 ? 2u : 3u);
        EXPECT_LE(Clock.Now, Clock.At + 5u);
        EXPECT_TRUE(Canal.RequestSent());
        EXPECT_EQ(Canal.ExchangeCount(), 2u);
    }
}

// A data frame equal to the one that answered the request before, answering another request, is
// most likely that reply sent twice: it is held, and dropped as such when more bytes follow; with
// nothing after it, it is the answer after all, and counted. Either way the answer is confirmed.
TEST_F(CanalTest, TheAnswerBeforeSentAgainIsNoAnswer) {
    const TBytes Other = Hex("7F 02 21 5E 37 48 03 03 55");
    const TBytes Second = MakeReply("0061");
    // The reply, once more after the quiet line that follows it, then the next one.
    Port.AddReply({{0, kReply}, {20, kReply}, {23, Second}});
    Port.AddReply({});
    Port.AddReply({{0, Second}});
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Ok);
    EXPECT_EQ(Answer, kReply);
    EXPECT_EQ(Canal.Exchange(Other, Answer), kvr::Ok);
    EXPECT_EQ(Answer, Second);
    const std::string Sent = "T >> " + HexText(Other);
    EXPECT_THAT(Log(),
                ElementsAre("", "T >> " + HexText(kRequest), "T << " + HexText(kReply), "", Sent,
                            "T -- " + HexText(kReply) + " (повтор прежнего ответа, отброшено)",
                            "T << " + HexText(Second), "", Sent, "T << " + HexText(Second)));
    EXPECT_EQ(Canal.Events().SameAnswer, 1u);
    EXPECT_EQ(Canal.Events().Confirmed, 1u);

    // The same frame for another request with nothing after it: taken once the line has gone
    // quiet after it, which has it confirmed but is no trouble.
    Port.AddReply({{0, Second}});
    Port.AddReply({{0, Second}});
    uint32_t Start = Clock.Now;
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Ok);
    EXPECT_EQ(Answer, Second);
    EXPECT_EQ(Clock.Now - Start, 28u + 12u + 12u);
    EXPECT_EQ(Port.Writes.size(), 5u);
    EXPECT_EQ(Canal.Events().SameAnswer, 1u);
    EXPECT_EQ(Canal.Events().SameKept, 1u);
    EXPECT_EQ(Canal.Events().Troubles(), 1u);
    EXPECT_EQ(Canal.Events().Confirmed, 2u);
    // The same request answered alike is neither.
    Port.AddReply({{0, Second}});
    Start = Clock.Now;
    EXPECT_EQ(Canal.Exchange(kRequest, Answer), kvr::Ok);
    EXPECT_EQ(Clock.Now - Start, 0u);
    EXPECT_EQ(Port.Writes.size(), 6u);
    EXPECT_EQ(Canal.Events().Total(), 2u);
}
