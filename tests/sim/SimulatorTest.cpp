// The simulator answers the protocol engine's requests as a device would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "protocol/u2_0.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimulator.h"
#include "support/TestFolder.h"

using namespace kv;  // the program's names

namespace {

// The three short replies are a bare control byte, without head, pairs or check code. In the tests
// below CAN answers a known register given unusable data, and NAK a command or register the hose
// does not accept.
const TBytes kCanReply(1, static_cast<char>(kvp::Can));

const TBytes kNakReply(1, static_cast<char>(kvp::Nak));

const TBytes kAckReply(1, static_cast<char>(kvp::Ack));

// Taking integers lets a test spell out bytes above 0x7F without a narrowing error in the braces,
// and a zero byte would not end the string.
TBytes Hex(std::initializer_list<int> Bytes) {
    TBytes s;
    for (const int b : Bytes) s += static_cast<char>(b);
    return s;
}

// Builds the expected frame here rather than asking the simulator for it. The check code is
// computed last, over all the bytes before it. Five data characters give 2 + 10 + 2 + 1 = 15
// bytes.
TBytes Reply(const TBytes& Data) {
    TBytes f = "\x7F\x02" + TBase20::PairEncode(Data) + "\x03\x03";
    f += static_cast<char>(CheckCode(f));
    return f;
}

// Joins the protocol engine straight to the simulator, with no port or clock between them. The
// callback returns 0 even when the simulator stays silent, so silence reaches the engine as an
// empty answer, which it reports as NoAnswer. LastRequest and LastAnswer hold the latest exchange
// for checks on the raw bytes. With ID 12345 the first hose answers to 12345 and the second to
// 12346.
class SimTest : public ::testing::Test {
protected:
    TSimulator Sim{12345};
    TBytes LastRequest, LastAnswer;
    T20 Engine{[this](const TBytes& Request, TBytes& Answer) {
        LastRequest = Request;
        Answer = LastAnswer = Sim.Answer(Request);
        return 0;
    }};
};

TEST_F(SimTest, ReadIdNumberRepliesWithTheIdAsDecimalText) {
    uint32_t id = 0;
    ASSERT_EQ(Engine.ReadIdNumber(id), 0);
    EXPECT_EQ(id, 12345u);
    // Each digit is followed by its complement to 0x7F: '1' is 0x31, and 0x31 + 0x4E = 0x7F; '2'
    // is 0x32, and 0x32 + 0x4D = 0x7F.
    EXPECT_EQ(LastAnswer, Hex({0x7F, 0x02, 0x31, 0x4E, 0x32, 0x4D, 0x33, 0x4C, 0x34, 0x4B, 0x35,
                               0x4A, 0x03, 0x03, 0x72}));
    EXPECT_EQ(Sim.Snapshot().Requests, 1);
}

TEST_F(SimTest, ReadAddressAnswersPerHoseIdAndIgnoresOtherIds) {
    Sim.WithState([&](TSimState& S) {
        S.Hoses[1].Addr = 17;
        S.Hoses[1].Mode = 0;
    });
    // The odd starting mode of 9 shows whether the engine really filled it in, since 0 is the
    // value expected later.
    uint8_t addr = 0, mode = 9;
    ASSERT_EQ(Engine.ReadAddress(12345, addr, mode), 0);
    // The data are a three-digit decimal address and then the mode: "001" and "1" for the first
    // hose. The second, at address 17 with mode 0, would give "0170".
    EXPECT_EQ(LastAnswer, Reply("0011"));
    ASSERT_EQ(Engine.ReadAddress(12346, addr, mode), 0);
    EXPECT_EQ(addr, 17);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(Engine.ReadAddress(12347, addr, mode), kvr::NoAnswer);
    EXPECT_EQ(Engine.ReadAddress(12344, addr, mode), kvr::NoAnswer);
    // Four IDs were asked for but two were answered; a request that no hose recognises is not
    // counted.
    EXPECT_EQ(Sim.Snapshot().Requests, 2);
}

TEST_F(SimTest, IdsFromOneHundredThousandUseTheSplitField) {
    // With this ID the two hoses lie on either side of the limit, 99999 and 100000, so one device
    // has to understand both field forms.
    Sim.WithState(
        [&](TSimState& S) { S.ID = 99999; });  // hose 2 answers under 100000, in the ten-digit form
    uint8_t addr = 0, mode = 0;
    ASSERT_EQ(Engine.ReadAddress(99999, addr, mode), 0);
    EXPECT_EQ(addr, 1);
    ASSERT_EQ(Engine.ReadAddress(100000, addr, mode), 0);
    EXPECT_EQ(addr, 2);
    Sim.WithState([&](TSimState& S) { S.ID = 1234567; });
    // The ID asked for is the device's own plus one, so the new address must land in the second
    // hose.
    ASSERT_EQ(Engine.WriteAddress(1234568, 40), 0);
    EXPECT_EQ(Sim.Snapshot().Hoses[1].Addr, 40);
    // The same number in the wrong field form is not this device's ID.
    EXPECT_TRUE(Sim.Answer(TBase20::BuildFrame("]12345000", 0)).empty());
    Sim.WithState([&](TSimState& S) { S.ID = 12345; });
    // Thirteen digits follow the bracket here, while an ID below 100000 is sent with eight: five
    // for the ID and three for the address.
    EXPECT_TRUE(Sim.Answer(TBase20::BuildFrame("]0000000012345", 0)).empty());
}

// The hose is found by its ID, not by its address, and the new address holds from the next request
// on. In the last request the ID matches but the address field reads 300, so the hose answers with
// a refusal instead of silence and stays at 200.
TEST_F(SimTest, WriteAddressMovesTheHose) {
    ASSERT_EQ(Engine.WriteAddress(12345, 200), 0);
    EXPECT_EQ(LastAnswer, kAckReply);
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Addr, 200);
    TBytes t1, t2;
    EXPECT_EQ(Engine.ReadTotals(1, t1, t2), kvr::NoAnswer);  // the old address is silent
    EXPECT_EQ(Engine.ReadTotals(200, t1, t2), 0);
    // 256 and more is not an address: the data are refused.
    EXPECT_EQ(Sim.Answer(TBase20::BuildFrame("]12345300", 0)), kCanReply);
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Addr, 200);
}

TEST_F(SimTest, ReadTotalsRepliesWithBothCounters) {
    Sim.WithState([&](TSimState& S) {
        S.Hoses[1].Total1 = "00012345";
        S.Hoses[1].Total2 = "00000678";
    });
    TBytes t1, t2;
    ASSERT_EQ(Engine.ReadTotals(2, t1, t2), 0);
    // The counters are sent one after the other with no separator, so they can be told apart only
    // if both have the same number of digits.
    EXPECT_EQ(LastAnswer, Reply("0001234500000678"));
    // The engine drops the leading zeros and sets the point two digits from the end: 00012345
    // becomes 123.45 and 00000678 becomes 6.78.
    EXPECT_EQ(t1, "123.45");
    EXPECT_EQ(t2, "6.78");
}

TEST_F(SimTest, ReadValueRepliesWithTheCodeByteAndValue) {
    TBytes v;
    ASSERT_EQ(Engine.ReadValue(1, kvp::RegDisplays, v), 0);
    // The reply repeats the register's code byte before the value: '@' is code 64.
    EXPECT_EQ(LastAnswer, Reply("@1"));
    EXPECT_EQ(v, "1");
    ASSERT_EQ(Engine.ReadValue(2, kvp::RegVersion, v), 0);
    EXPECT_EQ(v, "102");
    ASSERT_EQ(Engine.ReadValue(1, kvp::RegMode, v), 0);
    EXPECT_EQ(v, "1");
    Sim.WithState([&](TSimState& S) { S.Hoses[0].Regs[100] = "1234567890123"; });
    ASSERT_EQ(Engine.ReadValue(1, 100, v), 0);
    // Code 100 is sent as a caret and the character 46 lower: 100 - 46 = 54, which is '6'. The
    // reply names the register in the same two-byte form.
    EXPECT_EQ(LastRequest, TBase20::BuildFrame("N^6", 1));
    EXPECT_EQ(LastAnswer, Reply("^61234567890123"));
    EXPECT_EQ(v, "1234567890123");
}

TEST_F(SimTest, ReadValuesAnswersTheWorkedExampleExactly) {
    Sim.WithState([&](TSimState& S) { S.Hoses[0].Addr = 5; });
    TParList pars(2);
    InitPar(pars[0], kvp::RegDisplays, "", "a");
    InitPar(pars[1], kvp::RegPriceFormat, "", "b");
    ASSERT_EQ(Engine.ReadValues(5, pars), 0);
    // After the head, 0x25 0x5A carries address 5. The pairs starting with 0x4E, 0x40 and 0x46 are
    // then 'N', '@' and 'F': one read command and two register codes.
    EXPECT_EQ(LastRequest,
              Hex({0x7F, 0x02, 0x25, 0x5A, 0x4E, 0x31, 0x40, 0x3F, 0x46, 0x39, 0x03, 0x03, 0x6E}));
    // Codes and values follow each other without separators, so the reader has to know each
    // register's width to find where the next code starts.
    EXPECT_EQ(LastAnswer, Reply("@1F6"));
    EXPECT_EQ(pars[0].Text, "1");
    EXPECT_EQ(pars[1].Text, "6");
}

TEST_F(SimTest, ReadValuesOfEveryRegisterInBatchesAndCaretMode) {
    // Distinct values so that a value given to the wrong register shows.
    Sim.WithState([](TSimState& S) {
        // Each digit is the register code plus its position, modulo 10, so register 124 holds
        // 456789012345678. The mode register is left out because its value is tied to the hose's
        // Mode, which this loop does not touch.
        for (auto& [code, value] : S.Hoses[1].Regs) {
            if (code == kvp::RegMode) continue;
            for (size_t i = 0; i < value.size(); ++i)
                value[i] = static_cast<char>('0' + (code + i) % 10);
        }
    });
    // The second pass puts register 100 first, so the batch opens with a code in the caret form;
    // the loop then skips 100 so that it is not asked for twice.
    for (const bool caret : {false, true}) {
        TParList pars;
        if (caret) pars.emplace_back(), InitPar(pars.back(), 100, "", "");
        for (int c = 0; c < 256; ++c) {
            if (RegisterWidth(static_cast<uint8_t>(c)) > 0 && !(caret && c == 100)) {
                pars.emplace_back();
                InitPar(pars.back(), static_cast<uint16_t>(c), "", "");
            }
        }
        ASSERT_EQ(Engine.ReadValues(2, pars), 0) << caret;
        // Address 2 belongs to the hose at index 1, which is the index RegValue takes.
        for (const auto& p : pars)
            EXPECT_EQ(p.Text, Sim.RegValue(1, static_cast<uint8_t>(ParCode(p)))) << ParCode(p);
    }
}

TEST_F(SimTest, WritesAreKeptAndReadBack) {
    ASSERT_EQ(Engine.WriteValue(1, kvp::RegPriceFormat, "3"), 0);
    EXPECT_EQ(LastAnswer, kAckReply);
    ASSERT_EQ(Engine.WriteValue(2, 124, "123456789012345"), 0);
    // Register 124 goes out as a caret and 'N', since 124 - 46 = 78.
    EXPECT_EQ(LastRequest, TBase20::BuildFrame("O^N123456789012345", 2));
    TBytes v;
    ASSERT_EQ(Engine.ReadValue(1, kvp::RegPriceFormat, v), 0);
    EXPECT_EQ(v, "3");
    ASSERT_EQ(Engine.ReadValue(2, 124, v), 0);
    EXPECT_EQ(v, "123456789012345");
    ASSERT_EQ(Engine.ReadValue(2, kvp::RegPriceFormat, v), 0);
    EXPECT_EQ(v, "6");  // the other hose keeps its own
}

// A hose that is switched off still reports its address and accepts a write to the mode register,
// which is how it can be switched on again; its other register here is refused with NAK and keeps
// its value. The register and the Mode field must move together.
TEST_F(SimTest, ModeRegisterSwitchesTheHose) {
    ASSERT_EQ(Engine.WriteValue(1, kvp::RegMode, "0"), 0);
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Mode, 0);
    uint8_t addr = 0, mode = 9;
    ASSERT_EQ(Engine.ReadAddress(12345, addr, mode), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(Engine.WriteValue(1, kvp::RegPriceFormat, "2"), kvr::Nak);  // switched off
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Regs[kvp::RegPriceFormat], "6");
    ASSERT_EQ(Engine.WriteValue(1, kvp::RegMode, "1"), 0);
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Mode, 1);
    EXPECT_EQ(Engine.WriteValue(1, kvp::RegPriceFormat, "2"), 0);
}

TEST_F(SimTest, RefusalsAsADeviceGivesThem) {
    struct Case {
        const char* Payload;
        uint8_t Addr;
        TBytes Expected;
    };
    // Three outcomes are told apart: NAK for a command or register that is not accepted, CAN for a
    // known register with unusable data, and silence where nobody is addressed. The literal with
    // 0xC8 is split in two because a hex escape takes in every hex digit after it, and the '1'
    // would otherwise become part of it.
    const Case cases[] = {
        {"OA", 1, kNakReply},  // 65 has no width
        {"O\xC8"
         "1",
         1, kNakReply},           // 200 is no register
        {"OC103", 1, kNakReply},  // the software version is read-only
        {"OF12", 1, kCanReply},   // too long for a 1-digit register
        {"OF", 1, kCanReply},     // empty value
        {"OFA", 1, kCanReply},    // not a digit
        {"O^N12", 1, kCanReply},  // 124 needs 15 digits
        {"O", 1, kNakReply},
        {"O^", 1, kNakReply},
        {"NA", 1, kNakReply},   // read of a register without a width
        {"N@A", 1, kNakReply},  // one unknown register spoils the batch
        {"N", 1, kNakReply},
        {"N^", 1, kNakReply},
        {"N^\xFF", 1, kNakReply},  // 255 + 46 is no code
        {"X", 2, kNakReply},       // unknown command to a hose
        {"W1?", 1, kNakReply},     // line-wide request sent to an address
        {"6", 0, ""},              // addressed request sent to the line: nobody answers
        {"N@", 0, ""},
        {"W1", 0, ""},
        {"]1234500", 0, ""},
        {"]12345A00", 0, ""},
        {"N@", 3, ""},  // no hose has address 3
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sim.Answer(TBase20::BuildFrame(c.Payload, c.Addr)), c.Expected)
            << c.Payload << " @" << int(c.Addr);
    }
    // None of the refused writes may have left a trace, neither in the price format nor in the
    // version.
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Regs[kvp::RegPriceFormat], "6");
    EXPECT_EQ(Sim.Snapshot().SoftVersion, "102");
}

TEST_F(SimTest, FaultsChangeTheReply) {
    const TBytes read = TBase20::BuildFrame("6", 1);
    const TBytes write = TBase20::BuildFrame("OF1", 1);
    const TBytes good = Sim.Answer(read);
    int32_t code = 0;

    Sim.WithState([&](TSimState& S) { S.Fault = TSimFault::sfSilence; });
    EXPECT_TRUE(Sim.Answer(read).empty());
    EXPECT_TRUE(Sim.Answer(write).empty());
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Regs[kvp::RegPriceFormat], "6");  // the request was lost

    Sim.WithState([&](TSimState& S) { S.Fault = TSimFault::sfGarbled; });
    TBytes r = Sim.Answer(read);
    ASSERT_EQ(r.size(), good.size());
    EXPECT_EQ(r.substr(0, r.size() - 1), good.substr(0, good.size() - 1));
    EXPECT_FALSE(TBase20::CheckReply(r, code));
    EXPECT_FALSE(FrameComplete(Sim.Answer(write), code));
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Regs[kvp::RegPriceFormat],
              "1");  // carried out; only the reply was damaged

    Sim.WithState([&](TSimState& S) { S.Fault = TSimFault::sfTruncated; });
    r = Sim.Answer(read);
    EXPECT_EQ(r, good.substr(0, good.size() - 3));
    EXPECT_FALSE(FrameComplete(r, code));
    EXPECT_FALSE(FrameComplete(Sim.Answer(write), code));

    Sim.WithState([&](TSimState& S) { S.Fault = TSimFault::sfNak; });
    EXPECT_EQ(Sim.Answer(read), kNakReply);
    EXPECT_EQ(Sim.Answer(TBase20::BuildFrame("OF4", 1)), kNakReply);
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Regs[kvp::RegPriceFormat], "1");  // refused: nothing changed
    // A frame that gets no reply at all is not changed by a fault.
    EXPECT_TRUE(Sim.Answer(TBase20::BuildFrame("6", 9)).empty());
}

TEST_F(SimTest, FaultCountLimitsTheFaultyReplies) {
    Sim.WithState([&](TSimState& S) {
        S.Fault = TSimFault::sfNak;
        S.FaultCount = 2;
    });
    const TBytes read = TBase20::BuildFrame("W1?", 0);
    EXPECT_EQ(Sim.Answer(read), kNakReply);
    EXPECT_EQ(Sim.Answer(read), kNakReply);
    EXPECT_EQ(Sim.Answer(read), Reply("12345"));
    EXPECT_EQ(Sim.Snapshot().Fault, TSimFault::sfNone);
    EXPECT_EQ(Sim.Snapshot().FaultCount, -1);
    EXPECT_EQ(Sim.Snapshot().Requests, 3);
}

// One reply in FaultEvery is hit, counted by Requests; FaultCount still counts the hits alone.
TEST_F(SimTest, FaultEveryHitsOneReplyInSoMany) {
    Sim.WithState([&](TSimState& S) {
        S.Fault = TSimFault::sfNak;
        S.FaultCount = 2;
        S.FaultEvery = 3;
    });
    // Writes of the price format 1 to 7: the 3rd and the 6th are refused and change nothing.
    const std::vector<TBytes> expected = {kAckReply, kAckReply, kNakReply, kAckReply,
                                          kAckReply, kNakReply, kAckReply};
    std::vector<TBytes> got;
    std::string kept;
    for (char digit = '1'; digit <= '7'; ++digit) {
        got.push_back(Sim.Answer(TBase20::BuildFrame(TBytes("OF") + digit, 1)));
        kept += Sim.Snapshot().Hoses[0].Regs[kvp::RegPriceFormat];
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(kept, "1224557");
    EXPECT_EQ(Sim.Snapshot().Fault, TSimFault::sfNone);  // both hits spent
    EXPECT_EQ(Sim.Snapshot().Requests, 7);

    // Garbled at every second reply for good: the 8th, 10th ... reply is damaged.
    Sim.WithState([&](TSimState& S) {
        S.Fault = TSimFault::sfGarbled;
        S.FaultEvery = 2;
    });
    const TBytes read = TBase20::BuildFrame("W1?", 0);
    std::vector<bool> damaged;
    damaged.reserve(4);
    for (int i = 0; i < 4; ++i) damaged.push_back(Sim.Answer(read) != Reply("12345"));
    EXPECT_EQ(damaged, (std::vector<bool>{true, false, true, false}));
}

// With FaultRandom the fault hits replies by chance, about one in FaultEvery, the same replies for
// the same seed; a request meant for nobody draws nothing.
TEST(SimFaultRandom, HitsBySeed) {
    const TBytes read = TBase20::BuildFrame("W1?", 0);
    const TBytes nobody = TBase20::BuildFrame("W1?", 99);  // no hose has the address 99
    const auto Pattern = [&](uint64_t Seed, bool WithStrays) {
        TSimulator Sim{12345};
        Sim.WithState([&](TSimState& S) {
            S.Fault = TSimFault::sfGarbled;
            S.FaultEvery = 5;
            S.FaultRandom = Seed;
        });
        std::vector<bool> hit;
        for (int i = 0; i < 2000; ++i) {
            if (WithStrays) {
                EXPECT_EQ(Sim.Answer(nobody), TBytes());
            }
            hit.push_back(Sim.Answer(read) != Reply("12345"));
        }
        return hit;
    };
    const std::vector<bool> a = Pattern(7, false);
    EXPECT_EQ(Pattern(7, true), a);
    EXPECT_NE(Pattern(8, false), a);
    const auto hits = std::count(a.begin(), a.end(), true);
    EXPECT_GT(hits, 320);  // 400 expected; the bounds are more than 4 standard deviations out
    EXPECT_LT(hits, 480);
    // Not every fifth reply: some hits fall elsewhere.
    bool offFifth = false;
    for (size_t i = 0; i < a.size(); ++i) offFifth |= a[i] && (i + 1) % 5 != 0;
    EXPECT_TRUE(offFifth);
}

TEST(SimFaultNames, RoundTrip) {
    for (const TSimFault f : {TSimFault::sfNone, TSimFault::sfSilence, TSimFault::sfGarbled,
                              TSimFault::sfTruncated, TSimFault::sfNak}) {
        TSimFault back = TSimFault::sfNone;
        ASSERT_TRUE(ParseSimFault(SimFaultName(f), back));
        EXPECT_EQ(back, f);
    }
    TSimFault f = TSimFault::sfNak;
    EXPECT_TRUE(ParseSimFault("Garbled", f));
    EXPECT_EQ(f, TSimFault::sfGarbled);
    EXPECT_FALSE(ParseSimFault("loud", f));
    EXPECT_EQ(f, TSimFault::sfGarbled);
}

TEST_F(SimTest, MalformedFramesGetNoReply) {
    const TBytes good = TBase20::BuildFrame("W1?", 0);
    TBytes wrongComplement = good;
    // Byte 3 is the complement of 'W': 0x57 needs 0x28, so 0x29 breaks the pair.
    wrongComplement[3] = 0x29;
    TBytes wrongCheck = good;
    wrongCheck.back() = 0x5B;
    // The list goes from frames too short to hold anything to ones that are well formed but name
    // an impossible address. A good frame with one byte more is refused too, because Answer
    // expects exactly one frame and does not search for one inside its input.
    const TBytes odd[] = {
        "",
        "\x7F",
        "\x7F\x02",
        "\x7F\x02\x03\x03",
        Hex({0x7F, 0x02, 0x03, 0x03, 0x43}),  // no payload
        wrongComplement,
        wrongCheck,
        good.substr(0, good.size() - 1),
        good + TBytes(1, '\0'),
        kAckReply,
        TBytes(300, '\x7F'),
        TBytes(300, '\x03'),
        Hex({0x7F, 0x05, 0x21, 0x5E, 0x36, 0x49, 0x03, 0x03, 0x54}),  // group byte of no address
        Hex({0x7F, 0x07, 0x30, 0x4F, 0x36, 0x49, 0x03, 0x03, 0x45}),  // address byte out of range
    };
    for (const auto& f : odd) EXPECT_TRUE(Sim.Answer(f).empty()) << HexText(f);
    // Every single corrupted byte of a request keeps the device silent.
    for (size_t i = 0; i < good.size(); ++i) {
        // The mask starts at 1 because XOR with 0 would leave the request intact. For 11 bytes
        // that makes 11 * 255 = 2805 damaged requests.
        for (int x = 1; x < 256; ++x) {
            TBytes f = good;
            f[i] = static_cast<char>(f[i] ^ x);
            ASSERT_TRUE(Sim.Answer(f).empty()) << i << " " << x;
        }
    }
    // The fixed seed makes a failing run repeatable. Lengths run from 0 to 39, and the first byte
    // is set to the frame's opening byte so that the input is not turned away for that byte alone.
    std::mt19937 rnd(540);
    for (int n = 0; n < 2000; ++n) {
        TBytes f(rnd() % 40, '\0');
        for (auto& c : f) c = static_cast<char>(rnd());
        if (!f.empty()) f[0] = 0x7F;
        (void)Sim.Answer(f);  // must not crash or trip the sanitizers
    }
    // A good request after all this shows that the rejected input left nothing behind that would
    // disturb the next answer.
    EXPECT_EQ(Sim.Answer(good), Reply("12345"));
}

class SimStateTest : public SimTest {
protected:
    std::filesystem::path Dir = TestFolder("kvsim");
    std::string Path;
    void SetUp() override {
        std::filesystem::create_directories(Dir);
        Path = (Dir / "state.txt").string();
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    void Write(const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }
};

TEST_F(SimStateTest, SaveAndLoadRoundTrip) {
    Sim.WithState([&](TSimState& S) {
        // Larger than a signed 32-bit integer can hold (2147483647), so the ID has to stay
        // unsigned through the text and back.
        S.ID = 4000000000u;
        S.SoftVersion = "205";
        S.Hoses[0].Addr = 31;
        S.Hoses[1].Mode = 0;
        // WithState sets the fields directly, so the mode register is set by hand to agree with
        // Mode.
        S.Hoses[1].Regs[kvp::RegMode] = "0";
        S.Hoses[1].Total1 = "0000012345";
        S.Hoses[1].Total2 = "0000000001";
        S.Hoses[0].Regs[kvp::RegPriceFormat] = "4";
        S.Hoses[1].Regs[124] = "999999999999999";
    });
    std::string error;
    ASSERT_TRUE(Sim.SaveState(Path, error)) << error;
    // A successful save leaves no temporary file beside the state.
    EXPECT_FALSE(std::filesystem::exists(Path + ".tmp"));

    // A fresh simulator starts from the defaults, so the changed values can have come only from
    // the file.
    TSimulator back;
    ASSERT_TRUE(back.LoadState(Path, error)) << error;
    EXPECT_EQ(back.Snapshot().ID, Sim.Snapshot().ID);
    EXPECT_EQ(back.Snapshot().SoftVersion, "205");
    for (size_t h = 0; h < 2; ++h) {
        EXPECT_EQ(back.Snapshot().Hoses[h].Addr, Sim.Snapshot().Hoses[h].Addr);
        EXPECT_EQ(back.Snapshot().Hoses[h].Mode, Sim.Snapshot().Hoses[h].Mode);
        EXPECT_EQ(back.Snapshot().Hoses[h].Total1, Sim.Snapshot().Hoses[h].Total1);
        EXPECT_EQ(back.Snapshot().Hoses[h].Total2, Sim.Snapshot().Hoses[h].Total2);
        EXPECT_EQ(back.Snapshot().Hoses[h].Regs, Sim.Snapshot().Hoses[h].Regs) << h;
    }
    // Saving again replaces the file.
    Sim.WithState([&](TSimState& S) { S.Hoses[0].Addr = 7; });
    ASSERT_TRUE(Sim.SaveState(Path, error)) << error;
    ASSERT_TRUE(back.LoadState(Path, error)) << error;
    EXPECT_EQ(back.Snapshot().Hoses[0].Addr, 7);
}

TEST_F(SimStateTest, UnknownAndMissingKeysAreTolerated) {
    // Comments, blank lines, Windows line ends and spaces round the equals sign are accepted, and
    // keys that are not known are passed over. Register 50 is the mode register, so loading it
    // must switch the hose's Mode as well.
    Write(
        "# a note\r\n\nid = 777\r\nfuture.key=whatever\nhose2.addr=9\nhose2.colour=red\n"
        "hose1.reg50=0\n");
    std::string error;
    ASSERT_TRUE(Sim.LoadState(Path, error)) << error;
    EXPECT_EQ(Sim.Snapshot().ID, 777u);
    EXPECT_EQ(Sim.Snapshot().Hoses[1].Addr, 9);
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Mode, 0);
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Regs[kvp::RegMode], "0");
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Regs[kvp::RegPriceFormat],
              "6");  // missing keys keep their values
    EXPECT_EQ(Sim.Snapshot().SoftVersion, "102");
}

TEST_F(SimStateTest, BadValuesAreRefusedAndChangeNothing) {
    const char* bad[] = {
        "id=12x",          "id=4294967296",     "id=",
        "version=1.2",     "hose1.addr=0",      "hose2.addr=256",
        "hose1.mode=10",   "hose1.total1=12a4", "hose1.total1=123",  // total2 is 8 digits
        "hose1.reg65=1",   "hose1.reg64=12",    "hose2.reg70=x",
        "hose1.reg67=103", "hose1.reg999=1",    "no equals sign",
    };
    for (const char* line : bad) {
        Write("id=55\nhose1.addr=3\n" + std::string(line) + "\n");
        std::string error;
        EXPECT_FALSE(Sim.LoadState(Path, error)) << line;
        EXPECT_NE(error.find(Path), std::string::npos) << error;
        EXPECT_EQ(Sim.Snapshot().ID, 12345u) << line;
        EXPECT_EQ(Sim.Snapshot().Hoses[0].Addr, 1) << line;
    }
    std::string error;
    Write("id=55\nhose1.total1=123\n");
    EXPECT_FALSE(Sim.LoadState(Path, error));
    EXPECT_NE(error.find("одинаковое число цифр"), std::string::npos) << error;
    Write("id=55\nhose1.reg64=12\n");
    EXPECT_FALSE(Sim.LoadState(Path, error));
    EXPECT_NE(error.find("«" + Path + "», строка 2: у регистра 64 должно быть цифр: 1"),
              std::string::npos)
        << error;
}

TEST_F(SimStateTest, MissingFileAndUnwritablePath) {
    std::string error;
    EXPECT_FALSE(Sim.LoadState((Dir / "none.txt").string(), error));
    EXPECT_FALSE(error.empty());
    // Cleared so that the next check sees a message from SaveState and not the one left by
    // LoadState. Saving does not create the directories that its path lacks.
    error.clear();
    EXPECT_FALSE(Sim.SaveState((Dir / "no" / "such" / "dir.txt").string(), error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
