// The device's whole-device operations as sequences of requests against a scripted exchange.
#include <gtest/gtest.h>

#include <memory>

#include "ScriptedExchange.h"
#include "device/uParams.h"

using namespace kv;  // the program's names

namespace {

class Device : public ::testing::Test {
protected:
    // Dev takes its exchange from Script, so Script has to be declared above Dev. It is then also
    // the last of the two to go.
    Device() : Dev(Script.Proc()) {}
    // Adds to the replies already waiting, so a test can call it again before its next operation.
    void Answer(std::initializer_list<TBytes> Replies) {
        for (const auto& R : Replies) Script.Replies.push_back(R);
    }
    TScriptedExchange Script;
    TDev Dev;
};

// Payloads of the requests a device of ID 12345 (hose 2 = 12346) gets.
const TBytes kReadId = "W1?";
// The payload is the ID followed by three digits. 000 asks for the address, while another number
// sets it, as "]12345005" does in the writing tests.
const TBytes kAddr1 = "]12345000";
const TBytes kAddr2 = "]12346000";
const TBytes kTotals = "6";
// One request asks for both values, a byte for each code. The reply repeats each code in front of
// its value.
const TBytes kValues = "N\x40\x46";  // codes 64 and 70
const TBytes kVersion = "NC";        // code 67

TEST_F(Device, StartsEmptyWithOneRecordPerDescriptor) {
    EXPECT_EQ(Dev.ID, 0u);
    EXPECT_TRUE(Dev.SoftVersion.empty());
    for (const TRk& R : Dev.Rk) {
        // An ASSERT, because the lines below index the list.
        ASSERT_EQ(R.Pars.size(), 2u);
        EXPECT_EQ(ParCode(R.Pars[0]), 64);
        EXPECT_EQ(R.Pars[0].Name, "Количество табло на сторону");
        EXPECT_EQ(ParCode(R.Pars[1]), 70);
        EXPECT_EQ(R.Pars[1].Name, "Формат отображения суммы к оплате и цены");
        EXPECT_TRUE(R.Pars[0].Text.empty());
        EXPECT_TRUE(R.Pars[1].Text.empty());
        EXPECT_TRUE(R.Total.empty());
    }
    EXPECT_TRUE(Script.Sent.empty());
}

TEST(DeviceLifetime, ReleasesTheExchangeWhenFreed) {
    auto Channel = std::make_shared<int>(0);
    {
        TDev Dev([Channel](const TBytes&, TBytes&) { return 0; });
        // One count is held here and one by the exchange that the device keeps. If the device
        // didn't free its copy, the count would not fall back to 1 after the block.
        EXPECT_EQ(Channel.use_count(), 2);
    }
    EXPECT_EQ(Channel.use_count(), 1);
}

TEST_F(Device, ReadAllWithoutIdFindsItAndTheVersionFirst) {
    // "0051" is address 005 and mode 1. In "C102", C is code 67 and the rest is the version. The
    // value replies are split into several literals because a digit written directly after \x40
    // would become part of the hex escape.
    Answer({Reply("12345"), Reply("0051"), Reply("C102"),  // ID, hose 1, version
            Reply("0051"), Reply("0001234500000678"),
            Reply("\x40"
                  "1"
                  "\x46"
                  "6"),  // hose 1
            Reply("0061"), Reply("0000000500000000"),
            Reply("\x40"
                  "2"
                  "\x46"
                  "7")});
    EXPECT_EQ(Dev.ReadAll(), 0);
    // The second number of each pair is the address the frame goes to. Requests that carry the ID
    // go to 0, the others to the address just learned. Hose 1 is asked for its address twice:
    // reading the version needs it, and the full read then asks again.
    EXPECT_EQ(Script.SentHex(), FramesHex({{kReadId, 0},
                                           {kAddr1, 0},
                                           {kVersion, 5},
                                           {kAddr1, 0},
                                           {kTotals, 5},
                                           {kValues, 5},
                                           {kAddr2, 0},
                                           {kTotals, 6},
                                           {kValues, 6}}));
    EXPECT_EQ(Dev.ID, 12345u);
    EXPECT_EQ(Dev.SoftVersion, "1.02");
    EXPECT_EQ(Dev.Rk[0].Addr, 5);
    EXPECT_EQ(Dev.Rk[0].Mode, 1);
    // The first eight digits of the counter reply count here, with the last two after the point:
    // 00012345 gives 123.45, and 00000005 for hose 2 gives 0.05.
    EXPECT_EQ(Dev.Rk[0].Total, "123.45");
    EXPECT_EQ(Dev.Rk[0].Pars[0].Text, "1");
    EXPECT_EQ(Dev.Rk[0].Pars[1].Text, "6");
    EXPECT_EQ(Dev.Rk[1].Addr, 6);
    EXPECT_EQ(Dev.Rk[1].Total, "0.05");
    EXPECT_EQ(Dev.Rk[1].Pars[0].Text, "2");
    EXPECT_EQ(Dev.Rk[1].Pars[1].Text, "7");
}

TEST_F(Device, ReadAllWithoutIdAsksHose2ForTheVersionWhenHose1IsOff) {
    // With hose 1 off, the version has to come through hose 2, so both addresses are asked before
    // it. The full read then starts over with hose 1 and skips its counter and values.
    Answer({Reply("12345"), Reply("0050"), Reply("0061"), Reply("C105"),  // ID, version
            Reply("0050"),                                                // hose 1, off
            Reply("0061"), Reply("0000000000000000"),
            Reply("\x40"
                  "0"
                  "\x46"
                  "7")});
    EXPECT_EQ(Dev.ReadAll(), 0);
    EXPECT_EQ(Script.SentHex(), FramesHex({{kReadId, 0},
                                           {kAddr1, 0},
                                           {kAddr2, 0},
                                           {kVersion, 6},
                                           {kAddr1, 0},
                                           {kAddr2, 0},
                                           {kTotals, 6},
                                           {kValues, 6}}));
    EXPECT_EQ(Dev.SoftVersion, "1.05");
}

TEST_F(Device, ReadAllGoesOnWhenTheVersionCannotBeRead) {
    Answer({Reply("12345"), Reply("0051"), kNak,  // the version register is refused
            Reply("0051"), Reply("0000000100000000"),
            Reply("\x40"
                  "1"
                  "\x46"
                  "6"),
            Reply("0060")});
    EXPECT_EQ(Dev.ReadAll(), 0);
    // ID, address, refused version, then address, counter and values of hose 1, and the address of
    // hose 2, which is off.
    EXPECT_EQ(Script.Sent.size(), 7u);
    EXPECT_TRUE(Dev.SoftVersion.empty());
    EXPECT_EQ(Dev.Rk[0].Total, "0.01");
}

TEST_F(Device, ReadAllWithoutIdStopsWhenTheIdCannotBeRead) {
    Answer({kSilence});
    EXPECT_EQ(Dev.ReadAll(), kvr::NoAnswer);
    EXPECT_EQ(Script.SentHex(), FramesHex({{kReadId, 0}}));
    // The ID stays 0, so the next read will look for it again.
    EXPECT_EQ(Dev.ID, 0u);
}

TEST_F(Device, ASwitchedOffHoseGetsNoCounterOrValueRequest) {
    // With an ID already set, ReadAll asks for neither the ID nor the version. The script
    // therefore starts with the address of hose 1.
    Dev.ID = 12345;
    // An old counter must not survive as if it were current. It is replaced by the text for
    // "unavailable".
    Dev.Rk[1].Total = "old";
    Answer({Reply("0051"), Reply("0001234500000678"),
            Reply("\x40"
                  "1"
                  "\x46"
                  "6"),
            Reply("0070")});
    EXPECT_EQ(Dev.ReadAll(), 0);
    EXPECT_EQ(Script.SentHex(), FramesHex({{kAddr1, 0}, {kTotals, 5}, {kValues, 5}, {kAddr2, 0}}));
    EXPECT_EQ(Dev.Rk[1].Addr, 7);
    EXPECT_EQ(Dev.Rk[1].Mode, 0);
    EXPECT_EQ(Dev.Rk[1].Total, "недоступно");
    EXPECT_EQ(Dev.Rk[1].Pars[0].Text, "недоступно");
    EXPECT_EQ(Dev.Rk[1].Pars[1].Text, "недоступно");
}

TEST_F(Device, ReadValuesRefusedCountsAsSuccessWithEmptyValues) {
    Dev.ID = 12345;
    Dev.Rk[0].Pars[0].Text = "2";  // from an earlier read: emptied first
    // The NAK answers the value request of hose 1. Only this refusal is passed over: the failure
    // cases below show that an ACK or a silence in place of data ends the read.
    Answer({Reply("0051"), Reply("0001234500000678"), kNak, Reply("0061"),
            Reply("0000000000000000"),
            Reply("\x40"
                  "2"
                  "\x46"
                  "7")});
    EXPECT_EQ(Dev.ReadAll(), 0);
    EXPECT_EQ(Script.Sent.size(), 6u);  // hose 2 is read all the same
    EXPECT_TRUE(Dev.Rk[0].Pars[0].Text.empty());
    EXPECT_TRUE(Dev.Rk[0].Pars[1].Text.empty());
    EXPECT_EQ(Dev.Rk[1].Pars[0].Text, "2");
}

// The first failing request ends ReadAll with its code; what came before stays.
struct TReadFailure {
    // Counted from 0 over address, counter and values of hose 1 and then of hose 2, so 2 is the
    // value request of hose 1 and 3 the address of hose 2.
    size_t Failing;  // index of the request whose reply is broken
    TBytes Broken;
    int32_t Code;
};

TEST_F(Device, ReadAllStopsAtTheFirstFailingRequest) {
    const TBytes Good[] = {Reply("0051"),
                           Reply("0001234500000678"),
                           Reply("\x40"
                                 "1"
                                 "\x46"
                                 "6"),
                           Reply("0061"),
                           Reply("0000000000000000"),
                           Reply("\x40"
                                 "2"
                                 "\x46"
                                 "7")};
    const TReadFailure Cases[] = {
        {0, kSilence, kvr::NoAnswer},              // ReadAddress of hose 1: hose 2 is never asked
        {0, Reply("005"), kvr::BadAnswer},         // three characters only
        {1, Reply("000123450"), kvr::ParseError},  // odd counter length
        {1, Reply("00-1234500000678"), kvr::ParseError},  // would read as -123.45
        {4, Reply("00000000000000 0"), kvr::ParseError},  // a blank among the decimals
        {1, kCan, kvr::Can},
        {2,
         Reply("\x40"
               "1"
               "\x58"
               "6"),
         kvr::ParseError},  // no value has code 88
        {2, kAck, kvr::Ack},
        {3, kSilence, kvr::NoAnswer},
        {5,
         Reply("\x40"
               "2"
               "\x46"),
         kvr::ParseError},  // value missing
    };
    for (const auto& C : Cases) {
        TScriptedExchange S;
        TDev D(S.Proc());
        D.ID = 12345;
        for (size_t i = 0; i < std::size(Good); ++i)
            S.Replies.push_back(i == C.Failing ? C.Broken : Good[i]);
        EXPECT_EQ(D.ReadAll(), C.Code) << "request " << C.Failing;
        EXPECT_EQ(S.Sent.size(), C.Failing + 1) << "request " << C.Failing;
        if (C.Failing > 2) {
            EXPECT_EQ(D.Rk[0].Pars[0].Text, "1");
        }
    }
}

struct TVersion {
    TBytes Data;  // the reply's data after the code byte
    TBytes Shown;
};

// The version is shown as the register holds it, with a point in front of its second character
// when it has more than two.
// A version of digits gets its point; one with any other character is what a line fault makes
// of digits (bit 6 is not covered by the check code): refused, and never shown.
TEST_F(Device, ReadVersionPutsAPointAfterTheFirstCharacterOfLongerTexts) {
    const TVersion Cases[] = {{"1", "1"},  {"12", "12"}, {"105", "1.05"}, {"1234", "1.234"},
                              {"", ""},    {"1A3", ""},  {"q23", ""},     {" 12", ""},
                              {"1.2", ""}, {"12\n", ""}, {"C1A3", ""}};
    for (const auto& C : Cases) {
        TScriptedExchange S;
        TDev D(S.Proc());
        D.ID = 12345;
        S.Replies = {Reply("0051"), Reply("C" + C.Data)};
        const bool Digits = C.Data.find_first_not_of("0123456789") == std::string::npos;
        EXPECT_EQ(D.ReadVersion(), Digits ? kvr::Ok : kvr::ParseError) << C.Data;
        EXPECT_EQ(D.SoftVersion, C.Shown) << C.Data;
        EXPECT_EQ(S.SentHex(), FramesHex({{kAddr1, 0}, {kVersion, 5}}));
    }
}

TEST_F(Device, ReadVersionGoesThroughHose2UnlessHose1IsOn) {
    // Mode 2 is neither off nor on. Only mode 1 lets hose 1 answer for the version, so both
    // replies lead to hose 2.
    for (const TBytes Hose1 : {"0050", "0052"}) {  // off, and a mode that is not "on"
        TScriptedExchange S;
        TDev D(S.Proc());
        D.ID = 12345;
        // "0201" is address 020 and mode 1. The address is decimal, so the version request goes to
        // 20.
        S.Replies = {Reply(Hose1), Reply("0201"), Reply("C123")};
        EXPECT_EQ(D.ReadVersion(), 0);
        EXPECT_EQ(S.SentHex(), FramesHex({{kAddr1, 0}, {kAddr2, 0}, {kVersion, 20}}));
        EXPECT_EQ(D.SoftVersion, "1.23");
    }
}

TEST_F(Device, ReadVersionReadsTheIdFirstWhenItIsZero) {
    // The ID reply comes first in the script because the address request is built from the ID.
    Answer({Reply("12345"), Reply("0051"), Reply("C102")});
    EXPECT_EQ(Dev.ReadVersion(), 0);
    EXPECT_EQ(Script.SentHex(), FramesHex({{kReadId, 0}, {kAddr1, 0}, {kVersion, 5}}));
    EXPECT_EQ(Dev.ID, 12345u);
}

TEST_F(Device, ReadVersionFailuresReturnTheirCode) {
    Dev.ID = 12345;
    // The old text must be gone after a failure, so that a version from an earlier read is not
    // taken for the present one.
    Dev.SoftVersion = "old";
    Answer({Reply("0051"), kNak});
    EXPECT_EQ(Dev.ReadVersion(), kvr::Nak);
    EXPECT_TRUE(Dev.SoftVersion.empty());

    // Only the record of sent frames is cleared, so that the count below covers the second call
    // alone.
    Script.Sent.clear();
    Answer({Reply("0050"), kSilence});
    EXPECT_EQ(Dev.ReadVersion(), kvr::NoAnswer);
    EXPECT_EQ(Script.Sent.size(), 2u);  // hose 2's address failed: no version request
}

// A version of other characters than digits is kept by ReadAll as it was read.
// A version refused as no digits is no condition of reading the configuration.
TEST_F(Device, ReadAllGoesOnAfterAVersionOfOtherCharacters) {
    Answer({Reply("12345"), Reply("0051"), Reply("Cq23"), Reply("0050"), Reply("0060")});
    EXPECT_EQ(Dev.ReadAll(), 0);
    EXPECT_EQ(Dev.SoftVersion, "");
    EXPECT_EQ(Dev.Rk[1].Total, kUnavailable);
}

TEST_F(Device, ReadIdKeepsTheOldIdWhenTheReplyIsNoNumber) {
    // 4294967297 is 2 to the power of 32 plus 1, so 1 is left of it.
    Answer({Reply("4294967297")});  // the low 32 bits count
    EXPECT_EQ(Dev.ReadID(), 0);
    EXPECT_EQ(Dev.ID, 1u);
    // The digits before the A must not be used: the reply is refused as a whole and the ID from
    // the first read stays.
    Answer({Reply("12A")});
    EXPECT_EQ(Dev.ReadID(), kvr::BadAnswer);
    EXPECT_EQ(Dev.ID, 1u);
}

// The version read belongs to the device of the ID: an ID read from the line that is another
// device's drops it (whatever then happens to the version read), the same device's keeps it.
TEST_F(Device, ReadIdDropsTheVersionOfAnotherDevice) {
    const struct {
        const char* Found;
        TBytes Version;
    } Cases[] = {{"12345", "3.11"}, {"54321", ""}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Found);
        Dev.ID = 12345;
        Dev.SoftVersion = "3.11";
        Answer({Reply(C.Found)});
        EXPECT_EQ(Dev.ReadID(), 0);
        EXPECT_EQ(Dev.SoftVersion, C.Version);
    }
    // No ID read: the device and its version stay.
    Dev.ID = 12345;
    Dev.SoftVersion = "3.11";
    Answer({kSilence});
    EXPECT_EQ(Dev.ReadID(), kvr::NoAnswer);
    EXPECT_EQ(Dev.SoftVersion, "3.11");
    EXPECT_EQ(Dev.ID, 12345u);
}

class Writing : public Device {
protected:
    // Sets the state a complete read would leave, with both hoses on and every value filled. Each
    // test then changes only what it is about.
    Writing() {
        Dev.ID = 12345;
        Dev.Rk[0].Addr = 5;
        Dev.Rk[0].Mode = 1;
        Dev.Rk[0].Pars[0].Text = "1";
        Dev.Rk[0].Pars[1].Text = "6";
        Dev.Rk[1].Addr = 6;
        Dev.Rk[1].Mode = 1;
        Dev.Rk[1].Pars[0].Text = "2";
        Dev.Rk[1].Pars[1].Text = "6";
    }
};

TEST_F(Writing, WritesBothAddressesFirstThenModeAndValuesPerHose) {
    // Eight acceptances for eight steps: two addresses, then a mode and two values for each hose.
    Answer({kAck, kAck, kAck, kAck, kAck, kAck, kAck, kAck});
    EXPECT_EQ(Dev.WriteAll(), 0);
    // The order matters, since the mode and value frames are sent to addresses 5 and 6, which the
    // first two frames have just set. The value frames carry the code as a byte: @ is 64 and F is
    // 70.
    EXPECT_EQ(Script.SentHex(), FramesHex({{"]12345005", 0},
                                           {"]12346006", 0},
                                           {"O21", 5},
                                           {"O@1", 5},
                                           {"OF6", 5},
                                           {"O21", 6},
                                           {"O@2", 6},
                                           {"OF6", 6}}));
}

TEST_F(Writing, SendsNoValueOfASwitchedOffHose) {
    Dev.Rk[1].Mode = 0;
    Answer({kAck, kAck, kAck, kAck, kAck, kAck});
    EXPECT_EQ(Dev.WriteAll(), 0);
    // The hose still gets its address and its mode 0, "O20". Only its two values are left out, so
    // six frames go out instead of eight.
    EXPECT_EQ(
        Script.SentHex(),
        FramesHex(
            {{"]12345005", 0}, {"]12346006", 0}, {"O21", 5}, {"O@1", 5}, {"OF6", 5}, {"O20", 6}}));
}

TEST_F(Writing, SendsNoEmptyText) {
    // An empty text means that nothing is known to write. Each value is judged by itself, so hose
    // 1 still gets its second one, while hose 2 is left with address and mode.
    Dev.Rk[0].Pars[0].Text.clear();
    Dev.Rk[1].Pars[0].Text.clear();
    Dev.Rk[1].Pars[1].Text.clear();
    Answer({kAck, kAck, kAck, kAck, kAck});
    EXPECT_EQ(Dev.WriteAll(), 0);
    EXPECT_EQ(Script.SentHex(),
              FramesHex({{"]12345005", 0}, {"]12346006", 0}, {"O21", 5}, {"OF6", 5}, {"O21", 6}}));
}

TEST_F(Writing, StopsAtTheFirstRefusal) {
    // The first number is the step that gets the special reply: 0 and 1 are the addresses, 2 the
    // mode of hose 1, 4 its second value and 7 the last value of hose 2.
    const std::pair<size_t, TBytes> Cases[] = {
        {0, kNak}, {1, kSilence}, {2, kCan}, {4, kNak}, {7, Reply("x")}};
    const int32_t Codes[] = {kvr::Nak, kvr::NoAnswer, kvr::Can, kvr::Nak, 0};
    for (size_t c = 0; c < std::size(Cases); ++c) {
        TScriptedExchange S;
        TDev D(S.Proc());
        // The prepared ID and hoses are copied to a fresh device, so each case writes the same
        // eight steps from a clean count.
        D.ID = Dev.ID;
        D.Rk = Dev.Rk;
        for (size_t i = 0; i < 8; ++i)
            S.Replies.push_back(i == Cases[c].first ? Cases[c].second : kAck);
        EXPECT_EQ(D.WriteAll(), Codes[c]) << "request " << Cases[c].first;
        // A data frame is an acceptance as well as an ACK.
        EXPECT_EQ(S.Sent.size(), Codes[c] == 0 ? 8u : Cases[c].first + 1);
        // The steps before the failed one are those the device accepted.
        EXPECT_EQ(D.StepsWritten, Codes[c] == 0 ? 8u : Cases[c].first);
        // The list of steps comes from the values and not from the progress, so it still has all
        // eight after a write that stopped early.
        EXPECT_EQ(D.WriteSteps().size(), 8u);
    }
}

}  // namespace
