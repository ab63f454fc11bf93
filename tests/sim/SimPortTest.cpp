// The simulator's in-process port: echo, byte timing on the fake clock, and the port factory.
#include <gtest/gtest.h>

#include "channel/uCanal.h"
#include "protocol/uBase20.h"
#include "sim/uSimPort.h"

using namespace kv;  // the program's names

namespace {

TPortSettings Line(int32_t Baud = 4800) {
    TPortSettings s;
    s.BaudRate = Baud;
    s.DataBits = TDataBits::dbSeven;
    s.Parity = TParityBits::prEven;
    s.StopBits = TStopBits::sbTwoStopBits;
    return s;
}

class SimPortTest : public ::testing::Test {
protected:
    TSimulator Sim;
    TFakeClock Clock{1000};
    const TBytes Request = TBase20::BuildFrame("W1?", 0);  // 11 bytes; the reply is 15
    const TBytes Reply = Sim.Answer(Request);

    // Bytes readable at each tick from the write on, read one tick at a time.
    std::vector<size_t> ArrivalsPerTick(TSimPort& Port, int Ticks) {
        std::vector<size_t> total;
        size_t sum = 0;
        for (int t = 0; t <= Ticks; ++t) {
            TBytes got;
            sum += static_cast<size_t>(Port.ReadStr(got, 100));
            total.push_back(sum);
            Clock.Advance(1);
        }
        return total;
    }
};

TEST_F(SimPortTest, ClosedPortRefusesEveryOperation) {
    TSimPort port(Sim, Clock, true);
    EXPECT_FALSE(port.Connected());
    TBytes got;
    EXPECT_THROW(port.ClearBuffer(true, true), EComPort);
    EXPECT_THROW(port.WriteStr(Request), EComPort);
    EXPECT_THROW(port.ReadStr(got, 100), EComPort);
    port.Open("sim", Line());
    EXPECT_TRUE(port.Connected());
    EXPECT_NO_THROW(port.ClearBuffer(true, true));
    port.Close();
    EXPECT_THROW(port.ClearBuffer(true, true), EComPort);
}

TEST_F(SimPortTest, BytesArriveOneCharacterTimeApart) {
    TSimPort port(Sim, Clock, true);
    port.Open("sim", Line(4800));
    ASSERT_EQ(port.WriteStr(Request), 11);
    // At 4800 baud the request's 11 characters reach the device first, so reply byte k arrives
    // (11 + k + 1) * 2.2917 ms after the write: 27.5, 29.79, 32.08, 34.38 ...
    const auto n = ArrivalsPerTick(port, 60);
    EXPECT_EQ(n[27], 0u);
    const std::vector<size_t> start = {1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5};
    EXPECT_EQ(std::vector<size_t>(n.begin() + 28, n.begin() + 39), start);
    EXPECT_EQ(n[59], 14u);  // 26 * 2.2917 = 59.58: the last byte is not there at 59 ms
    EXPECT_EQ(n[60], 15u);
}

TEST_F(SimPortTest, EchoComesFirstAndFractionsDoNotAddUp) {
    Sim.WithState([&](TSimState& S) { S.Echo = true; });
    TSimPort port(Sim, Clock, true);
    port.Open("sim", Line(4800));
    port.WriteStr(Request);
    Clock.Advance(59);  // 26 bytes take 59.58 ms; rounding each byte up to 3 ms would give 78
    TBytes got;
    EXPECT_EQ(port.ReadStr(got, 100), 25);
    Clock.Advance(1);
    TBytes rest;
    EXPECT_EQ(port.ReadStr(rest, 100), 1);
    EXPECT_EQ(got + rest, Request + Reply);
}

TEST_F(SimPortTest, ReadTakesAtMostCountAndClearDropsTheRest) {
    Sim.WithState([&](TSimState& S) { S.Echo = true; });
    TSimPort port(Sim, Clock, true);
    port.Open("sim", Line(9600));
    port.WriteStr(Request);
    Clock.Advance(100);
    TBytes got;
    EXPECT_EQ(port.ReadStr(got, 5), 5);
    EXPECT_EQ(got, Request.substr(0, 5));
    EXPECT_EQ(port.ReadStr(got, 7), 7);
    EXPECT_EQ(got, (Request + Reply).substr(5, 7));
    port.ClearBuffer(true, false);
    EXPECT_EQ(port.ReadStr(got, 100), 0);
    EXPECT_TRUE(got.empty());
}

TEST_F(SimPortTest, UntimedRepliesAreThereAtOnce) {
    TSimPort port(Sim, Clock, false);
    port.Open("sim", Line());
    port.WriteStr(Request);
    TBytes got;
    EXPECT_EQ(port.ReadStr(got, 100), 15);
    EXPECT_EQ(got, Reply);
    // A frame that gets no reply leaves nothing to read.
    port.WriteStr(TBase20::BuildFrame("6", 9));
    EXPECT_EQ(port.ReadStr(got, 100), 0);
}

TEST_F(SimPortTest, SecondWriteFollowsTheFirstOnTheLine) {
    TSimPort port(Sim, Clock, true);
    port.Open("sim", Line(4800));
    port.WriteStr(Request);
    Clock.Advance(10);
    port.WriteStr(Request);
    // 30 bytes back to back after the first request: the last one at 41 * 2.2917 = 93.96 ms.
    Clock.Advance(83);
    TBytes got;
    EXPECT_EQ(port.ReadStr(got, 100), 29);
    Clock.Advance(1);
    EXPECT_EQ(port.ReadStr(got, 100), 1);
}

// A wait ends on the whole millisecond at which the next byte has arrived, or after its time.
TEST_F(SimPortTest, WaitEndsWhenTheNextByteHasArrived) {
    TSimPort port(Sim, Clock, true);
    port.Open("sim", Line(4800));
    EXPECT_FALSE(port.WaitReadable(5, Clock));  // nothing on the line: the whole 5 ms
    EXPECT_EQ(Clock.Now, 1005u);
    port.WriteStr(Request);
    // Bytes 1 to 3 arrive at 27.5, 29.79 and 32.08 ms after the write (the request first).
    std::vector<uint32_t> wakes;
    TBytes got;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(port.WaitReadable(30, Clock));
        wakes.push_back(Clock.Now - 1005u);
        EXPECT_TRUE(port.WaitReadable(30, Clock));  // already there: no sleep
        EXPECT_EQ(Clock.Now - 1005u, wakes.back());
        EXPECT_EQ(port.ReadStr(got, 100), 1);
    }
    EXPECT_EQ(wakes, (std::vector<uint32_t>{28, 30, 33}));
    EXPECT_FALSE(port.WaitReadable(1, Clock));  // byte 4 at 34.38 ms
    EXPECT_EQ(Clock.Now - 1005u, 34u);
    TSimPort untimed(Sim, Clock, false);
    untimed.Open("sim", Line());
    untimed.WriteStr(Request);
    EXPECT_TRUE(untimed.WaitReadable(5, Clock));
    EXPECT_EQ(Clock.Now - 1005u, 34u);
    port.Close();
    EXPECT_THROW(port.WaitReadable(5, Clock), EComPort);
}

TEST(SimPortName, SimulatorNamesInAnyCase) {
    EXPECT_TRUE(IsSimPortName("Симулятор"));
    EXPECT_TRUE(IsSimPortName("СИМУЛЯТОР"));
    EXPECT_TRUE(IsSimPortName("симулятор"));
    EXPECT_TRUE(IsSimPortName("sim"));
    EXPECT_FALSE(IsSimPortName("COM1"));
    EXPECT_FALSE(IsSimPortName("/dev/ttyUSB0"));
    EXPECT_FALSE(IsSimPortName(""));
}

TEST(SimPortFactory, SimulatorNamesGetTheSimulatorOthersTheSystem) {
    TSimulator sim;
    TFakeClock clock;
    std::vector<std::string> asked;
    TPortFactory system = [&](const std::string& Port) -> std::unique_ptr<TSerialPort> {
        asked.push_back(Port);
        return nullptr;
    };
    TPortFactory f = WithSimulator(system, sim, clock, true);
    EXPECT_NE(dynamic_cast<TSimPort*>(f("Симулятор").get()), nullptr);
    EXPECT_NE(dynamic_cast<TSimPort*>(f("sim").get()), nullptr);
    EXPECT_EQ(f("COM3"), nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{"COM3"});
    TPortFactory alone = WithSimulator(nullptr, sim, clock, true);
    EXPECT_THROW(alone("/dev/ttyS0"), EComPort);
}

// Canal's port opened on the simulator, timed on Clock, the device's echo and its suppression
// both set to Echo.
void OpenOnSimulator(TCanal& Canal, TSimulator& Sim, TFakeClock& Clock, bool Echo) {
    Sim.WithState([&](TSimState& S) { S.Echo = Echo; });
    Canal.SetEcho(Echo);
    Canal.ComPort().SetFactory(WithSimulator(nullptr, Sim, Clock, true));
    Canal.ComPort().Port = kSimPortName;
    Canal.ComPort().Open();
}

// One exchange of Request, whose answer must be the simulator's reply; the milliseconds it took.
uint32_t ExchangeTime(TCanal& Canal, TSimulator& Sim, TFakeClock& Clock, const TBytes& Request) {
    TBytes answer;
    const uint32_t start = Clock.Now;
    EXPECT_EQ(Canal.Exchange(Request, answer), 0);
    EXPECT_EQ(answer, Sim.Answer(Request));
    return Clock.Now - start;
}

// The channel reads the simulator through the port component, with the device's echo removed.
TEST(SimPortCanal, ExchangeWithEchoOnTheFakeClock) {
    TSimulator sim;
    TFakeClock clock;
    TCanal canal(clock);
    OpenOnSimulator(canal, sim, clock, true);
    const TBytes request = TBase20::BuildFrame("W1?", 0);
    // Echo and reply took 26 character times (59.58 ms); each wait ends when a byte has come.
    EXPECT_EQ(ExchangeTime(canal, sim, clock, request), 60u);

    sim.WithState([&](TSimState& S) {
        S.Fault = TSimFault::sfGarbled;
    });  // garbled replies are tried three times
    TBytes answer;
    ASSERT_EQ(canal.Exchange(request, answer), 0);
    EXPECT_EQ(sim.Snapshot().Requests, 5);
    canal.ComPort().Close();
}

// Without the echo an exchange lasts as long as with it: the request's character times on the
// way in, then the reply's.
TEST(SimPortCanal, TheRequestTakesItsCharacterTimesWithoutEchoToo) {
    TSimulator sim;
    TFakeClock clock;
    TCanal canal(clock);
    OpenOnSimulator(canal, sim, clock, false);
    // 11 + 15 characters: 59.58 ms
    EXPECT_EQ(ExchangeTime(canal, sim, clock, TBase20::BuildFrame("W1?", 0)), 60u);
}

}  // namespace
