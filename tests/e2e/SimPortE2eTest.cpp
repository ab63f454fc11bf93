// kvset540-sim --port on one end of a line, kvset540-cli on the other: the line is two
// pseudo-terminal pairs whose master sides this test relays to each other, as a null-modem cable
// joins two serial ports.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli/Processes.h"
#include "sim/uSimulator.h"

using namespace kv;  // the program's names

namespace {

namespace fs = std::filesystem;

// One pseudo-terminal pair: the master side and the path of its slave, held open (raw) so that a
// program closing its port does not hang the pair up. Neither is inherited by the programs run.
struct TPtyEnd {
    int Master = -1;
    int Keep = -1;
    std::string Path;

    bool Open() {
        Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0) return false;
        Path = ptsname(Master);
        Keep = ::open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios T{};
        if (Keep < 0 || tcgetattr(Keep, &T) != 0) return false;
        cfmakeraw(&T);
        return tcsetattr(Keep, TCSANOW, &T) == 0;
    }
    void Close() {
        if (Keep >= 0) ::close(Keep);
        if (Master >= 0) ::close(Master);
        Keep = Master = -1;
    }
};

// Two pairs relayed master to master on a thread: what a program writes on A's slave is read on
// B's slave, and back.
class TBridge {
public:
    TBridge() {
        Ok = A.Open() && B.Open();
        if (Ok) Thread = std::thread([this] { Relay(); });
    }
    ~TBridge() {
        Cut();
        A.Close();
    }
    TBridge(const TBridge&) = delete;
    TBridge& operator=(const TBridge&) = delete;

    // The far end goes away: the relay stops and B's pair is closed, so that B's slave hangs up.
    void Cut() {
        Stop = true;
        if (Thread.joinable()) Thread.join();
        B.Close();
    }

    bool Ok = false;
    TPtyEnd A, B;
    std::atomic<int64_t> Relayed{0};

private:
    void Relay() {
        char Buf[256];
        while (!Stop.load()) {
            pollfd P[2] = {{A.Master, POLLIN, 0}, {B.Master, POLLIN, 0}};
            if (::poll(P, 2, 20) <= 0) continue;
            for (int I = 0; I < 2; ++I) {
                if (!(P[I].revents & POLLIN)) continue;
                const ssize_t N = ::read(P[I].fd, Buf, sizeof Buf);
                if (N <= 0) continue;
                const int To = I == 0 ? B.Master : A.Master;
                for (ssize_t Done = 0; Done < N;) {
                    const ssize_t W = ::write(To, Buf + Done, static_cast<size_t>(N - Done));
                    if (W <= 0) break;
                    Done += W;
                }
                Relayed += N;
            }
        }
    }

    std::atomic<bool> Stop{false};
    std::thread Thread;
};

// kvset540-sim --port in its own process, its standard error kept in a file; stopped by its
// process id.
class TSimOnPort {
public:
    TSimOnPort(const fs::path& Dir, std::vector<std::string> Args) : ErrPath(Dir / "sim.err") {
        int Pipe[2];
        if (::pipe2(Pipe, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
        posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
        posix_spawn_file_actions_addclose(&Actions, Pipe[1]);
        posix_spawn_file_actions_addopen(&Actions, 2, ErrPath.c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string Program = KV_SIM_PATH;
        auto V = e2e::Argv(Program, Args);
        if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, V.data(), environ) != 0) Pid = -1;
        posix_spawn_file_actions_destroy(&Actions);
        ::close(Pipe[1]);
        // The first line, the port's path, says that the device is on the line; an end of the
        // output without it, that the simulator gave up (under the sanitizers it may take long).
        char C = 0;
        while (Pid > 0 && ::read(Pipe[0], &C, 1) == 1 && C != '\n') FirstLine += C;
        ::close(Pipe[0]);
    }
    ~TSimOnPort() {
        if (Pid > 0) ::kill(Pid, SIGKILL);
        Wait();
    }
    TSimOnPort(const TSimOnPort&) = delete;
    TSimOnPort& operator=(const TSimOnPort&) = delete;

    // Waits for the simulator's end; its exit status (-1 when a signal ended it).
    int Wait() {
        if (Pid <= 0) return Status;
        int W = 0;
        while (::waitpid(Pid, &W, 0) < 0 && errno == EINTR) {
        }
        Pid = -1;
        Status = WIFEXITED(W) ? WEXITSTATUS(W) : -1;
        return Status;
    }
    int Stop() {
        if (Pid > 0) ::kill(Pid, SIGTERM);
        return Wait();
    }
    std::string Err() const { return e2e::ReadFile(ErrPath); }

    std::string FirstLine;

private:
    fs::path ErrPath;
    pid_t Pid = -1;
    int Status = -1;
};

e2e::TRun Cli(std::vector<std::string> Args, const std::string& Stdin = "") {
    return e2e::Run(KV_CLI_PATH, std::move(Args), Stdin);
}

// A device state of its own, saved where the simulator and the built-in simulator load it.
std::string SaveState(const fs::path& Path, uint32_t Id) {
    TSimulator Sim(Id);
    Sim.WithState([](TSimState& S) {
        S.Hoses[0].Addr = 3;
        S.Hoses[1].Addr = 9;
        S.Hoses[1].Total1 = "00123456";
    });
    std::string Error;
    EXPECT_TRUE(Sim.SaveState(Path.string(), Error)) << Error;
    return Path.string();
}

// Table (as read-all prints it) with the hoses' network addresses set to the digits Hose1, Hose2.
std::string WithAddresses(std::string Table, char Hose1, char Hose2) {
    const std::regex Row("Сетевой адрес +([0-9]) +([0-9])\n");
    std::smatch M;
    EXPECT_TRUE(std::regex_search(Table, M, Row)) << Table;
    if (M.empty()) return Table;
    const size_t At1 = static_cast<size_t>(M.position(1)), At2 = static_cast<size_t>(M.position(2));
    Table[At1] = Hose1;
    Table[At2] = Hose2;
    return Table;
}

class SimOnPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Line.Ok);
        ASSERT_FALSE(Dir.Path.empty());
    }
    e2e::TTempDir Dir;
    TBridge Line;
};

// Read, write and read again over the line: what the tool reads is what the same state gives on
// the built-in simulator, and what it writes is in the state the simulator saves.
TEST_F(SimOnPortTest, ReadAllAndWriteAllOverTheLine) {
    const std::string State = SaveState(Dir.Path / "state.txt", 4242);
    fs::copy_file(State, Dir.Path / "same.txt");
    TSimOnPort Sim(Dir.Path, {"--port", Line.B.Path, "--state", State});
    ASSERT_EQ(Sim.FirstLine, Line.B.Path) << Sim.Err();

    const e2e::TRun Id = Cli({"--port", Line.A.Path, "read-id"});
    EXPECT_EQ(Id.Status, 0) << Id.Err;
    EXPECT_EQ(Id.Out.rfind("ID-номер:  4242\n", 0), 0u) << Id.Out;
    const e2e::TRun Read = Cli({"--port", Line.A.Path, "read-all"});
    ASSERT_EQ(Read.Status, 0) << Read.Err;
    const e2e::TRun Same =
        Cli({"--port", "sim", "--sim-state", (Dir.Path / "same.txt").string(), "read-all"});
    ASSERT_EQ(Same.Status, 0) << Same.Err;
    EXPECT_EQ(Read.Out, Same.Out);
    EXPECT_NE(Read.Out.find("1234.56"), std::string::npos) << Read.Out;

    const std::string Table = WithAddresses(Read.Out, '5', '6');
    const e2e::TRun Write = Cli({"--port", Line.A.Path, "write-all", "-"}, Table);
    EXPECT_EQ(Write.Status, 0) << Write.Err;
    const e2e::TRun Again = Cli({"--port", Line.A.Path, "read-all"});
    EXPECT_EQ(Again.Status, 0) << Again.Err;
    EXPECT_EQ(Again.Out, Table);
    EXPECT_GT(Line.Relayed.load(), 0);

    ASSERT_EQ(Sim.Stop(), 0) << Sim.Err();
    TSimulator Saved;
    std::string Error;
    ASSERT_TRUE(Saved.LoadState(State, Error)) << Error;
    const TSimState S = Saved.Snapshot();
    EXPECT_EQ(S.ID, 4242u);
    EXPECT_EQ(S.Hoses[0].Addr, 5);
    EXPECT_EQ(S.Hoses[1].Addr, 6);
    EXPECT_EQ(S.Hoses[1].Total1, "00123456");
}

// The far end of the line going away while the simulator serves ends it with the reason, and the
// state it holds is saved all the same.
TEST_F(SimOnPortTest, TheLineGoingAwayEndsTheSimulatorWithItsReason) {
    const std::string State = SaveState(Dir.Path / "state.txt", 77);
    TSimOnPort Sim(Dir.Path, {"--port", Line.B.Path, "--state", State});
    ASSERT_EQ(Sim.FirstLine, Line.B.Path) << Sim.Err();
    const e2e::TRun Table = Cli({"--port", Line.A.Path, "read-all"});
    ASSERT_EQ(Table.Status, 0) << Table.Err;
    const e2e::TRun Write =
        Cli({"--port", Line.A.Path, "write-all", "-"}, WithAddresses(Table.Out, '4', '9'));
    ASSERT_EQ(Write.Status, 0) << Write.Err;

    Line.Cut();
    EXPECT_EQ(Sim.Wait(), 1);
    const std::string Err = Sim.Err();
    EXPECT_NE(Err.find("kvset540-sim: отказ порта " + Line.B.Path + ": устройство отключено"),
              std::string::npos)
        << Err;
    EXPECT_NE(Err.find("связь с адаптером потеряна"), std::string::npos) << Err;
    TSimulator Saved;
    std::string Error;
    ASSERT_TRUE(Saved.LoadState(State, Error)) << Error;
    EXPECT_EQ(Saved.Snapshot().Hoses[0].Addr, 4);
}

// A port the simulator cannot have is refused at start with the cause, before it serves
// anything; a pseudo-terminal's options make no sense on a port.
TEST_F(SimOnPortTest, APortItCannotHaveIsRefusedWithTheCause) {
    struct TCase {
        const char* What;
        std::string Port;
        const char* Cause;
    };
    // Busy: the port held by another program (its exclusive lock).
    const int Held = ::open(Line.B.Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(Held, 0);
    ASSERT_EQ(::flock(Held, LOCK_EX | LOCK_NB), 0);
    const std::vector<TCase> Cases = {
        {"missing", "/dev/kv-no-such-port", "порт не найден"},
        {"busy", Line.B.Path, "порт занят другой программой"},
    };
    for (const TCase& C : Cases) {
        const e2e::TRun R = e2e::Run(KV_SIM_PATH, {"--port", C.Port});
        EXPECT_EQ(R.Status, 1) << C.What;
        EXPECT_TRUE(R.Out.empty()) << C.What << ": " << R.Out;
        EXPECT_EQ(R.Err.rfind("kvset540-sim: не удалось открыть порт " + C.Port + ": ", 0), 0u)
            << C.What << ": " << R.Err;
        EXPECT_NE(R.Err.find(C.Cause), std::string::npos) << C.What << ": " << R.Err;
    }
    ::close(Held);

    // Forbidden: a port of another user (root is refused nothing, so it runs the simulator as
    // nobody).
    ASSERT_EQ(::chmod(Line.A.Path.c_str(), 0600), 0);
    e2e::TRun Denied;
    if (::geteuid() == 0) {
        const passwd* Nobody = ::getpwnam("nobody");
        const uid_t Id = Nobody != nullptr ? Nobody->pw_uid : 65534;
        ASSERT_EQ(::chown(Line.A.Path.c_str(), 0, 0), 0);
        Denied = e2e::RunAsUser(Id, KV_SIM_PATH, {"--port", Line.A.Path});
    } else {
        ASSERT_EQ(::chmod(Line.A.Path.c_str(), 0), 0);
        Denied = e2e::Run(KV_SIM_PATH, {"--port", Line.A.Path});
    }
    EXPECT_EQ(Denied.Status, 1) << Denied.Err;
    EXPECT_NE(Denied.Err.find("нет прав на порт"), std::string::npos) << Denied.Err;

    for (const auto& Args : std::vector<std::vector<std::string>>{
             {"--port", Line.B.Path, "--link", (Dir.Path / "link").string()},
             {"--port", Line.B.Path, "--baud", "0"}}) {
        const e2e::TRun R = e2e::Run(KV_SIM_PATH, Args);
        EXPECT_EQ(R.Status, 2) << Args[2] << ": " << R.Err;
        EXPECT_FALSE(fs::exists(Dir.Path / "link"));
    }
}

}  // namespace
