// The request repertoire against a scripted exchange.
#include <gtest/gtest.h>

#include "ProtoTestUtil.h"
#include "protocol/u2_0.h"
#include "protocol/uProtocolConst.h"

using namespace kv;  // the program's names

namespace {

class Requests : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(Script.Done()) << Script.Steps.size() << " left"; }

    TScript Script;
    T20 Engine{Script.Proc()};
};

const TBytes kAck = Hex("06");
const TBytes kAckPrefixed = Hex("7F 06");
const TBytes kNak = Hex("15");
const TBytes kCan = Hex("18");
const TBytes kGarbled = Hex("7F 02 31 4E 03 03 00");

TParList Pars(std::initializer_list<int> Codes) {
    TParList l;
    for (int c : Codes) {
        TPar p;
        InitPar(p, static_cast<uint16_t>(c), "", "");
        l.push_back(p);
    }
    return l;
}

// ---- ReadIdNumber

TEST_F(Requests, ReadIdNumberSendsTheWorkedFrame) {
    Script.Expect(Hex("7F 02 57 28 31 4E 3F 40 03 03 5A"), Reply("12345"));
    uint32_t id = 0;
    EXPECT_EQ(Engine.ReadIdNumber(id), 0);
    EXPECT_EQ(id, 12345u);
}

// Short replies, silence, garbage and channel failures to a read.
TEST_F(Requests, ReadFailuresPassThrough) {
    const struct {
        TBytes Answer;
        int32_t Channel;
        int32_t Code;
    } cases[] = {
        {kNak, 0, 21},    {kCan, 0, 24},     {kAck, 0, 6},        {kAckPrefixed, 0, 6}, {"", 0, 2},
        {kGarbled, 0, 3}, {Hex("41"), 0, 3}, {Reply("12"), 4, 4}, {Reply("12"), 5, 5},
    };
    for (const auto& c : cases) {
        Script.ExpectPayload("W1?", 0, c.Answer, c.Channel);
        uint32_t id = 0;
        EXPECT_EQ(Engine.ReadIdNumber(id), c.Code) << HexText(c.Answer);

        Script.ExpectPayload("]12345000", 0, c.Answer, c.Channel);
        uint8_t addr = 0, mode = 0;
        EXPECT_EQ(Engine.ReadAddress(12345, addr, mode), c.Code);

        Script.ExpectPayload("6", 9, c.Answer, c.Channel);
        TBytes t1 = "x", t2 = "y";
        EXPECT_EQ(Engine.ReadTotals(9, t1, t2), c.Code);
        EXPECT_EQ(t1, "");
        EXPECT_EQ(t2, "");

        Script.ExpectPayload("NC", 9, c.Answer, c.Channel);
        TBytes v = "x";
        EXPECT_EQ(Engine.ReadValue(9, kvp::RegVersion, v), c.Code);
        EXPECT_EQ(v, "");

        Script.ExpectPayload("N@F", 9, c.Answer, c.Channel);
        TParList l = Pars({64, 70});
        l[0].Text = "k";
        EXPECT_EQ(Engine.ReadValues(9, l), c.Code);
        EXPECT_EQ(l[0].Text, "k");
    }
}

TEST_F(Requests, NoExchangeIsAChannelFailure) {
    T20 e(nullptr);
    uint32_t id = 0;
    EXPECT_EQ(e.ReadIdNumber(id), kvr::Exception);
    T20 throwing([](const TBytes&, TBytes&) -> int32_t { throw std::runtime_error("gone"); });
    EXPECT_EQ(throwing.WriteValue(1, kvp::RegMode, "1"), kvr::Exception);
}

// ---- Reply data

// The request a row of the table below answers.
enum class TAsk : uint8_t { Id, Address, Totals, Value, Values, CaretValues };

// A valid reply's data and what the request makes of them: its code and its results in one text
// (the ID; "address/mode"; "total1|total2"; the value; the list's texts joined by "|", each "old"
// before). The ID and the address are unspecified after a failure, so no text is given then.
struct TDecodeCase {
    TAsk Ask;
    int Code;  // the register of Value
    TBytes Data;
    int32_t Result;
    TBytes Shown;
};

TBytes Joined(const TParList& L) {
    TBytes s;
    for (size_t i = 0; i < L.size(); ++i) s += (i == 0 ? "" : "|") + L[i].Text;
    return s;
}

TBytes CodeBytes(int Code) {
    return Code >= kvp::CaretFrom ? TBytes{'^', static_cast<char>(Code - kvp::CaretShift)}
                                  : TBytes(1, static_cast<char>(Code));
}

// The request of the row through the engine, its result and its results' text.
int32_t Ask(TScript& Script, T20& Engine, const TDecodeCase& C, TBytes& Shown) {
    const TBytes answer = Reply(C.Data);
    int32_t rc = -1;
    switch (C.Ask) {
        case TAsk::Id: {
            Script.ExpectPayload("W1?", 0, answer);
            uint32_t id = 0;
            rc = Engine.ReadIdNumber(id);
            Shown = rc == 0 ? std::to_string(id) : "";
            break;
        }
        case TAsk::Address: {
            Script.ExpectPayload("]12345000", 0, answer);
            uint8_t addr = 0, mode = 0;
            rc = Engine.ReadAddress(12345, addr, mode);
            Shown = rc == 0 ? std::to_string(addr) + "/" + std::to_string(mode) : "";
            break;
        }
        case TAsk::Totals: {
            Script.ExpectPayload("6", 3, answer);
            TBytes t1 = "x", t2 = "y";
            rc = Engine.ReadTotals(3, t1, t2);
            Shown = t1 + "|" + t2;
            break;
        }
        case TAsk::Value: {
            Script.ExpectPayload("N" + CodeBytes(C.Code), 12, answer);
            Shown = "old";
            rc = Engine.ReadValue(12, static_cast<uint16_t>(C.Code), Shown);
            break;
        }
        case TAsk::Values:
        case TAsk::CaretValues: {
            const bool caret = C.Ask == TAsk::CaretValues;
            TParList l = caret ? Pars({100, 64}) : Pars({64, 70});
            for (auto& p : l) p.Text = "old";
            Script.ExpectPayload(caret ? "N^6" + TBytes(1, static_cast<char>(64 - 46)) : "N@F", 5,
                                 answer);
            rc = Engine.ReadValues(5, l);
            Shown = Joined(l);
            break;
        }
    }
    return rc;
}

TEST_F(Requests, ReplyDataDecodeAsTheRequestsReadThem) {
    const TBytes c100 = "^6";  // code 100 in caret mode
    const TBytes c64 = TBytes("^") + static_cast<char>(64 - 46);
    const TDecodeCase cases[] = {
        // The ID: a whole decimal number, blanks in front and a sign allowed; its low 32 bits.
        {TAsk::Id, 0, "12345", 0, "12345"},
        {TAsk::Id, 0, "  +7", 0, "7"},
        {TAsk::Id, 0, "0", 0, "0"},
        {TAsk::Id, 0, "-1", 0, "4294967295"},
        {TAsk::Id, 0, "4294967297", 0, "1"},
        {TAsk::Id, 0, "9223372036854775807", 0, "4294967295"},
        {TAsk::Id, 0, "12A", 3, ""},
        {TAsk::Id, 0, "12 ", 3, ""},
        {TAsk::Id, 0, "99999999999999999999", 3, ""},
        // Address and mode: the first three characters and the fourth; what follows is not read.
        {TAsk::Address, 0, "0051", 0, "5/1"},
        {TAsk::Address, 0, "2550", 0, "255/0"},
        {TAsk::Address, 0, "0059", 0, "5/9"},
        {TAsk::Address, 0, "00510", 0, "5/1"},
        {TAsk::Address, 0, "12345", 0, "123/4"},
        {TAsk::Address, 0, "0051 and more", 0, "5/1"},
        {TAsk::Address, 0, "  51", 0, "5/1"},
        {TAsk::Address, 0, " 059", 0, "5/9"},
        {TAsk::Address, 0, "+059", 0, "5/9"},
        {TAsk::Address, 0, "005", 3, ""},
        {TAsk::Address, 0, " -51", 3, ""},  // would be 251
        {TAsk::Address, 0, "-051", 3, ""},
        {TAsk::Address, 0, "2561", 3, ""},  // would be 0
        {TAsk::Address, 0, "9999", 3, ""},  // would be 231
        {TAsk::Address, 0, "A051", 3, ""},
        {TAsk::Address, 0, "0 51", 3, ""},
        {TAsk::Address, 0, "5  1", 3, ""},
        {TAsk::Address, 0, "005X", 3, ""},
        {TAsk::Address, 0, "005-", 3, ""},
        {TAsk::Address, 0, "005 ", 3, ""},
        // Totals: two halves, a point in front of each one's last two characters, leading zeros
        // off; the counter is shown as it came unless it would read as another number.
        {TAsk::Totals, 0, "0001234500000678", 0, "123.45|6.78"},
        {TAsk::Totals, 0, "0001234500000005", 0, "123.45|0.05"},
        {TAsk::Totals, 0, "0000000000000000", 0, "0.00|0.00"},
        {TAsk::Totals, 0, "9999999999999999", 0, "999999.99|999999.99"},
        {TAsk::Totals, 0, "1234", 0, "0.12|0.34"},  // hundredths, as "00000012" would be
        {TAsk::Totals, 0, "  012345  000678", 0, "  0123.45|  0006.78"},
        {TAsk::Totals, 0, "0001 34500 00678", 0, "1 3.45| 006.78"},
        {TAsk::Totals, 0, "+0012345-0000678", 0, "+00123.45|-00006.78"},
        {TAsk::Totals, 0, " -012345 +000678", 0, " -0123.45| +0006.78"},
        {TAsk::Totals, 0, "  ", 0, ". |. "},
        {TAsk::Totals, 0, "000123450000067", 7, "|"},  // odd
        {TAsk::Totals, 0, "1", 7, "|"},
        {TAsk::Totals, 0, "15", 0, "0.01|0.05"},
        {TAsk::Totals, 0, "0001234 00000678", 7, "|"},  // "000123. 4" for 1234 hundredths
        {TAsk::Totals, 0, "00012345000006 8", 7, "|"},
        {TAsk::Totals, 0, "00-1234500000678", 7, "|"},  // "-123.45"
        {TAsk::Totals, 0, "0001234500+00678", 7, "|"},
        {TAsk::Totals, 0, "00012.4500006.78", 7, "|"},
        {TAsk::Totals, 0, "0001,34500000678", 7, "|"},
        {TAsk::Totals, 0, "q001234500000678", 7, "|"},  // "q" is what a fault makes of "1"
        {TAsk::Totals, 0, "000123450000q678", 7, "|"},
        {TAsk::Totals, 0, "AB", 7, "|"},
        // ReadValue: the value after the code byte, whichever byte that is.
        {TAsk::Value, 67, "C102", 0, "102"},
        {TAsk::Value, 67, "D102", 0, "102"},
        {TAsk::Value, 67, "0051", 0, "051"},
        {TAsk::Value, 67, "^C102", 0, "C102"},
        {TAsk::Value, 67, "C1A3", 0, "1A3"},
        {TAsk::Value, 67, "C", 0, ""},
        {TAsk::Value, 50, "21", 0, "1"},
        {TAsk::Value, 93, Hex("5D") + "7", 0, "7"},
        {TAsk::Value, 65, "Aanything at all", 0, "anything at all"},
        {TAsk::Value, 94, "^01", 0, "1"},
        {TAsk::Value, 94, "^11", 0, "1"},
        {TAsk::Value, 100, "^61234567890123", 0, "1234567890123"},
        {TAsk::Value, 139, "^]12", 0, "12"},
        {TAsk::Value, 100, "^6", 0, ""},
        {TAsk::Value, 100, "^", 0, ""},
        {TAsk::Value, 100, "61234567890123", 7, ""},  // no caret: a character short
        // ReadValues of 64 and 70 (width 1): each code byte's value into its element.
        {TAsk::Values, 0, "@1F6", 0, "1|6"},
        {TAsk::Values, 0, "F6@1", 0, "1|6"},
        {TAsk::Values, 0, "@1", 0, "1|old"},
        {TAsk::Values, 0, "@1@2", 0, "2|old"},
        // A value is digits: a letter is what a line fault makes of one (bit 6 goes unchecked).
        {TAsk::Values, 0, "@qF6", 7, "old|old"},
        {TAsk::Values, 0, "@1F ", 7, "1|old"},
        {TAsk::Values, 0, "@1F\x7f", 7, "1|old"},
        {TAsk::Values, 0, "X1F6", 7, "old|old"},  // 88: no element has it
        {TAsk::Values, 0, "@1F", 7, "1|old"},     // value too short
        {TAsk::Values, 0, "@", 7, "old|old"},
        {TAsk::Values, 0, "^@1F6", 7, "old|old"},
        // In caret mode (100, then 64 sent as 18) one character in front is skipped: the caret.
        {TAsk::CaretValues, 0, c100.substr(0, 1) + "6" + "0000000000013" + c64.substr(1) + "1", 0,
         "0000000000013|1"},
        {TAsk::CaretValues, 0, "^", 0, "old|old"},
        {TAsk::CaretValues, 0, c64 + "1", 0, "old|1"},
        {TAsk::CaretValues, 0, "^@1", 7, "old|old"},  // @ + 46 is no element's code
        {TAsk::CaretValues, 0, c64.substr(1) + "1" + "6" + "0000000000013", 7, "old|old"},
    };
    for (const auto& c : cases) {
        TBytes shown;
        EXPECT_EQ(Ask(Script, Engine, c, shown), c.Result) << HexText(c.Data);
        if (c.Result == 0 || !c.Shown.empty()) {
            EXPECT_EQ(shown, c.Shown) << HexText(c.Data);
        }
    }
}

// ---- ReadAddress / WriteAddress

TEST_F(Requests, ReadAddressPayloads) {
    const struct {
        uint32_t Id;
        const char* Payload;
    } cases[] = {
        {12345, "]12345000"},        {0, "]00000000"},
        {99999, "]99999000"},        {100000, "]0000100000000"},
        {1234567, "]0001200034567"}, {4294967295u, "]4294900067295"},
    };
    for (const auto& c : cases) {
        Script.ExpectPayload(c.Payload, 0, Reply("0051"));
        uint8_t addr = 0, mode = 0;
        EXPECT_EQ(Engine.ReadAddress(c.Id, addr, mode), 0) << c.Id;
        EXPECT_EQ(addr, 5);
        EXPECT_EQ(mode, 1);
    }
}

TEST_F(Requests, WriteAddressPayloads) {
    Script.ExpectPayload("]12345005", 0, kAck);
    EXPECT_EQ(Engine.WriteAddress(12345, 5), 0);
    Script.ExpectPayload("]0001225534567", 0, kAck);
    EXPECT_EQ(Engine.WriteAddress(1234567, 255), 0);
    Script.ExpectPayload("]0000104000000", 0, kAck);
    EXPECT_EQ(Engine.WriteAddress(100000, 40), 0);
}

// Replies to a write: ACK and a data frame are success, the rest passes through.
TEST_F(Requests, WriteReplies) {
    const struct {
        TBytes Answer;
        int32_t Channel;
        int32_t Code;
    } cases[] = {
        {kAck, 0, 0},          {kAckPrefixed, 0, 0}, {Reply("1"), 0, 0}, {kNak, 0, 21},
        {Hex("7F 15"), 0, 21}, {kCan, 0, 24},        {"", 0, 2},         {kGarbled, 0, 3},
        {kAck, 4, 4},          {kAck, 5, 5},
    };
    for (const auto& c : cases) {
        Script.ExpectPayload("]12345005", 0, c.Answer, c.Channel);
        EXPECT_EQ(Engine.WriteAddress(12345, 5), c.Code) << HexText(c.Answer);
        Script.ExpectPayload("O21", 7, c.Answer, c.Channel);
        EXPECT_EQ(Engine.WriteValue(7, kvp::RegMode, "1"), c.Code) << HexText(c.Answer);
    }
}

// ---- ReadTotals

TEST_F(Requests, ReadTotalsSendsTheWorkedFrame) {
    Script.Expect(Hex("7F 02 21 5E 36 49 03 03 54"), Reply("0001234500000678"));
    TBytes t1, t2;
    EXPECT_EQ(Engine.ReadTotals(1, t1, t2), 0);
    EXPECT_EQ(t1, "123.45");
    EXPECT_EQ(t2, "6.78");
}

// ---- ReadValue / WriteValue

// Every data byte travels with its complement: a reply whose check code holds but whose pair is
// broken is not a valid reply, for every request. Bit 6 of a data byte is the flip the check
// code cannot see.
TEST_F(Requests, ABrokenPairIsAnInvalidReply) {
    auto flipped = [](const TBytes& Data, size_t Byte, size_t Offset, uint8_t Bit) {
        TBytes f = Reply(Data);
        f[2 + 2 * Byte + Offset] = static_cast<char>(f[2 + 2 * Byte + Offset] ^ Bit);
        return f;
    };
    const struct {
        TBytes Answer;
        int Request;  // 0 ID, 1 address, 2 totals, 3 version, 4 free text, 5 values, 6 write
    } cases[] = {
        {flipped("12345", 4, 0, 0x40), 0},             // "1234u"
        {flipped("12345", 0, 1, 0x01), 0},             // a complement
        {flipped("0051", 3, 0, 0x40), 1},              // mode "q"
        {flipped("0051", 0, 1, 0x40), 1},              // a complement
        {flipped("0001234500000678", 3, 0, 0x40), 2},  // "q"
        {flipped("C123", 1, 0, 0x40), 3},              // version "q23"
        {flipped("C123", 0, 1, 0x40), 3},              // the code byte's complement
        {flipped("Aab", 1, 0, 0x40), 4},               // free text "!b"
        {flipped("@1F6", 2, 0, 0x40), 5},              // code 70 as 6
        {flipped("@1F6", 3, 1, 0x80), 5},              // bit 7 of a complement
        {flipped("1", 0, 0, 0x40), 6},                 // a data frame to a write
    };
    for (const auto& c : cases) {
        uint32_t id = 0;
        uint8_t addr = 0, mode = 0;
        TBytes t1, t2, v;
        TParList l = Pars({64, 70});
        int32_t rc = -1;
        switch (c.Request) {
            case 0:
                Script.ExpectPayload("W1?", 0, c.Answer);
                rc = Engine.ReadIdNumber(id);
                break;
            case 1:
                Script.ExpectPayload("]12345000", 0, c.Answer);
                rc = Engine.ReadAddress(12345, addr, mode);
                break;
            case 2:
                Script.ExpectPayload("6", 3, c.Answer);
                rc = Engine.ReadTotals(3, t1, t2);
                break;
            case 3:
                Script.ExpectPayload("NC", 3, c.Answer);
                rc = Engine.ReadValue(3, kvp::RegVersion, v);
                break;
            case 4:
                Script.ExpectPayload("NA", 3, c.Answer);
                rc = Engine.ReadValue(3, 65, v);
                break;
            case 5:
                Script.ExpectPayload("N@F", 3, c.Answer);
                rc = Engine.ReadValues(3, l);
                break;
            default:
                Script.ExpectPayload("O21", 3, c.Answer);
                rc = Engine.WriteValue(3, kvp::RegMode, "1");
                break;
        }
        EXPECT_EQ(rc, kvr::BadAnswer) << HexText(c.Answer);
        EXPECT_EQ(t1 + t2 + v + l[0].Text + l[1].Text, "") << HexText(c.Answer);
    }
}

TEST_F(Requests, WriteValuePayloads) {
    Script.ExpectPayload("O21", 5, kAck);
    EXPECT_EQ(Engine.WriteValue(5, kvp::RegMode, "1"), 0);
    Script.ExpectPayload("O^6" + TBytes("0000000000042"), 5, kAck);
    EXPECT_EQ(Engine.WriteValue(5, 100, "0000000000042"), 0);
    Script.ExpectPayload("OC", 5, kAck);
    EXPECT_EQ(Engine.WriteValue(5, kvp::RegVersion, ""), 0);
}

TEST_F(Requests, WriteValuesSendsNonEmptyTextsInOrder) {
    TParList l = Pars({64, 70, 50, 100});
    EXPECT_EQ(Engine.WriteValues(5, l), 0);  // nothing to send
    EXPECT_EQ(Script.Calls, 0);

    l[0].Text = "1";
    l[2].Text = "0";
    l[3].Text = "0000000000042";
    Script.ExpectPayload("O@1", 5, kAck)
        .ExpectPayload("O20", 5, kAck)
        .ExpectPayload("O^60000000000042", 5, kAckPrefixed);
    EXPECT_EQ(Engine.WriteValues(5, l), 0);

    // The first failure ends the walk.
    Script.ExpectPayload("O@1", 5, kAck).ExpectPayload("O20", 5, kCan);
    EXPECT_EQ(Engine.WriteValues(5, l), 24);
    Script.ExpectPayload("O@1", 5, kAck, 4);
    EXPECT_EQ(Engine.WriteValues(5, l), 4);
}

// ---- ReadValues

TEST_F(Requests, ReadValuesWorkedExample) {
    Script.Expect(Hex("7F 02 25 5A 4E 31 40 3F 46 39 03 03 6E"), Reply("@1F6"));
    TParList l = Pars({64, 70});
    EXPECT_EQ(Engine.ReadValues(5, l), 0);
    EXPECT_EQ(l[0].Text, "1");
    EXPECT_EQ(l[1].Text, "6");
}

// Twelve registers of width 3 (8 bytes each): eleven fill the 95-byte budget, the twelfth, the
// last of the list, goes in a second request.
TEST_F(Requests, ReadValuesBatchEndsOneShortOfTheEnd) {
    const std::vector<int> codes = {52, 53, 57, 58, 59, 67, 68, 71, 80, 82, 84, 85};
    TParList l;
    for (int c : codes) l.push_back(Pars({c})[0]);
    TBytes first = "N", data1;
    for (size_t i = 0; i < 11; ++i) {
        first += static_cast<char>(codes[i]);
        data1 += static_cast<char>(codes[i]) + DigitField(std::to_string(i), 3);
    }
    Script.ExpectPayload(first, 20, Reply(data1)).ExpectPayload("NU", 20, Reply("U999"));
    EXPECT_EQ(Engine.ReadValues(20, l), 0);
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(l[i].Text, DigitField(std::to_string(i), 3));
    EXPECT_EQ(l[11].Text, "999");
}

// Mixed widths over three requests: 95 bytes hold 23 registers of width 1 (4 bytes each); the
// second request holds 4 + 32 + 30 + 28 = 94, so the next register of 4 bytes opens a third.
TEST_F(Requests, ReadValuesSeveralBatches) {
    TParList l;
    for (int i = 0; i < 24; ++i) l.push_back(Pars({64})[0]);  // 23 fit, the 24th does not
    for (int c : {124, 125, 100, 70, 123}) l.push_back(Pars({c})[0]);
    Script.ExpectPayload("N" + TBytes(23, '@'), 1, Reply("@1"))
        .ExpectPayload("N@|}d", 1, Reply("@2|123456789012345}12345678901234d1234567890123"))
        .ExpectPayload("NF{", 1, Reply("F6{123456789012"));
    EXPECT_EQ(Engine.ReadValues(1, l), 0);
    EXPECT_EQ(l[0].Text, "2");
    EXPECT_EQ(l[24].Text, "123456789012345");
    EXPECT_EQ(l[25].Text, "12345678901234");
    EXPECT_EQ(l[26].Text, "1234567890123");
    EXPECT_EQ(l[27].Text, "6");
    EXPECT_EQ(l[28].Text, "123456789012");
}

// Caret mode (first code 94 or above): "N^", codes sent as code - 46, one data character skipped.
// 124, 125 and 100 take 90 bytes; 94 (4 more) would fit 95 but not the caret budget of 93, so
// the last register goes alone in the second request.
TEST_F(Requests, ReadValuesCaretMode) {
    TParList l = Pars({124, 125, 100, 94});
    Script
        .ExpectPayload("N^NO6", 2,
                       Reply("^N123456789012345O12345678901234"
                             "61234567890123"))
        .ExpectPayload("N^0", 2, Reply("^01"));
    EXPECT_EQ(Engine.ReadValues(2, l), 0);
    EXPECT_EQ(l[0].Text, "123456789012345");
    EXPECT_EQ(l[1].Text, "12345678901234");
    EXPECT_EQ(l[2].Text, "1234567890123");
    EXPECT_EQ(l[3].Text, "1");
}

TEST_F(Requests, ReadValuesCaretModeShiftsEveryCode) {
    TParList l = Pars({100, 64});
    const TBytes payload = "N^6" + TBytes(1, static_cast<char>(64 - 46));
    Script.ExpectPayload(
        payload, 2,
        Reply("^" + TBytes(1, static_cast<char>(64 - 46)) + "1" + "6" + "0000000000013"));
    EXPECT_EQ(Engine.ReadValues(2, l), 0);
    EXPECT_EQ(l[0].Text, "0000000000013");
    EXPECT_EQ(l[1].Text, "1");
    // An unknown shifted code is a layout error.
    Script.ExpectPayload(payload, 2, Reply("^@1"));
    EXPECT_EQ(Engine.ReadValues(2, l), 7);
}

// A register without a fixed width costs nothing in the batch and is read on its own afterwards.
TEST_F(Requests, ReadValuesWidthZeroReadAfterwards) {
    TParList l = Pars({64, 65, 70, 200});
    l[1].Text = l[3].Text = "stale";
    Script.ExpectPayload("N@F", 4, Reply("@1F6"))
        .ExpectPayload("NA", 4, Reply("A12 ab"))
        .ExpectPayload(TBytes("N^") + static_cast<char>(200 - 46), 4,
                       Reply(TBytes("^") + static_cast<char>(200 - 46) + "yz"));
    EXPECT_EQ(Engine.ReadValues(4, l), 0);
    EXPECT_EQ(l[0].Text, "1");
    EXPECT_EQ(l[1].Text, "12 ab");
    EXPECT_EQ(l[2].Text, "6");
    EXPECT_EQ(l[3].Text, "yz");

    // The first failing read of a set-aside register ends the call with an empty text.
    l[1].Text = l[3].Text = "stale";
    Script.ExpectPayload("N@F", 4, Reply("@1F6")).ExpectPayload("NA", 4, kNak);
    EXPECT_EQ(Engine.ReadValues(4, l), 21);
    EXPECT_EQ(l[1].Text, "");
    EXPECT_EQ(l[3].Text, "stale");
}

// Set-aside registers are read only once every batch has gone, even one met in the first batch.
TEST_F(Requests, ReadValuesReadsSetAsideRegistersAfterTheLastBatch) {
    TParList l = Pars({65});
    for (int i = 0; i < 24; ++i) l.push_back(Pars({64})[0]);  // 23 fit, the 24th opens a batch
    Script.ExpectPayload("N" + TBytes(23, '@'), 3, Reply("@1"))
        .ExpectPayload("N@", 3, Reply("@2"))
        .ExpectPayload("NA", 3, Reply("Aw"));
    EXPECT_EQ(Engine.ReadValues(3, l), 0);
    EXPECT_EQ(l[0].Text, "w");
    EXPECT_EQ(l[1].Text, "2");
}

// Only list positions 0-255 are set aside; a width-0 register further along is passed over.
TEST_F(Requests, ReadValuesSetsAsideOnlyThe256First) {
    TParList l;
    for (int i = 0; i < 255; ++i) l.push_back(Pars({64})[0]);
    l.push_back(Pars({65})[0]);  // position 255
    l.push_back(Pars({65})[0]);  // position 256
    l[256].Text = "kept";
    for (int sent = 0; sent < 255; sent += 23)
        Script.ExpectPayload("N" + TBytes(std::min(23, 255 - sent), '@'), 9, Reply("@1"));
    Script.ExpectPayload("NA", 9, Reply("Av"));
    EXPECT_EQ(Engine.ReadValues(9, l), 0);
    EXPECT_EQ(l[255].Text, "v");
    EXPECT_EQ(l[256].Text, "kept");
}

TEST_F(Requests, ReadValuesEmptyListSendsNothing) {
    TParList l;
    EXPECT_EQ(Engine.ReadValues(9, l), 0);
    EXPECT_EQ(Script.Calls, 0);
}

// An engine whose register is wider than a whole request still advances: one register a request.
class TWideEngine : public T20 {
public:
    using T20::T20;
    int32_t ValueWidth(uint8_t Code) const override {
        return Code == 64 ? 60 : T20::ValueWidth(Code);
    }
};

TEST(RequestsWide, OversizedRegisterGoesAlone) {
    TScript script;
    TWideEngine e(script.Proc());
    TParList l = Pars({64, 70});
    script.ExpectPayload("N@", 1, Reply("@" + TBytes(60, '1'))).ExpectPayload("NF", 1, Reply("F2"));
    EXPECT_EQ(e.ReadValues(1, l), 0);
    EXPECT_EQ(l[0].Text, TBytes(60, '1'));
    EXPECT_EQ(l[1].Text, "2");
    EXPECT_TRUE(script.Done());
}

}  // namespace
