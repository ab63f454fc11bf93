// Recovery at the line's pace: "Считать все" with the ID (ReadAllCommand) over a pseudo-terminal
// against the simulator paced at 4800 baud in both directions, on a clean line and with damaged
// or refused replies. Each case is measured against what a clean read needs: its line time (the
// bytes of a clean read, both directions) and, for a damaged reply, the line time of that one
// exchange sent again; a read that sends more (a second whole reading) pays for it in the figure.
// A read is right when it succeeds with the values of a clean read. Exit code 1 when a goal is
// missed, after every figure is printed.
//
// `bench_recovery [--runs N] [--random-runs N] [--seed N]`: N runs of each fixed case (default
// 3, the mean reported) and of each case hit at random (default 100, the share of right reads
// reported beside what three attempts a request allow).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "channel/uCanal.h"
#include "channel/uLineTiming.h"
#include "commands/uCommands.h"
#include "device/uParams.h"
#include "device/uRows.h"
#include "platform/uSystemPort.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimPty.h"
#include "sim/uSimulator.h"

using namespace kv;  // the program's names

namespace {

constexpr int32_t kBaud = kDeviceLine.BaudRate;
constexpr uint32_t kSimID = 50321;
constexpr int kAttempts = 3;  // the channel's attempts at one request

double LineMs(int64_t Bytes) {
    return double(Bytes) * TLineTiming::DeviceAt(kBaud).BitsPerChar() * 1000.0 / kBaud;
}

// What one read-all did: its time, the bytes on the line, the requests the device got, and
// whether it read the values of a clean read.
struct TRun {
    double WallMs = 0;
    int64_t Bytes = 0;
    int Requests = 0;
    bool Ok = false;
    bool Right = false;
    std::string Status;
    uint64_t SeedLeft = 0;  // where the run left the simulator's FaultRandom
};

// The table's values after a read, hose 1 and hose 2 of every row.
std::vector<std::string> Values(const TRows& Rows) {
    std::vector<std::string> V;
    for (const TRowData& D : Rows.Rows) {
        V.push_back(D.Cur[0]);
        V.push_back(D.Cur[1]);
    }
    return V;
}

class TBench {
public:
    TBench(TSimulator& Sim, TSimPtyServer& Server)
        : Sim(Sim),
          Server(Server),
          Dev([this](const TBytes& Q, TBytes& A) {
              const int32_t Rc = Canal.Exchange(Q, A);
              Exchanged.push_back(static_cast<int64_t>(Q.size() + A.size()));
              return Rc;
          }),
          Rows(Dev) {
        Canal.ComPort().SetFactory(SystemPortFactory());
        Canal.ComPort().Port = Server.SlavePath();
    }

    // One read-all with the fault set up by Setup (the request counter starts again from 0).
    template <class F>
    TRun Run(F&& Setup) {
        Sim.WithState([&](TSimState& S) {
            S.Fault = TSimFault::sfNone;
            S.FaultEvery = 1;
            S.FaultCount = -1;
            Setup(S);
            S.Requests = 0;
        });
        Exchanged.clear();
        for (TRowData& D : Rows.Rows) D.Cur = {"old", "old"};
        TRun R;
        const int64_t Before = Server.BytesReceived() + Server.BytesSent();
        const auto Start = std::chrono::steady_clock::now();
        const TCommandResult Result = ReadAllCommand(Dev, Rows, Canal, std::to_string(kSimID));
        const auto End = std::chrono::steady_clock::now();
        // The server counts a byte just after writing it: let it finish with the last one.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        R.WallMs = std::chrono::duration<double, std::milli>(End - Start).count();
        R.Bytes = Server.BytesReceived() + Server.BytesSent() - Before;
        R.Requests = Sim.WithState([&R](TSimState& S) {
            R.SeedLeft = S.FaultRandom;
            S.Fault = TSimFault::sfNone;
            S.FaultRandom = 0;
            return S.Requests;
        });
        R.Ok = Result.Ok;
        R.Status = Result.Status;
        R.Right = Result.Ok && (Clean.empty() || Values(Rows) == Clean);
        return R;
    }

    TSimulator& Sim;
    TSimPtyServer& Server;
    TCanal Canal;
    std::vector<int64_t> Exchanged;  // request + answer bytes of each exchange of the last run
    TDev Dev;
    TRows Rows;
    std::vector<std::string> Clean;  // the values of a clean read
};

// One line of the table.
void Print(const char* Name, double Wall, double Against, int Requests, const std::string& Right,
           const std::string& Goal) {
    std::printf("%-44s %9.1f %9.1f %6.3f %9.1f %5d %8s  %s\n", Name, Wall, Against, Wall / Against,
                Wall - Against, Requests, Right.c_str(), Goal.c_str());
}

std::string Verdict(bool Met) {
    return Met ? ": met" : ": MISSED";
}

int ArgInt(int Argc, char** Argv, const char* Name, int Default) {
    for (int I = 1; I + 1 < Argc; ++I)
        if (std::strcmp(Argv[I], Name) == 0) return std::max(1, std::atoi(Argv[I + 1]));
    return Default;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as soon as it is measured
    const int Runs = ArgInt(argc, argv, "--runs", 3);
    const int RandomRuns = ArgInt(argc, argv, "--random-runs", 100);
    const auto Seed = static_cast<uint64_t>(ArgInt(argc, argv, "--seed", 1));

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
    TBench B(Sim, Server);

    std::printf(
        "\"Считать все\" with the ID, device paced at %d baud over a pseudo-terminal; %d runs a "
        "fixed case, %d a case hit at random (seed %llu)\n",
        int(kBaud), Runs, RandomRuns, static_cast<unsigned long long>(Seed));
    std::printf("%-44s %9s %9s %6s %9s %5s %8s  %s\n", "line", "wall ms", "vs ms", "ratio",
                "beyond", "reqs", "right", "goal");
    bool Met = true;

    // A clean line: the reference of every other case.
    double CleanWall = 0, CleanLine = 0;
    int CleanRequests = 0;
    std::vector<int64_t> CleanExchanges;
    bool CleanOk = true;
    for (int R = 0; R < Runs; ++R) {
        const TRun Got = B.Run([](TSimState&) {});
        CleanOk &= Got.Ok;
        if (R == 0) {
            B.Clean = Values(B.Rows);
            CleanRequests = Got.Requests;
            CleanExchanges = B.Exchanged;
        }
        CleanWall += Got.WallMs / Runs;
        CleanLine += LineMs(Got.Bytes) / Runs;
    }
    {
        const bool CaseMet = CleanOk && CleanWall / CleanLine <= 1.01;
        Print("no fault", CleanWall, CleanLine, CleanRequests, CleanOk ? "yes" : "no",
              "ratio <= 1.01" + Verdict(CaseMet));
        Met &= CaseMet;
    }
    if (!CleanOk || CleanExchanges.size() < 3) {
        std::fprintf(stderr, "bench_recovery: a clean read failed or sent fewer than 3 requests\n");
        Stop = true;
        Serving.join();
        return 1;
    }

    // Fixed cases: the mean of Runs runs against a clean read's line time plus Extra.
    // Right is the values of a clean read, or with SameRequests (a refusal) the command's success.
    const auto Fixed = [&](const char* Name, TSimFault Fault, int Every, int Count, double Extra,
                           double MaxBeyond, bool SameRequests) {
        double Wall = 0;
        int Requests = 0, Right = 0;
        std::string Status;
        for (int R = 0; R < Runs; ++R) {
            const TRun Got = B.Run([&](TSimState& S) {
                S.Fault = Fault;
                S.FaultEvery = Every;
                S.FaultCount = Count;
            });
            Wall += Got.WallMs / Runs;
            Requests = std::max(Requests, Got.Requests);
            const bool Right1 = SameRequests ? Got.Ok : Got.Right;
            Right += Right1 ? 1 : 0;
            if (!Right1) Status = Got.Status;
        }
        const double Against = CleanLine + Extra;
        std::string Goal;
        bool CaseMet = true;
        if (MaxBeyond > 0) {
            CaseMet = Right == Runs && Wall - Against <= MaxBeyond;
            Goal = "right, <= " + std::to_string(int(MaxBeyond)) + " ms beyond" + Verdict(CaseMet);
        }
        if (SameRequests) {
            CaseMet = Right == Runs && Requests == CleanRequests;
            Goal = "right, " + std::to_string(CleanRequests) + " requests as a clean read" +
                   Verdict(CaseMet);
        }
        Print(Name, Wall, Against, Requests, std::to_string(Right) + "/" + std::to_string(Runs),
              Goal);
        if (!Status.empty()) std::printf("%-44s the command ended: %s\n", "", Status.c_str());
        Met &= CaseMet;
    };
    // The 3rd request is hose 1's register read, the longest reply: its exchange once more.
    const double Repeat = LineMs(CleanExchanges[2]);
    Fixed("one garbled reply (the 3rd)", TSimFault::sfGarbled, 3, 1, Repeat, 60, false);
    Fixed("the registers' read refused (NAK to the 3rd)", TSimFault::sfNak, 3, 1, 0, 0, true);
    Fixed("one garbled reply in two", TSimFault::sfGarbled, 2, -1, 0, 0, false);

    // Cases hit at random: the share of right reads against what three attempts a request allow,
    // and the mean time against a clean read's.
    const auto Random = [&](const char* Name, TSimFault Fault, int Every, bool Goals) {
        double Wall = 0;
        int Right = 0, Requests = 0;
        const TRun First = B.Run([&](TSimState& S) {
            S.Fault = Fault;
            S.FaultEvery = Every;
            S.FaultRandom = Seed;
        });
        uint64_t Next = Seed;
        for (int R = 0; R < RandomRuns; ++R) {
            // Each run goes on with the seed where the run before left it.
            const TRun Got = R == 0 ? First : B.Run([&](TSimState& S) {
                S.Fault = Fault;
                S.FaultEvery = Every;
                S.FaultRandom = Next;
            });
            Next = Got.SeedLeft;
            Wall += Got.WallMs / RandomRuns;
            Right += Got.Right ? 1 : 0;
            Requests += Got.Requests;
        }
        // A request fails when all its attempts are hit.
        const double Expected =
            std::pow(1.0 - std::pow(1.0 / Every, kAttempts), static_cast<double>(CleanRequests));
        const double Rate = double(Right) / RandomRuns;
        const double Sigma = std::sqrt(Expected * (1 - Expected) / RandomRuns);
        std::string Goal;
        bool CaseMet = true;
        if (Goals) {
            const bool RateMet = Rate >= Expected - 3 * Sigma;
            const bool TimeMet = Wall <= 1.5 * CleanWall;
            CaseMet = RateMet && TimeMet;
            char Text[200];
            std::snprintf(Text, sizeof Text,
                          "right %.0f %% (expected %.1f %%, >= %.1f %%)%s; time <= 1.5 x clean "
                          "(%.2f x)%s",
                          Rate * 100, Expected * 100, (Expected - 3 * Sigma) * 100,
                          Verdict(RateMet).c_str(), Wall / CleanWall, Verdict(TimeMet).c_str());
            Goal = Text;
        } else {
            char Text[80];
            std::snprintf(Text, sizeof Text, "right %.0f %%", Rate * 100);
            Goal = Text;
        }
        Print(Name, Wall, CleanLine, Requests / RandomRuns,
              std::to_string(Right) + "/" + std::to_string(RandomRuns), Goal);
        Met &= CaseMet;
    };
    Random("one garbled reply in five, at random", TSimFault::sfGarbled, 5, true);
    Random("one truncated reply in five, at random", TSimFault::sfTruncated, 5, false);

    Stop = true;
    Serving.join();
    if (!ServedOk) {
        std::fprintf(stderr, "bench_recovery: %s\n", Error.c_str());
        return 1;
    }
    std::printf(
        "vs: the line time of a clean read's bytes (%.1f ms), for one garbled reply plus its "
        "exchange once more (%.1f ms); reqs: requests the device got (a mean for the random "
        "cases)\n",
        CleanLine, Repeat);
    std::printf("%s\n", Met ? "every goal met" : "a goal was missed");
    return Met ? 0 : 1;
}
