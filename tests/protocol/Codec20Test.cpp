// The request codec: frames taken apart, the engine's requests decoded to what was asked.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "ProtoTestUtil.h"
#include "protocol/u2_0.h"
#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"

using namespace kv;  // the program's names

namespace {

using K = T20RequestKind;

// Text for failure messages. The re-encoded payload stands for the remaining fields, so ID, codes
// and value need not be listed one by one.
std::string Describe(const T20Request& R) {
    return "kind " + std::to_string(static_cast<int>(R.Kind)) + " addr " + std::to_string(R.Addr) +
           " payload " + HexText(EncodePayload(R));
}

TEST(Codec, DecodesTheWorkedFrames) {
    const struct {
        const char* Frame;
        T20Request Request;
    } cases[] = {
        {"7F 02 57 28 31 4E 3F 40 03 03 5A", {.Kind = K::rkReadIdNumber}},
        {"7F 02 21 5E 36 49 03 03 54", {.Kind = K::rkReadTotals, .Addr = 1}},
        {"7F 02 25 5A 4E 31 40 3F 46 39 03 03 6E",
         {.Kind = K::rkReadValues, .Addr = 5, .Codes = {kvp::RegDisplays, kvp::RegPriceFormat}}},
        {"7F 07 21 5E 36 49 03 03 54", {.Kind = K::rkReadTotals, .Addr = 16}},
        {"7F 16 2F 50 36 49 03 03 5A", {.Kind = K::rkReadTotals, .Addr = 255}},
        {"7F 02 03 03 43", {.Kind = K::rkUnknown}},  // no payload
    };
    for (const auto& c : cases) {
        const auto r = DecodeRequest(Hex(c.Frame));
        ASSERT_TRUE(r.has_value()) << c.Frame;
        EXPECT_EQ(*r, c.Request) << c.Frame << ": " << Describe(*r);
        EXPECT_EQ(HexText(EncodeRequest(c.Request)), c.Frame);
    }
}

TEST(Codec, DecodesPayloads) {
    const struct {
        TBytes Payload;
        uint8_t Addr;
        T20Request Request;
    } cases[] = {
        {"]12345000", 0, {.Kind = K::rkReadAddress, .ID = 12345}},
        {"]99999000", 0, {.Kind = K::rkReadAddress, .ID = 99999}},
        {"]0000100000000", 0, {.Kind = K::rkReadAddress, .ID = 100000}},
        {"]0001200034567", 0, {.Kind = K::rkReadAddress, .ID = 1234567}},
        {"]4294900067295", 0, {.Kind = K::rkReadAddress, .ID = 4294967295u}},
        {"]12345005", 0, {.Kind = K::rkWriteAddress, .ID = 12345, .NewAddr = 5}},
        {"]12345300", 0, {.Kind = K::rkWriteAddress, .ID = 12345, .NewAddr = 300}},
        {"]0001225534567", 0, {.Kind = K::rkWriteAddress, .ID = 1234567, .NewAddr = 255}},
        {"NC", 9, {.Kind = K::rkReadValues, .Addr = 9, .Codes = {kvp::RegVersion}}},
        {"N^6", 9, {.Kind = K::rkReadValues, .Addr = 9, .Caret = true, .Codes = {100}}},
        {"N^\xFF", 9, {.Kind = K::rkReadValues, .Addr = 9, .Caret = true, .Codes = {45}}},
        {"N", 9, {.Kind = K::rkReadValues, .Addr = 9}},
        {"N^", 9, {.Kind = K::rkReadValues, .Addr = 9, .Caret = true}},
        {"O21", 7, {.Kind = K::rkWriteValue, .Addr = 7, .Code = kvp::RegMode, .Value = "1"}},
        {"O^6" + TBytes("0000000000042"),
         7,
         {.Kind = K::rkWriteValue,
          .Addr = 7,
          .Caret = true,
          .Code = 100,
          .Value = "0000000000042"}},
        {"OC", 7, {.Kind = K::rkWriteValue, .Addr = 7, .Code = kvp::RegVersion}},
        {"W1?", 3, {.Kind = K::rkReadIdNumber, .Addr = 3}},  // the kind, whatever the address
        {"6", 0, {.Kind = K::rkReadTotals}},
        // Payloads of no known form are kept whole.
        {"W1", 0, {.Value = "W1"}},
        {"]1234500", 0, {.Value = "]1234500"}},
        {"]12345A00", 0, {.Value = "]12345A00"}},
        {"]0000000012345", 0, {.Value = "]0000000012345"}},  // ten digits for a short ID
        {"]0000099999000", 0, {.Value = "]0000099999000"}},
        {"]9999900099999", 0, {.Value = "]9999900099999"}},  // more than 32 bits
        {"O", 2, {.Addr = 2, .Value = "O"}},
        {"O^", 2, {.Addr = 2, .Value = "O^"}},
        {"X", 2, {.Addr = 2, .Value = "X"}},
    };
    for (const auto& c : cases) {
        const TBytes frame = TBase20::BuildFrame(c.Payload, c.Addr);
        const auto r = DecodeRequest(frame);
        ASSERT_TRUE(r.has_value()) << c.Payload;
        EXPECT_EQ(*r, c.Request) << c.Payload << ": " << Describe(*r);
        EXPECT_EQ(EncodeRequest(*r), frame) << c.Payload;
    }
}

TEST(Codec, RefusesMalformedFrames) {
    const TBytes good = Hex("7F 02 57 28 31 4E 3F 40 03 03 5A");
    TBytes wrongComplement = good;
    // The complement of 57 is 28. The check code skips this position, so 5A still fits and only
    // the pair is wrong.
    wrongComplement[3] = 0x29;
    // Several frames carry a check code that fits, so that only the fault named beside them can
    // refuse them: with address byte 30, 30 ^ 36 ^ 03 is 05, and bit 6 makes it 45.
    const TBytes cases[] = {
        "",
        Hex("7F"),
        Hex("7F 02"),
        Hex("7F 02 03 03"),
        Hex("06"),
        wrongComplement,
        good.substr(0, good.size() - 1) + "\x5B",  // wrong check code
        good.substr(0, good.size() - 1),           // check code missing
        good + TBytes(1, '\0'),                    // even length
        Hex("00 02 57 28 31 4E 3F 40 03 03 5A"),   // no start byte
        Hex("7F 02 57 28 31 4E 3F 40 03 04 5A"),   // no end marker
        Hex("7F 05 21 5E 36 49 03 03 54"),         // group byte of no address
        Hex("7F 07 30 4F 36 49 03 03 45"),         // address byte out of range
        Hex("7F 07 03 03 43"),                     // an address group with no address byte
    };
    for (const auto& f : cases) EXPECT_FALSE(DecodeRequest(f).has_value()) << HexText(f);
}

// A pair is checked whatever byte it carries: the address byte's complement is covered by no
// check code, so only the pair rule refuses these.
TEST(Codec, RefusesABrokenPairTheCheckCodeDoesNotCover) {
    const TBytes good = Hex("7F 02 21 5E 36 49 03 03 54");  // ReadTotals at address 1
    ASSERT_TRUE(DecodeRequest(good).has_value());
    // Positions 3 and 5 hold the complements of the address byte and of the data byte 36;
    // BrokenPair reports the byte just before the complement.
    for (const size_t complement : {3u, 5u}) {
        // Bits 0, 6 and 7 in turn. A complement never has bit 7 set, so that flip must be caught
        // too.
        for (const uint8_t flip : {0x01, 0x40, 0x80}) {
            TBytes f = good;
            f[complement] = static_cast<char>(f[complement] ^ flip);
            EXPECT_FALSE(DecodeRequest(f).has_value()) << HexText(f);
            EXPECT_EQ(BrokenPair(f), complement - 1) << HexText(f);
        }
    }
}

// A reply data frame: the bytes an unaddressed request of the same payload would be, which the
// engine's checks accept and read back to the data.
TEST(Codec, EncodeReplyBuildsWhatTheEngineReadsBack) {
    EXPECT_EQ(HexText(EncodeReply("12345")),
              "7F 02 31 4E 32 4D 33 4C 34 4B 35 4A 03 03 72");  // ReadIdNumber's reply for 12345
    EXPECT_EQ(HexText(EncodeReply("")), "7F 02 03 03 43");
    std::mt19937 rnd(540);
    for (int n = 0; n < 500; ++n) {
        TBytes data;
        const size_t size = 1 + rnd() % 40;
        for (size_t i = 0; i < size; ++i) data += static_cast<char>(rnd());
        const TBytes frame = EncodeReply(data);
        EXPECT_EQ(ReplyFault(frame), TReplyFault::rfNone) << HexText(frame);
        TBytes back = frame;
        ASSERT_EQ(DecodeData(back), kvr::Ok) << HexText(frame);
        EXPECT_EQ(back, data) << HexText(frame);
    }
}

// While a reply arrives: what may still grow into a valid reply, and what no further byte can
// save.
TEST(Codec, ReplyMayCompleteTellsAReplyStillArrivingFromALostOne) {
    const struct {
        const char* Bytes;
        bool May;
    } cases[] = {
        {"", true},
        {"06", true},
        {"15", true},
        {"7F", true},
        {"7F 06", true},
        {"7F 41", true},  // no short reply, but the leading bytes of a frame
        {"7F 02 57", true},
        {"7F 02 57 28", true},
        {"7F 02 57 28 31 4E 3F", true},
        {"7F 02 57 28 31 4E 3F 40 03", true},
        {"7F 02 57 28 31 4E 3F 40 03 03", true},     // its check code still to come
        {"7F 02 57 28 31 4E 3F 40 03 03 5A", true},  // whole
        {"7F 02 7C 03 03 7C 03 03", true},           // an early 03 03 pair, then the end
        {"7F 02 7C 03 03 7C 03 03 7C", true},        // whole, though FrameComplete waits
        {"7F 02 03 03 43", true},                    // five bytes, no pair
        {"03 03 5A", true},                          // three bytes, valid as they stand
        {"11", false},                               // a stray byte
        {"03", false},
        {"06 06", false},                                // no short reply of two bytes
        {"06 7F 02 57 28", false},                       // a frame does not open with 06
        {"7F 02 57 29", false},                          // a broken pair
        {"7F 02 57 28 31 4E 3F 41 03 03 5A", false},     // a broken pair, right check code
        {"7F 02 57 28 31 4E 3F 40 03 03 5B", false},     // a wrong check code
        {"7F 02 57 28 31 4E 3F 40 03 03 5A 06", false},  // bytes after the check code
        {"7F 02 57 28 31 4E 3F 40 03 03 5A 7F 02", false},
        {"7F 02 57 03 03 57", false},  // an end marker at an odd place
    };
    for (const auto& c : cases) EXPECT_EQ(ReplyMayComplete(Hex(c.Bytes)), c.May) << c.Bytes;
    // Every beginning of a valid reply may complete; so may the reply itself.
    const TBytes reply = EncodeReply(TBytes("\x7C\x03\x00\x7F", 4) + "12");
    for (size_t n = 0; n <= reply.size(); ++n)
        EXPECT_TRUE(ReplyMayComplete(reply.substr(0, n))) << HexText(reply.substr(0, n));
}

// Every request the engine sends decodes to what it was asked.
TEST(Codec, EngineRequestsRoundTrip) {
    TBytes sent;
    T20 engine([&](const TBytes& Request, TBytes& Answer) {
        sent = Request;
        Answer = Hex("06");
        return kvr::Ok;
    });
    const auto decoded = [&](const std::function<int32_t()>& Call) {
        sent.clear();
        (void)Call();  // the replies do not matter here, only what was sent
        const auto r = DecodeRequest(sent);
        EXPECT_TRUE(r.has_value()) << HexText(sent);
        return r.value_or(T20Request{});
    };
    uint32_t id = 0;
    uint8_t addr = 0, mode = 0;
    TBytes t1, t2, value;
    EXPECT_EQ(decoded([&] { return engine.ReadIdNumber(id); }),
              T20Request{.Kind = K::rkReadIdNumber});
    for (const uint32_t ID : {0u, 12345u, 99999u, 100000u, 1234567u, 4294967295u}) {
        EXPECT_EQ(decoded([&] { return engine.ReadAddress(ID, addr, mode); }),
                  (T20Request{.Kind = K::rkReadAddress, .ID = ID}));
        for (const uint8_t a : {1, 15, 16, 255}) {
            EXPECT_EQ(decoded([&] { return engine.WriteAddress(ID, a); }),
                      (T20Request{.Kind = K::rkWriteAddress, .ID = ID, .NewAddr = a}));
        }
    }
    for (int a = 1; a <= 255; ++a) {
        const auto A = static_cast<uint8_t>(a);
        EXPECT_EQ(decoded([&] { return engine.ReadTotals(A, t1, t2); }),
                  (T20Request{.Kind = K::rkReadTotals, .Addr = A}));
    }
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<uint8_t>(c);
        const bool caret = c >= kvp::CaretFrom;
        EXPECT_EQ(decoded([&] { return engine.ReadValue(9, code, value); }),
                  (T20Request{.Kind = K::rkReadValues, .Addr = 9, .Caret = caret, .Codes = {code}}))
            << c;
        EXPECT_EQ(
            decoded([&] { return engine.WriteValue(9, code, "12"); }),
            (T20Request{
                .Kind = K::rkWriteValue, .Addr = 9, .Caret = caret, .Code = code, .Value = "12"}))
            << c;
    }
    for (const std::vector<uint8_t>& codes : std::vector<std::vector<uint8_t>>{
             {kvp::RegDisplays, kvp::RegPriceFormat}, {100, 64, 124}, {124, 125, 100}}) {
        TParList pars;
        for (const uint8_t c : codes) InitPar(pars.emplace_back(), c, "", "");
        EXPECT_EQ(decoded([&] { return engine.ReadValues(5, pars); }),
                  (T20Request{.Kind = K::rkReadValues,
                              .Addr = 5,
                              .Caret = codes[0] >= kvp::CaretFrom,
                              .Codes = codes}));
    }
}

// Any well-formed frame decodes to a request that encodes back to the same bytes.
TEST(Codec, DecodedFramesEncodeBackUnchanged) {
    std::mt19937 rnd(540);
    const TBytes starts[] = {"W1?", "]", "6", "N", "N^", "O", "O^", ""};
    int decoded = 0;
    for (int n = 0; n < 5000; ++n) {
        TBytes payload = starts[rnd() % std::size(starts)];
        const size_t extra = rnd() % 16;
        for (size_t i = 0; i < extra; ++i)
            payload += static_cast<char>(rnd() % 3 == 0 ? '0' + rnd() % 10 : rnd());
        // Addresses 0 to 19 cover a frame without an address and both sides of the change of group
        // byte at 16.
        const TBytes frame = TBase20::BuildFrame(payload, static_cast<uint8_t>(rnd() % 20));
        const auto r = DecodeRequest(frame);
        if (!r) continue;
        ++decoded;
        // Bytes are compared, not address and payload, because two such pairs can give the same
        // frame: payload !6 without an address and payload 6 at address 1 both start 7F 02 21 5E
        // 36 49.
        ASSERT_EQ(HexText(EncodeRequest(*r)), HexText(frame)) << Describe(*r);
    }
    // Guards the skip above: without this the test would pass even if nothing decoded.
    EXPECT_GT(decoded, 4000);
}

}  // namespace
