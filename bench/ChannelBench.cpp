// The channel's exchanges over a pseudo-terminal against the simulator at 4800 baud byte timing
// (reads, and writes answered by ACK): measured time against the line's own time, and the
// process's CPU time while it waits.
//
// The simulator runs in a child process behind the terminal's master side, so the figures of
// this process are the client's alone. It models the line in both directions: the reply's first
// character starts when the request's last character would have left the wire, and every reply
// byte is written when its character time has passed (11 bits at 7E2).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "channel/uCanal.h"
#include "channel/uLineTiming.h"
#include "commands/uCommands.h"
#include "device/uParams.h"
#include "device/uRows.h"
#include "platform/uSystemPort.h"
#include "protocol/u2_0.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimulator.h"

using namespace kv;  // the program's names

namespace {

const TLineTiming kLine;                   // the device's line, 4800 baud
const int64_t kCharNs = kLine.CharsNs(1);  // 2.29 ms
constexpr int64_t kTurnaroundNs = 0;       // the simulator answers at once
constexpr uint32_t kSimID = 50321;

int64_t Now(clockid_t Clock) {
    timespec T{};
    clock_gettime(Clock, &T);
    return int64_t(T.tv_sec) * 1000000000LL + T.tv_nsec;
}

void SleepUntil(int64_t Ns) {
    timespec T{static_cast<time_t>(Ns / 1000000000LL), static_cast<long>(Ns % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &T, nullptr) == EINTR) {
    }
}

// The device: answers each request frame on the master side, paced as on a 4800 baud line.
[[noreturn]] void ServeDevice(int Master) {
    TSimulator Sim{kSimID};
    Sim.WithState([&](TSimState& S) { S.Hoses[1].Addr = 2; });
    TBytes In;
    int64_t FirstByte = 0;
    char Buf[256];
    for (;;) {
        pollfd P{Master, POLLIN, 0};
        if (::poll(&P, 1, 1000) < 0 && errno != EINTR) std::_Exit(1);
        const ssize_t N = ::read(Master, Buf, sizeof Buf);
        if (N <= 0) continue;
        if (In.empty()) FirstByte = Now(CLOCK_MONOTONIC);
        In.append(Buf, static_cast<size_t>(N));
        const size_t End = In.find("\x03\x03");
        if (End == TBytes::npos || In.size() < End + 3) continue;
        const TBytes Request = In.substr(0, End + 3);
        In.erase(0, End + 3);
        const TBytes Reply = Sim.Answer(Request);
        const int64_t Start = FirstByte + int64_t(Request.size()) * kCharNs + kTurnaroundNs;
        for (size_t J = 0; J < Reply.size(); ++J) {
            SleepUntil(Start + int64_t(J + 1) * kCharNs);
            if (::write(Master, &Reply[J], 1) != 1) break;
        }
        if (!In.empty()) FirstByte = Now(CLOCK_MONOTONIC);
    }
}

pid_t DevicePid = -1;
std::string SlavePath;

// Starts the device process; called before the benchmark library starts any thread.
bool StartDevice() {
    const int Master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) return false;
    SlavePath = ::ptsname(Master);
    // Held open by the device so that the client's closing does not hang up the master.
    const int Keep = ::open(SlavePath.c_str(), O_RDWR | O_NOCTTY);
    if (Keep < 0) return false;
    DevicePid = ::fork();
    if (DevicePid < 0) return false;
    if (DevicePid == 0) ServeDevice(Master);
    ::close(Master);
    ::close(Keep);
    return true;
}

void StopDevice() {
    if (DevicePid <= 0) return;
    ::kill(DevicePid, SIGTERM);
    ::waitpid(DevicePid, nullptr, 0);
    DevicePid = -1;
}

// The channel on the system serial backend, counting the bytes each exchange put on the line.
struct TClient {
    TClient() {
        Canal.ComPort().SetFactory(SystemPortFactory());
        Canal.ComPort().Port = SlavePath;
        Canal.ComPort().Open();
    }
    TExchangeProc Proc() {
        return [this](const TBytes& Q, TBytes& A) {
            const int32_t Code = Canal.Exchange(Q, A);
            LineBytes += int64_t(Q.size() + A.size());
            ++Exchanges;
            Failed |= Code != 0 || A.empty();
            return Code;
        };
    }
    TCanal Canal;
    int64_t LineBytes = 0;
    int64_t Exchanges = 0;
    bool Failed = false;
};

template <typename F>
void Measure(benchmark::State& State, TClient& Client, F&& Run) {
    int64_t Wall = 0, Cpu = 0, LineNs = 0;
    for (auto _ : State) {
        const int64_t Bytes0 = Client.LineBytes, Ex0 = Client.Exchanges;
        const int64_t W0 = Now(CLOCK_MONOTONIC), C0 = Now(CLOCK_PROCESS_CPUTIME_ID);
        const int32_t Code = Run();
        const int64_t C1 = Now(CLOCK_PROCESS_CPUTIME_ID), W1 = Now(CLOCK_MONOTONIC);
        if (Code != 0 || Client.Failed) {
            State.SkipWithError("exchange failed");
            return;
        }
        Wall += W1 - W0;
        Cpu += C1 - C0;
        LineNs += (Client.LineBytes - Bytes0) * kCharNs + (Client.Exchanges - Ex0) * kTurnaroundNs;
    }
    State.counters["line_ms"] =
        benchmark::Counter(double(LineNs) / 1e6 / double(State.iterations()));
    State.counters["ratio"] = double(Wall) / double(LineNs);
    State.counters["cpu_pct"] = 100.0 * double(Cpu) / double(Wall);
    State.counters["exchanges"] =
        benchmark::Counter(double(Client.Exchanges) / double(State.iterations()));
}

void BM_ReadValues(benchmark::State& State) {
    TClient Client;
    T20 Engine(Client.Proc());
    TParList Pars(2);
    InitPar(Pars[0], 64, "", "");
    InitPar(Pars[1], 70, "", "");
    Measure(State, Client, [&] { return Engine.ReadValues(1, Pars); });
}
BENCHMARK(BM_ReadValues)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadAllBothHoses(benchmark::State& State) {
    TClient Client;
    TDev Dev(Client.Proc());
    Dev.ID = kSimID;
    Measure(State, Client, [&] { return Dev.ReadAll(); });
}
BENCHMARK(BM_ReadAllBothHoses)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// One write of a register, answered by a one-byte ACK.
void BM_WriteValueAck(benchmark::State& State) {
    TClient Client;
    T20 Engine(Client.Proc());
    Measure(State, Client, [&] { return Engine.WriteValue(1, kvp::RegMode, "1"); });
}
BENCHMARK(BM_WriteValueAck)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

// A whole write of both hoses (TDev.WriteAll) of the configuration read from the device.
void BM_WriteAllBothHoses(benchmark::State& State) {
    TClient Client;
    TDev Dev(Client.Proc());
    Dev.ID = kSimID;
    if (Dev.ReadAll() != 0) {
        State.SkipWithError("read failed");
        return;
    }
    Client.LineBytes = 0;
    Client.Exchanges = 0;
    Measure(State, Client, [&] { return Dev.WriteAll(); });
}
BENCHMARK(BM_WriteAllBothHoses)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The command of both front ends, "Считать все" with the ID given: on a clean line one reading.
void BM_ReadAllCommand(benchmark::State& State) {
    TClient Client;
    Client.Canal.ComPort().Close();  // the command opens and closes the port itself
    TDev Dev(Client.Proc());
    TRows Rows(Dev);
    const std::string Id = std::to_string(kSimID);
    Measure(State, Client, [&] { return ReadAllCommand(Dev, Rows, Client.Canal, Id).Ok ? 0 : 1; });
}
BENCHMARK(BM_ReadAllCommand)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// "Записать все" of the configuration read, verified as by default: its write requests, then a
// read of everything.
void BM_WriteAllCommandVerified(benchmark::State& State) {
    TClient Client;
    Client.Canal.ComPort().Close();
    TDev Dev(Client.Proc());
    TRows Rows(Dev);
    const std::string Id = std::to_string(kSimID);
    if (!ReadAllCommand(Dev, Rows, Client.Canal, Id).Ok) {
        State.SkipWithError("read failed");
        return;
    }
    Client.LineBytes = 0;
    Client.Exchanges = 0;
    Measure(State, Client,
            [&] { return WriteAllCommand(Dev, Rows, Client.Canal, Id, true).Ok ? 0 : 1; });
}
BENCHMARK(BM_WriteAllCommandVerified)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!StartDevice()) {
        std::perror("bench_channel: pseudo-terminal");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopDevice();
    return 0;
}
