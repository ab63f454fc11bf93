// The channel on the real POSIX serial backend over a pseudo-terminal, the simulator on the
// other side: served on a thread, or the kvset540-sim program in its own process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel/uCanal.h"
#include "device/uParams.h"
#include "platform/uSystemPort.h"
#include "protocol/u2_0.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimPty.h"
#include "support/ScriptedPort.h"

using namespace kv;  // the program's names

extern char** environ;

namespace {

using namespace std::chrono_literals;

size_t CountLines(const TRecordedLines& L, const std::string& Mark) {
    size_t N = 0;
    for (const auto& S : L.Lines) N += S.size() > 15 && S.compare(13, 2, Mark) == 0;
    return N;
}

// A channel whose port is the system backend on Path.
void Attach(TCanal& Canal, TRecordedLines& Lines, const std::string& Path) {
    Canal.Log().Lines = &Lines;
    Canal.ComPort().SetFactory(SystemPortFactory());
    Canal.ComPort().Port = Path;
    Canal.ComPort().Open();
}

// TSimulator served on a thread behind a pseudo-terminal.
class SimThreadTest : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        std::string Error;
        ASSERT_TRUE(Server.Open(Error)) << Error;
        Thread = std::thread([this] { RunOk = Server.Run(Stop, RunError); });
        Attach(Canal, Lines, Server.SlavePath());
    }
    void TearDown() override {
        Canal.ComPort().Close();
        Stop = true;
        Thread.join();
        EXPECT_TRUE(RunOk) << RunError;
    }

    TSimulator Sim{40123};
    TSimPtyServer Server{Sim, GetParam()};
    std::atomic<bool> Stop{false};
    std::thread Thread;
    bool RunOk = true;
    std::string RunError;
    TCanal Canal;
    TRecordedLines Lines;
    T20 Engine{[this](const TBytes& Q, TBytes& A) { return Canal.Exchange(Q, A); }};
};

TEST_P(SimThreadTest, ReadsTheIdNumberAndTheRegisters) {
    uint32_t ID = 0;
    ASSERT_EQ(Engine.ReadIdNumber(ID), 0);
    EXPECT_EQ(ID, 40123u);

    uint8_t Addr = 0, Mode = 0;
    ASSERT_EQ(Engine.ReadAddress(ID, Addr, Mode), 0);
    EXPECT_EQ(Addr, Sim.Snapshot().Hoses[0].Addr);
    EXPECT_EQ(Mode, Sim.Snapshot().Hoses[0].Mode);

    TParList Pars(2);
    InitPar(Pars[0], kvp::RegDisplays, "", "a");
    InitPar(Pars[1], kvp::RegPriceFormat, "", "b");
    ASSERT_EQ(Engine.ReadValues(Addr, Pars), 0);
    EXPECT_EQ(Pars[0].Text, Sim.Snapshot().Hoses[0].Regs.at(kvp::RegDisplays));
    EXPECT_EQ(Pars[1].Text, Sim.Snapshot().Hoses[0].Regs.at(kvp::RegPriceFormat));
    EXPECT_FALSE(Pars[0].Text.empty());

    // Every exchange got its reply on the first attempt, complete.
    EXPECT_EQ(CountLines(Lines, ">>"), 3u);
    EXPECT_EQ(CountLines(Lines, "<<"), 3u);
    EXPECT_EQ(CountLines(Lines, "::"), 0u);
}

TEST_P(SimThreadTest, ReadsBothHosesThroughTheDevice) {
    Sim.WithState([](TSimState& S) {  // the server thread is running
        S.Hoses[1].Addr = 17;
        S.Hoses[1].Regs[kvp::RegDisplays] =
            TBytes(S.Hoses[1].Regs.at(kvp::RegDisplays).size(), '2');
    });
    TDev Dev([this](const TBytes& Q, TBytes& A) { return Canal.Exchange(Q, A); });
    ASSERT_EQ(Dev.ReadAll(), 0);
    EXPECT_EQ(Dev.ID, 40123u);
    for (size_t H = 0; H < 2; ++H) {
        EXPECT_EQ(Dev.Rk[H].Addr, Sim.Snapshot().Hoses[H].Addr) << H;
        for (const TPar& P : Dev.Rk[H].Pars)
            EXPECT_EQ(P.Text, Sim.Snapshot().Hoses[H].Regs.at(static_cast<uint8_t>(ParCode(P))))
                << H;
    }
    EXPECT_EQ(Dev.Rk[1].Addr, 17);
}

TEST_P(SimThreadTest, EchoSuppressionDropsTheDevicesEcho) {
    Sim.WithState([](TSimState& S) { S.Echo = true; });
    Canal.SetEcho(true);
    uint32_t ID = 0;
    ASSERT_EQ(Engine.ReadIdNumber(ID), 0);
    EXPECT_EQ(ID, 40123u);
    ASSERT_EQ(Lines.Lines.size(), 3u);
    EXPECT_NE(Lines.Lines[2].substr(16), Lines.Lines[1].substr(16));  // the reply, not the echo
}

TEST_P(SimThreadTest, GarbledRepliesAreTriedThreeTimes) {
    Sim.WithState([](TSimState& S) { S.Fault = TSimFault::sfGarbled; });
    Canal.SetTimeout(150);
    uint32_t ID = 0;
    EXPECT_NE(Engine.ReadIdNumber(ID), 0);
    EXPECT_EQ(CountLines(Lines, ">>"), 3u);
    EXPECT_EQ(CountLines(Lines, "::"), 3u);
}

INSTANTIATE_TEST_SUITE_P(Pacing, SimThreadTest, ::testing::Values(0, 4800),
                         [](const auto& Info) { return "Baud" + std::to_string(Info.param); });

// Reads one request frame (up to its 03 03 and check code) from the master side.
TBytes ReadRequest(int Master, int WaitMs = 3000) {
    TBytes In;
    char Buf[64];
    while (In.find("\x03\x03") == TBytes::npos || In.size() < In.find("\x03\x03") + 3) {
        pollfd P{Master, POLLIN, 0};
        if (::poll(&P, 1, WaitMs) <= 0) break;
        const ssize_t N = ::read(Master, Buf, sizeof Buf);
        if (N <= 0) break;
        In.append(Buf, static_cast<size_t>(N));
    }
    return In;
}

// A far end that takes the request, sends the first bytes of a reply and goes away.
TEST(PtyHangupTest, FarEndClosingMidExchangeGivesFiveAndNoHang) {
    const int Master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(Master, 0);
    ASSERT_EQ(::grantpt(Master), 0);
    ASSERT_EQ(::unlockpt(Master), 0);
    const std::string Slave = ::ptsname(Master);

    TCanal Canal;
    TRecordedLines Lines;
    Canal.SetTimeout(10000);  // the hang-up, not the time-out, must end the wait
    Attach(Canal, Lines, Slave);

    std::thread Far([Master] {
        ReadRequest(Master, 2000);
        // A beginning of a reply, then the hang-up at once: before the reply could count as ended.
        (void)!::write(Master, "\x7F\x02\x31", 3);
        ::close(Master);
    });
    const auto Start = std::chrono::steady_clock::now();
    TBytes Answer;
    EXPECT_EQ(Canal.Exchange(TBase20::BuildFrame("W1?", 0), Answer), kvr::Exception);
    EXPECT_LT(std::chrono::steady_clock::now() - Start, 5s);
    Far.join();
    ASSERT_EQ(Lines.Lines.size(), 3u);
    EXPECT_EQ(Lines.Lines[2].substr(12, 4), " << ");
    EXPECT_EQ(Lines.Lines[2].substr(16), HexText(Answer));
    // The port's own reason, for the message after "Исключительная ситуация": met while waiting
    // for the rest of the reply, or, on a loaded machine, while the request was still draining.
    const std::string Reason = Canal.LastPortError();
    EXPECT_TRUE(Reason.rfind("устройство отключено (read: ", 0) == 0 ||
                Reason.rfind("устройство отключено (write: ", 0) == 0)
        << Reason;

    // The same command's next exchange fails at once; the next command's open reports the port.
    EXPECT_EQ(Canal.Exchange(TBase20::BuildFrame("W1?", 0), Answer), kvr::Exception);
    Canal.ComPort().Close();
    EXPECT_THROW(Canal.ComPort().Open(), EComPort);
}

// A device that answers hose 1 Late ms after the time-out (after the channel has given up on it):
// the read of hose 2 that follows gets hose 2's reply, confirmed by asking once more (bytes were
// thrown away before it), and hose 1's late one is logged as discarded.
class LateReplyE2eTest : public ::testing::TestWithParam<int> {};

TEST_P(LateReplyE2eTest, TheNextRequestGetsItsOwnReply) {
    const int Master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(Master, 0);
    ASSERT_EQ(::grantpt(Master), 0);
    ASSERT_EQ(::unlockpt(Master), 0);
    TSimulator Sim{40123};
    Sim.WithState([](TSimState& S) { S.Hoses[1].Addr = 17; });
    TCanal Canal;
    TRecordedLines Lines;
    Attach(Canal, Lines, ::ptsname(Master));
    T20 Engine{[&](const TBytes& Q, TBytes& A) { return Canal.Exchange(Q, A); }};

    TBytes LateReply;
    std::promise<void> TimedOut;  // the first exchange has ended at its time-out
    std::thread Far([&, Ended = TimedOut.get_future()] {
        const TBytes First = ReadRequest(Master);
        LateReply = Sim.Answer(First);
        Ended.wait();  // late it is, however loaded the machine
        std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
        (void)!::write(Master, LateReply.data(), LateReply.size());
        for (int Ask = 0; Ask < 2; ++Ask) {
            const TBytes Reply = Sim.Answer(ReadRequest(Master));
            (void)!::write(Master, Reply.data(), Reply.size());
        }
    });
    uint8_t Addr = 0, Mode = 0;
    EXPECT_EQ(Engine.ReadAddress(40123, Addr, Mode), kvr::NoAnswer);
    TimedOut.set_value();
    EXPECT_EQ(Engine.ReadAddress(40124, Addr, Mode), 0);
    Far.join();
    EXPECT_EQ(Addr, 17);
    const std::string Discarded = HexText(LateReply) + " (после таймаута, отброшено)";
    EXPECT_EQ(std::count_if(Lines.Lines.begin(), Lines.Lines.end(),
                            [&](const std::string& L) {
                                return L.size() > 16 && L.compare(13, 3, "-- ") == 0 &&
                                       L.substr(16) == Discarded;
                            }),
              1);
    EXPECT_EQ(CountLines(Lines, "<<"), 2u);
    Canal.ComPort().Close();
    ::close(Master);
}

// 1 to 80 ms late: the guard of 112 ms leaves room for the scheduler of a loaded machine.
INSTANTIATE_TEST_SUITE_P(MillisecondsLate, LateReplyE2eTest, ::testing::Values(1, 40, 80));

#ifdef KV_SIM_PROGRAM
// Starts kvset540-sim with Args; Path gets the first line of its output, the terminal's path.
pid_t SpawnSim(const std::vector<std::string>& Args, std::string& Path) {
    int Out[2];
    if (::pipe(Out) != 0) return -1;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
    posix_spawn_file_actions_addclose(&Actions, Out[0]);
    std::vector<std::string> All = {KV_SIM_PROGRAM};
    All.insert(All.end(), Args.begin(), Args.end());
    std::vector<char*> Argv;
    for (auto& A : All) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    pid_t Pid = -1;
    const int Rc = ::posix_spawn(&Pid, KV_SIM_PROGRAM, &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Out[1]);
    char C;
    while (Rc == 0 && ::read(Out[0], &C, 1) == 1 && C != '\n') Path += C;
    ::close(Out[0]);
    return Rc == 0 ? Pid : -1;
}

// kvset540-sim in its own process, stopped by its process id.
class SimProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        Pid = SpawnSim({"--id", "777", "--baud", "4800"}, Path);
        ASSERT_GT(Pid, 0);
        ASSERT_FALSE(Path.empty());
    }
    void TearDown() override { Kill(SIGTERM); }
    void Kill(int Signal) {
        if (Pid <= 0) return;
        ::kill(Pid, Signal);
        int Status = 0;
        ::waitpid(Pid, &Status, 0);
        Pid = -1;
    }

    pid_t Pid = -1;
    std::string Path;
};

TEST_F(SimProgramTest, ReadsTheIdNumberAndBothHoses) {
    TCanal Canal;
    TRecordedLines Lines;
    Attach(Canal, Lines, Path);
    TDev Dev([&](const TBytes& Q, TBytes& A) { return Canal.Exchange(Q, A); });
    ASSERT_EQ(Dev.ReadID(), 0);
    EXPECT_EQ(Dev.ID, 777u);
    ASSERT_EQ(Dev.ReadAll(), 0);
    for (const TRk& R : Dev.Rk)
        for (const TPar& P : R.Pars) EXPECT_FALSE(P.Text.empty());
    EXPECT_EQ(CountLines(Lines, "::"), 0u);
}

TEST_F(SimProgramTest, ProgramKilledMidExchangeGivesFive) {
    TCanal Canal;
    TRecordedLines Lines;
    Canal.SetTimeout(10000);
    Attach(Canal, Lines, Path);
    TDev Dev([&](const TBytes& Q, TBytes& A) { return Canal.Exchange(Q, A); });
    std::thread Killer([this] {
        std::this_thread::sleep_for(30ms);  // the request is out, the reply is being paced
        Kill(SIGKILL);
    });
    const auto Start = std::chrono::steady_clock::now();
    // Both hoses and their registers: far longer than 30 ms at 4800 baud.
    EXPECT_EQ(Dev.ReadAll(), 5);
    EXPECT_LT(std::chrono::steady_clock::now() - Start, 5s);
    Killer.join();
    Canal.ComPort().Close();
    try {
        Canal.ComPort().Open();
        FAIL() << "opened a terminal that is gone";
    } catch (const EComPort& E) {
        EXPECT_EQ(std::string(E.what()).rfind("Не могу открыть COM порт (win error code: ", 0), 0u);
    }
}
// Stopped by any of the signals that end it in a terminal, it saves the state it was given.
TEST(SimProgramStateTest, EachStopSignalSavesTheState) {
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
        char Dir[] = "/tmp/kv-simstate-XXXXXX";
        ASSERT_NE(::mkdtemp(Dir), nullptr);
        const std::string State = std::string(Dir) + "/state.txt";
        std::string Path;
        const pid_t Pid = SpawnSim({"--id", "4321", "--baud", "0", "--state", State}, Path);
        ASSERT_GT(Pid, 0);
        ASSERT_FALSE(Path.empty());
        ::kill(Pid, Signal);
        int Status = 0;
        ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Signal;
        TSimulator Saved{1};
        std::string Error;
        EXPECT_TRUE(Saved.LoadState(State, Error)) << Signal << ": " << Error;
        EXPECT_EQ(Saved.Snapshot().ID, 4321u) << Signal;
        ::unlink(State.c_str());
        ::rmdir(Dir);
    }
}

// A state file that cannot be written stops the program before it serves anything.
TEST(SimProgramStateTest, AnUnwritableStateFileIsRefusedAtStart) {
    std::string Path;
    const pid_t Pid = SpawnSim({"--baud", "0", "--state", "/nonexistent-kv-dir/state.txt"}, Path);
    ASSERT_GT(Pid, 0);
    EXPECT_TRUE(Path.empty()) << "served on " << Path;
    if (!Path.empty()) ::kill(Pid, SIGTERM);
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 2);
}
#endif

}  // namespace
