// Recovery at the line's pace: "Считать все" with the ID (ReadAllCommand) over a pseudo-terminal
// against the simulator paced at 4800 baud in both directions, on a clean line and with garbled
// or truncated replies. For each case the wall time against the line time of the bytes actually
// exchanged (both directions, repeated attempts and readings included), their ratio and the cost
// beyond the line time; exit code 1 when a goal is missed, after every figure is printed.
//
// `bench_recovery [--runs N]`: N runs of each case (default 3), the mean of them reported.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "channel/uCanal.h"
#include "commands/uCommands.h"
#include "device/uParams.h"
#include "device/uRows.h"
#include "platform/uSystemPort.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimPty.h"
#include "sim/uSimulator.h"

using namespace kv;  // the program's names

namespace {

constexpr int32_t kBaud = 4800;
constexpr uint32_t kSimID = 50321;

// One line condition: the fault, which replies it hits, and the goals that hold for it.
struct TCase {
    const char* Name;
    TSimFault Fault;
    int Every;           // one reply in this many
    int Count;           // replies hit in all; -1 = every one due
    bool MustRead;       // the command must succeed
    double MaxRatio;     // wall time / line time; 0 = no goal
    double MaxBeyondMs;  // wall time - line time; 0 = no goal
};

// A fault on every fifth or second reply meets every reading (one takes six requests or more),
// so the command reads three times and then reports that the answers disagree, as it must.
const TCase kCases[] = {
    {"no fault", TSimFault::None, 1, -1, true, 1.01, 0},
    {"one garbled reply (the 3rd)", TSimFault::Garbled, 3, 1, true, 0, 60},
    {"one garbled reply in five", TSimFault::Garbled, 5, -1, false, 1.3, 0},
    {"one garbled reply in two", TSimFault::Garbled, 2, -1, false, 0, 0},
    {"one truncated reply in five", TSimFault::Truncated, 5, -1, false, 0, 0},
};

double LineMs(int64_t Bytes) {
    return double(Bytes) * kvp::LineCharBits * 1000.0 / kBaud;
}

}  // namespace

int main(int argc, char** argv) {
    int Runs = 3;
    for (int I = 1; I + 1 < argc; ++I)
        if (std::strcmp(argv[I], "--runs") == 0) Runs = std::max(1, std::atoi(argv[I + 1]));

    TSimulator Sim{kSimID};
    Sim.WithState([](TSimState& S) { S.Hoses[1].Addr = 2; });
    TSimPtyServer Server(Sim, kBaud);
    std::string Error;
    if (!Server.Open(Error)) {
        std::fprintf(stderr, "bench_recovery: %s\n", Error.c_str());
        return 1;
    }
    std::atomic<bool> Stop{false};
    bool ServedOk = true;
    std::thread Serving([&] { ServedOk = Server.Run(Stop, Error); });

    TCanal Canal;
    Canal.ComPort().SetFactory(SystemPortFactory());
    Canal.ComPort().Port = Server.SlavePath();
    TDev Dev([&Canal](const TBytes& Q, TBytes& A) { return Canal.Exchange(Q, A); });
    TRows Rows(Dev);
    const std::string Id = std::to_string(kSimID);

    std::printf(
        "\"Считать все\" with the ID, device paced at %d baud over a pseudo-terminal, %d "
        "runs a case\n",
        int(kBaud), Runs);
    std::printf("%-30s %10s %10s %7s %10s %6s  %s\n", "line", "wall ms", "line ms", "ratio",
                "beyond ms", "bytes", "goal");
    bool Met = true;
    for (const TCase& C : kCases) {
        double Wall = 0, Line = 0;
        int64_t Bytes = 0;
        bool Ok = true;
        std::string Status;
        for (int R = 0; R < Runs; ++R) {
            Sim.WithState([&](TSimState& S) {
                S.Fault = C.Fault;
                S.FaultEvery = C.Every;
                S.FaultCount = C.Count;
                S.Requests = 0;  // the same replies are hit in every run
            });
            const int64_t Before = Server.BytesReceived() + Server.BytesSent();
            const auto Start = std::chrono::steady_clock::now();
            const TCommandResult Result = ReadAllCommand(Dev, Rows, Canal, Id);
            const auto End = std::chrono::steady_clock::now();
            Ok &= Result.Ok;
            if (!Result.Ok) Status = Result.Status;
            // The server counts a byte just after writing it: let it finish with the last one.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const int64_t Exchanged = Server.BytesReceived() + Server.BytesSent() - Before;
            Wall += std::chrono::duration<double, std::milli>(End - Start).count();
            Line += LineMs(Exchanged);
            Bytes += Exchanged;
        }
        Wall /= Runs;
        Line /= Runs;
        const double Ratio = Wall / Line, Beyond = Wall - Line;
        std::string Goal;
        bool CaseMet = Ok || !C.MustRead;
        if (C.MaxRatio > 0) {
            Goal = "ratio <= " + std::to_string(C.MaxRatio).substr(0, 4);
            CaseMet &= Ratio <= C.MaxRatio;
        }
        if (C.MaxBeyondMs > 0) {
            Goal = "beyond <= " + std::to_string(int(C.MaxBeyondMs)) + " ms";
            CaseMet &= Beyond <= C.MaxBeyondMs;
        }
        if (!Goal.empty()) Goal += CaseMet ? ": met" : ": MISSED";
        if (!Ok && C.MustRead) Goal += std::string(Goal.empty() ? "" : "; ") + "must read: MISSED";
        std::printf("%-30s %10.1f %10.1f %7.3f %10.1f %6lld  %s\n", C.Name, Wall, Line, Ratio,
                    Beyond, static_cast<long long>(Bytes / Runs), Goal.c_str());
        if (!Ok) std::printf("%-30s the command ended: %s\n", "", Status.c_str());
        Met &= CaseMet;
    }
    Stop = true;
    Serving.join();
    if (!ServedOk) {
        std::fprintf(stderr, "bench_recovery: %s\n", Error.c_str());
        return 1;
    }
    std::printf("%s\n", Met ? "every goal met" : "a goal was missed");
    return Met ? 0 : 1;
}
