// The simulator behind a pseudo-terminal, served on a thread, with a raw client on the other side.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "channel/uLineTiming.h"
#include "protocol/uBase20.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimPty.h"

using namespace kv;  // the program's names

namespace {

const TBytes kAckReply(1, static_cast<char>(kvp::Ack));

TBytes DataFrame(const TBytes& Data) {
    TBytes f = "\x7F\x02" + TBase20::PairEncode(Data) + "\x03\x03";
    f += static_cast<char>(CheckCode(f));
    return f;
}

// The server on its thread at Baud (0 = unpaced), and a raw client.
template <int32_t Baud>
class TServedTest : public ::testing::Test {
protected:
    TSimulator Sim;
    TSimPtyServer Server{Sim, Baud};
    std::atomic<bool> Stop{false};
    std::thread Thread;
    bool RunOk = true;
    std::string RunError;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(Server.Open(error)) << error;
        Thread = std::thread([this] { RunOk = Server.Run(Stop, RunError); });
    }
    void TearDown() override { StopServer(); }
    void StopServer() {
        Stop = true;
        if (Thread.joinable()) Thread.join();
        EXPECT_TRUE(RunOk) << RunError;
    }

    int OpenClient() {
        const int fd = ::open(Server.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        return fd;
    }

    // Writes Request and reads until Expected bytes came (or a generous guard against a hang);
    // Times, when given, gets how long after the write the first and the last byte were read.
    static TBytes Exchange(
        int Fd, const TBytes& Request, size_t Expected,
        std::pair<std::chrono::microseconds, std::chrono::microseconds>* Times = nullptr) {
        using std::chrono::steady_clock;
        const auto start = steady_clock::now();
        EXPECT_EQ(::write(Fd, Request.data(), Request.size()),
                  static_cast<ssize_t>(Request.size()));
        TBytes got;
        const auto guard = start + std::chrono::seconds(5);
        while (got.size() < Expected && steady_clock::now() < guard) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(Fd, buf, sizeof buf);
            if (n <= 0) continue;
            const auto since =
                std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - start);
            if (Times != nullptr && got.empty()) Times->first = since;
            if (Times != nullptr) Times->second = since;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
};
using SimPtyTest = TServedTest<0>;
using SimPtyPacedTest = TServedTest<2400>;

TEST_F(SimPtyTest, AnswersRequestsAndDropsGarbage) {
    const int fd = OpenClient();
    const TBytes request = TBase20::BuildFrame("W1?", 0);
    const TBytes reply = Sim.Answer(request);
    EXPECT_EQ(Exchange(fd, request, reply.size()), reply);
    // Noise, a frame cut off by the next one, then a whole frame: only that one is answered.
    const TBytes noisy = "\x01\x55" + request.substr(0, 6) + request;
    EXPECT_EQ(Exchange(fd, noisy, reply.size()), reply);
    // A frame for nobody and a corrupted one get no reply; the next good one does.
    TBytes bad = request;
    bad[4] ^= 1;
    const TBytes totals = TBase20::BuildFrame("6", 2);
    const TBytes totalsReply = Sim.Answer(totals);
    EXPECT_EQ(Exchange(fd, TBase20::BuildFrame("6", 7) + bad + totals, totalsReply.size()),
              totalsReply);
    ::close(fd);
}

TEST_F(SimPtyTest, EchoesWhatArrivesBeforeTheReply) {
    Sim.WithState([](TSimState& S) { S.Echo = true; });
    const int fd = OpenClient();
    const TBytes request = TBase20::BuildFrame("N@F", 1);
    const TBytes expected = request + DataFrame("@1F6");
    EXPECT_EQ(Exchange(fd, request, expected.size()), expected);
    ::close(fd);
}

TEST_F(SimPtyTest, ServesTheNextClientAfterOneCloses) {
    const TBytes request = TBase20::BuildFrame("OF3", 1);
    int fd = OpenClient();
    EXPECT_EQ(Exchange(fd, request, 1), kAckReply);
    ::close(fd);
    fd = OpenClient();
    const TBytes read = TBase20::BuildFrame("NF", 1);
    EXPECT_EQ(Exchange(fd, read, 9), DataFrame("F3"));
    ::close(fd);
}

// A device on a half-duplex line cannot answer before the request has arrived: the reply's first
// byte comes no sooner than the request's character times and its own first one, and the last
// after all of them (lower bounds only: a loaded machine may take longer).
TEST_F(SimPtyPacedTest, RepliesOnlyOnceTheRequestHasArrivedAtTheLinesPace) {
    const int fd = OpenClient();
    const TBytes request = TBase20::BuildFrame("W1?", 0);  // 11 bytes
    const TBytes reply = Sim.Answer(request);              // 15 bytes
    const auto chars = [](size_t N) {
        return std::chrono::microseconds(
            TLineTiming::DeviceAt(2400).CharsNs(static_cast<int64_t>(N)) / 1000);
    };
    std::pair<std::chrono::microseconds, std::chrono::microseconds> times;
    EXPECT_EQ(Exchange(fd, request, reply.size(), &times), reply);
    EXPECT_GE(times.first, chars(request.size() + 1));
    EXPECT_GE(times.second, chars(request.size() + reply.size()));
    ::close(fd);
    StopServer();  // the counters are final once the server is done
    EXPECT_EQ(Server.BytesReceived(), static_cast<int64_t>(request.size()));
    EXPECT_EQ(Server.BytesSent(), static_cast<int64_t>(reply.size()));
}

#ifdef TIOCGEXCL
// The terminal's exclusive flag as a fresh descriptor sees it (a privileged user gets past it).
int ExclusiveFlag(const std::string& Path) {
    const int fd = ::open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == EBUSY ? 1 : -1;
    int flag = -1;
    if (::ioctl(fd, TIOCGEXCL, &flag) != 0) flag = -1;
    ::close(fd);
    return flag;
}

// A client as the serial backend opens the port: the lock, then the exclusive flag.
int OpenExclusive(const std::string& Path) {
    const int fd = ::open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(::ioctl(fd, TIOCEXCL), 0);
    return fd;
}

TEST(SimPtyExclusiveTest, FlagOfAClientThatDiedIsLiftedButALiveOneKept) {
    TSimulator sim;
    TSimPtyServer server{sim, 0};
    std::string error;
    ASSERT_TRUE(server.Open(error)) << error;
    const int fd = OpenExclusive(server.SlavePath());
    server.ReleaseStaleExclusive();
    EXPECT_EQ(ExclusiveFlag(server.SlavePath()), 1);  // held: stays
    ::close(fd);  // ends without lifting the flag, as a killed client does
    EXPECT_EQ(ExclusiveFlag(server.SlavePath()), 1);
    server.ReleaseStaleExclusive();
    EXPECT_EQ(ExclusiveFlag(server.SlavePath()), 0);
}

TEST_F(SimPtyTest, ServesTheNextClientAfterOneDiedHoldingThePort) {
    ::close(OpenExclusive(Server.SlavePath()));
    // The idle server lifts the flag within a few of its idle rounds.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ExclusiveFlag(Server.SlavePath()) != 0 && std::chrono::steady_clock::now() < guard)
        ::poll(nullptr, 0, 10);
    EXPECT_EQ(ExclusiveFlag(Server.SlavePath()), 0);
    const int fd = OpenClient();
    EXPECT_EQ(Exchange(fd, TBase20::BuildFrame("NF", 1), 9), DataFrame("F6"));
    ::close(fd);
}
#endif

}  // namespace
