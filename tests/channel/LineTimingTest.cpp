// The line's character time, both ways: the time characters take and the characters a time
// carries, as the channel, the simulator and the test lines pace them.
#include <gtest/gtest.h>

#include "channel/uLineTiming.h"

namespace kv {
namespace {

TEST(LineTiming, TheDevicesLineCarriesElevenBitsACharacter) {
    const TLineTiming Line;
    EXPECT_EQ(Line.BaudRate(), 4800);
    EXPECT_DOUBLE_EQ(Line.BitsPerChar(), 11.0);
    EXPECT_EQ(Line.CharsNs(1), 2291667);  // 11 / 4800 s, rounded up
    EXPECT_EQ(Line.CharsMs(1), 3);
    EXPECT_EQ(Line.CharsMs(12), 28);  // 27.5 ms
    // The inverse, rounded down: a character counts once it has wholly passed.
    EXPECT_EQ(Line.CharsInMs(2), 0);
    EXPECT_EQ(Line.CharsInMs(3), 1);
    EXPECT_EQ(Line.CharsInMs(27), 11);
    EXPECT_EQ(Line.CharsInMs(28), 12);
    EXPECT_EQ(Line.CharsInNs(0), 0);
    for (int64_t N = 1; N < 200; ++N) {
        EXPECT_EQ(Line.CharsInNs(Line.CharsNs(N)), N) << N;
        EXPECT_EQ(Line.CharsInNs(Line.CharsNs(N) - 1), N - 1) << N;
    }
}

TEST(LineTiming, OtherFormsAndAnUnpacedLine) {
    // 5 data bits, odd parity, 1.5 stop bits: 8.5 bits.
    const TLineTiming Odd({110, TDataBits::dbFive, TParityBits::prOdd, TStopBits::sbOne5StopBits});
    EXPECT_DOUBLE_EQ(Odd.BitsPerChar(), 8.5);
    EXPECT_EQ(Odd.CharsMs(1), 78);                         // 77.27 ms
    EXPECT_EQ(TLineTiming::DeviceAt(2400).CharsMs(1), 5);  // 4.58 ms
    EXPECT_EQ(TLineTiming::DeviceAt(2400).BaudRate(), 2400);
    for (const int32_t Baud : {0, -1}) {
        const TLineTiming None = TLineTiming::DeviceAt(Baud);
        EXPECT_FALSE(None.Paced());
        EXPECT_EQ(None.CharsNs(1000), 0);
        EXPECT_EQ(None.CharsMs(1000), 0);
        EXPECT_GT(None.CharsInMs(0), 1000000);  // everything has arrived at once
    }
}

}  // namespace
}  // namespace kv
