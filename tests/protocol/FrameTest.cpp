// Frame building, frame-end test, reply checks and data extraction.
#include <gtest/gtest.h>

#include "ProtoTestUtil.h"
#include "protocol/u2_0.h"

using namespace kv;  // the program's names

namespace {

TEST(Frame, Complement) {
    EXPECT_EQ(TBase20::Complement(0x00), 0x7F);
    EXPECT_EQ(TBase20::Complement(0x57), 0x28);
    EXPECT_EQ(TBase20::Complement(0x7C), 0x03);
    EXPECT_EQ(TBase20::Complement(0xFF), 0x00);
    EXPECT_EQ(TBase20::Complement(0x80), 0x7F);
    for (int b = 0; b < 256; ++b) EXPECT_LE(TBase20::Complement(static_cast<uint8_t>(b)), 0x7F);
}

TEST(Frame, AddressBytes) {
    const struct {
        int A;
        const char* Bytes;
    } cases[] = {
        {1, "02 21 5E"},  {5, "02 25 5A"},   {15, "02 2F 50"},  {16, "07 21 5E"},
        {29, "07 2E 51"}, {30, "07 2F 50"},  {31, "08 21 5E"},  {45, "08 2F 50"},
        {46, "09 21 5E"}, {240, "15 2F 50"}, {241, "16 21 5E"}, {255, "16 2F 50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexText(TBase20::AddressBytes(static_cast<uint8_t>(c.A))), c.Bytes) << c.A;
}

TEST(Frame, PairEncode) {
    EXPECT_EQ(TBase20::PairEncode(""), "");
    EXPECT_EQ(HexText(TBase20::PairEncode("W1?")), "57 28 31 4E 3F 40");
    EXPECT_EQ(HexText(TBase20::PairEncode(Hex("00 FF 03"))), "00 7F FF 00 03 7C");
}

TEST(Frame, BuildFrameWorkedExamples) {
    const struct {
        TBytes Payload;
        int A;
        const char* Frame;
    } cases[] = {
        {"W1?", 0, "7F 02 57 28 31 4E 3F 40 03 03 5A"},
        {"6", 1, "7F 02 21 5E 36 49 03 03 54"},
        {Hex("4E 40 46"), 5, "7F 02 25 5A 4E 31 40 3F 46 39 03 03 6E"},
        {"", 0, "7F 02 03 03 43"},
        {"6", 16, "7F 07 21 5E 36 49 03 03 54"},
        {"6", 255, "7F 16 2F 50 36 49 03 03 5A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexText(TBase20::BuildFrame(c.Payload, static_cast<uint8_t>(c.A))), c.Frame)
            << c.A;
}

TEST(Frame, CheckCode) {
    const TBytes f = Hex("7F 02 57 28 31 4E 3F 40 03 03");
    EXPECT_EQ(CheckCode(f), 0x5A);
    EXPECT_EQ(CheckCode(f, -1), 0x5A);
    EXPECT_EQ(CheckCode(f, 5), (0x57 ^ 0x31) | 0x40);
    // Position 2 is always taken, even when Count stops before it.
    EXPECT_EQ(CheckCode(f, 2), 0x57 | 0x40);
    EXPECT_EQ(CheckCode(f, 0), 0x57 | 0x40);
    // Positions 0, 1 and the complements are not covered.
    EXPECT_EQ(CheckCode(Hex("00 00 57 00 31 00 3F 00 03 03")), 0x5A);
    // A count past the end and strings too short for position 2 stay inside the string.
    EXPECT_EQ(CheckCode(f, 1000), 0x5A);
    EXPECT_EQ(CheckCode(""), 0x40);
    EXPECT_EQ(CheckCode(Hex("7F 02")), 0x40);
}

// FrameComplete (while a reply arrives) against CheckReply (on the reply returned).
TEST(Frame, FrameCompleteVersusCheckReply) {
    const struct {
        const char* Data;
        bool Complete;
        int32_t CompleteCode;
        bool Valid;
        int32_t ValidCode;
    } cases[] = {
        {"", false, 2, false, 2},
        {"06", true, 6, true, 6},
        {"15", true, 21, true, 21},
        {"18", true, 24, true, 24},
        {"41", false, 1, false, 3},
        {"7F", false, 1, false, 3},
        {"7F 06", true, 6, true, 6},
        {"7F 15", true, 21, true, 21},
        {"7F 18", true, 24, true, 24},
        {"7F 41", false, 1, false, 3},
        {"06 06", false, 1, false, 3},
        {"7F 02 57 28 31 4E 3F 40 03 03 5A", true, 0, true, 0},
        {"7F 02 57 28 31 4E 3F 40 03 03 5B", false, 1, false, 3},  // wrong check code
        {"7F 02 57 28 31 4E 3F 40 03 03", false, 1, false, 3},     // check code not yet here
        {"7F 02 57 28 31 4E 3F 40 03", false, 1, false, 3},
        {"7F 02 57 28 31 4E 3F 40 5A", false, 1, false, 3},  // no end marker
        // data 7C 03: complement 03 then data 03 form an early end marker
        {"7F 02 7C 03 03 7C 03 03 7C", false, 1, true, 0},
        {"7F 02 03 03 43", true, 0, true, 0},  // no data pairs
        {"03 03 45", true, 0, true, 0},        // X with bit 6 set is its own check code
        {"03 03 05", false, 1, false, 3},
    };
    for (const auto& c : cases) {
        const TBytes data = Hex(c.Data);
        int32_t code = -100;
        EXPECT_EQ(FrameComplete(data, code), c.Complete) << c.Data;
        EXPECT_EQ(code, c.CompleteCode) << c.Data;
        code = -100;
        EXPECT_EQ(TBase20::CheckReply(data, code), c.Valid) << c.Data;
        EXPECT_EQ(code, c.ValidCode) << c.Data;
    }
}

TEST(Frame, ExtractData) {
    const struct {
        const char* Frame;
        const char* Data;
    } cases[] = {
        {"", ""},
        {"06", "06"},
        {"7F 06", "7F 06"},
        {"03 03 45", "45"},
        {"7F 02 03 03 43", "03"},
        {"7F 02 57 28 31 4E 3F 40 03 03 5A", "57 31 3F"},
        {"7F 02 7C 03 03 7C 03 03 7C", "7C 03"},
    };
    for (const auto& c : cases) EXPECT_EQ(HexText(ExtractData(Hex(c.Frame))), c.Data) << c.Frame;
}

TEST(Frame, DecodeReply) {
    const struct {
        const char* Reply;
        int32_t Code;
        const char* After;
    } cases[] = {
        {"", 2, ""},
        {"06", 6, "06"},
        {"7F 15", 21, "7F 15"},
        {"18", 24, "18"},
        {"41", 3, "41"},
        {"7F 02 57 28 31 4E 3F 40 03 03 5B", 3, "7F 02 57 28 31 4E 3F 40 03 03 5B"},
        {"7F 02 57 28 31 4E 3F 40 03 03 5A", 0, "57 31 3F"},
        {"00 00 57 28 31 4E 3F 40 03 03 5A", 0, "57 31 3F"},  // leading bytes not examined
    };
    for (const auto& c : cases) {
        TBytes r = Hex(c.Reply);
        EXPECT_EQ(TBase20::DecodeReply(r), c.Code) << c.Reply;
        EXPECT_EQ(HexText(r), c.After) << c.Reply;
    }
}

// Bytes with their check code appended, so that CheckReply accepts whatever pairs they hold.
TBytes WithCheckCode(const std::string& HexBytes) {
    TBytes f = Hex(HexBytes);
    f += static_cast<char>(CheckCode(f));
    return f;
}

// DecodeData is DecodeReply that also refuses a data byte without its complement.
TEST(Frame, DecodeDataChecksEveryPair) {
    const struct {
        TBytes Reply;
        int32_t Code;
        const char* After;  // the data on success
    } cases[] = {
        {WithCheckCode("7F 02 57 28 31 4E 3F 40 03 03"), 0, "57 31 3F"},
        {WithCheckCode("7F 02 17 28 31 4E 3F 40 03 03"), 3, ""},     // bit 6 of a data byte
        {WithCheckCode("7F 02 57 28 31 4E 3F 00 03 03"), 3, ""},     // bit 6 of a complement
        {WithCheckCode("7F 02 57 28 31 4E 3F C0 03 03"), 3, ""},     // bit 7 of a complement
        {WithCheckCode("7F 02 57 28 31 3F 40 03 03"), 3, ""},        // a complement dropped
        {WithCheckCode("7F 02 57 28 31 31 4E 3F 40 03 03"), 3, ""},  // a byte inserted
        {WithCheckCode("7F 02 31 03 03"), 3, ""},  // six bytes: the data byte has no complement
        {WithCheckCode("7F 02 7C 03 03 7C 03 03"), 0, "7C 03"},  // early end marker
        {Hex("7F 02 03 03 43"), 0, "03"},                        // no pairs in five bytes
        {Hex("00 03 03 43"), 0, "03"},                           // nor in four
        {Hex("03 03 45"), 0, "45"},                              // nor in three
        {Hex("06"), 6, ""},
        {Hex("7F 15"), 21, ""},
        {Hex(""), 2, ""},
        {Hex("7F 02 57 28 31 4E 3F 40 03 03 5B"), 3, ""},
    };
    for (const auto& c : cases) {
        TBytes r = c.Reply;
        const bool pairs = TBase20::PairsValid(c.Reply);
        EXPECT_EQ(TBase20::DecodeData(r), c.Code) << HexText(c.Reply);
        if (c.Code == 0) {
            EXPECT_TRUE(pairs) << HexText(c.Reply);
            EXPECT_EQ(HexText(r), c.After) << HexText(c.Reply);
        } else {
            EXPECT_EQ(r, c.Reply) << HexText(c.Reply);  // left as it came
        }
        // DecodeReply keeps its own rule: the check code alone.
        TBytes plain = c.Reply;
        int32_t checked = -1;
        const bool valid = TBase20::CheckReply(c.Reply, checked);
        EXPECT_EQ(TBase20::DecodeReply(plain), checked) << HexText(c.Reply);
        EXPECT_EQ(c.Code, valid && checked == 0 && !pairs ? 3 : checked) << HexText(c.Reply);
        // ReplyFault names a fault exactly when DecodeData refuses the reply.
        const bool refused = c.Code == kvr::NoAnswer || c.Code == kvr::BadAnswer;
        EXPECT_EQ(TBase20::ReplyFault(c.Reply) != TReplyFault::rfNone, refused) << HexText(c.Reply);
        EXPECT_EQ(TBase20::BrokenPair(c.Reply) == TBytes::npos, pairs) << HexText(c.Reply);
    }
}

TEST(Frame, ReplyCode) {
    T20 e(nullptr);
    EXPECT_EQ(e.ReplyCode(""), 2);
    EXPECT_EQ(e.ReplyCode(Hex("41")), 3);
    EXPECT_EQ(e.ReplyCode(Hex("06")), 0);
    EXPECT_EQ(e.ReplyCode(Hex("15")), 0);
    EXPECT_EQ(e.ReplyCode(Hex("7F 18")), 0);
    EXPECT_EQ(e.ReplyCode(Hex("7F 02 03 03 43")), 0);
}

}  // namespace
