// kvset540-sim: the device simulator on a pseudo-terminal, for the program or any serial client.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "sim/uSimPty.h"
#include "sim/uSimulator.h"

using namespace kv;

namespace {

std::atomic<bool> Stop{false};

void OnSignal(int) {
    Stop.store(true);
}

void InstallSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);  // its terminal closed: the state is saved all the same
    signal(SIGPIPE, SIG_IGN);
}

// A symlink at Path to Target; an old symlink there is replaced, anything else is left alone.
bool MakeLink(const std::string& Path, const std::string& Target, std::string& Error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto st = fs::symlink_status(Path, ec);
    if (fs::exists(st)) {
        if (!fs::is_symlink(st)) {
            Error = Path + " exists and is not a symbolic link";
            return false;
        }
        fs::remove(Path, ec);
    }
    fs::create_symlink(Target, Path, ec);
    if (ec) {
        Error = "cannot make the link " + Path + ": " + ec.message();
        return false;
    }
    return true;
}

// Removes the link at Path if it still points at Target.
void RemoveLink(const std::string& Path, const std::string& Target) {
    std::error_code ec;
    if (std::filesystem::is_symlink(Path, ec) && std::filesystem::read_symlink(Path, ec) == Target)
        std::filesystem::remove(Path, ec);
}

// The simulator's session: the options, the state file, the served terminal.
int Serve(int argc, char** argv) {
    CLI::App app{"Kvset540 device simulator on a pseudo-terminal"};
    uint32_t id = 12345;
    bool echo = false;
    int32_t baud = 4800;
    std::string state, link, fault = "none";
    app.add_option("--id", id, "ID number (hose 2 answers under ID + 1)");
    app.add_flag("--echo", echo, "send every request back before the reply");
    app.add_option("--baud", baud,
                   "pace the line at this rate, 11 bits a character: a request arrives and a "
                   "reply is sent at it; 0 = no pacing")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--state", state, "state file: loaded at start when it exists, saved at exit");
    app.add_option("--link", link, "make a symbolic link here to the terminal");
    app.add_option("--fault", fault, "none, silence, garbled, truncated or nak");
    CLI11_PARSE(app, argc, argv);

    TSimulator sim(id);
    TSimFault simFault = TSimFault::None;
    if (!ParseSimFault(fault, simFault)) {
        std::cerr << "kvset540-sim: unknown fault \"" << fault
                  << "\" (none, silence, garbled, truncated, nak)\n";
        return 2;
    }
    std::string error;
    std::error_code missing;  // a state file that cannot even be looked at is not loaded
    if (!state.empty() && std::filesystem::exists(state, missing)) {
        if (!sim.LoadState(state, error)) {
            std::cerr << "kvset540-sim: " << error << "\n";
            return 2;
        }
    }
    const bool keepId = app.count("--id") > 0;
    sim.WithState([&](TSimState& S) {
        if (keepId) S.ID = id;
        S.Echo = echo;
        S.Fault = simFault;
    });
    // Saved once now, so that a state file that cannot be written is said before the session,
    // not after it when everything written to the device would be lost.
    if (!state.empty() && !sim.SaveState(state, error)) {
        std::cerr << "kvset540-sim: " << error << "\n";
        return 2;
    }

    InstallSignals();
    TSimPtyServer server(sim, baud);
    if (!server.Open(error)) {
        std::cerr << "kvset540-sim: " << error << "\n";
        return 1;
    }
    if (!link.empty() && !MakeLink(link, server.SlavePath(), error)) {
        std::cerr << "kvset540-sim: " << error << "\n";
        return 1;
    }
    // The first line tells a waiting client that the terminal (and its link) is ready.
    std::cout << server.SlavePath() << std::endl;
    const TSimState started = sim.Snapshot();
    std::cerr << "kvset540-sim: ID " << started.ID << " on " << server.SlavePath() << ", "
              << (baud > 0 ? std::to_string(baud) + " baud" : std::string("no pacing"))
              << (started.Echo ? ", echo" : "") << ", fault " << SimFaultName(started.Fault)
              << "\n";

    int rc = 0;
    if (!server.Run(Stop, error)) {
        std::cerr << "kvset540-sim: " << error << "\n";
        rc = 1;
    }
    server.Close();
    if (!link.empty()) RemoveLink(link, server.SlavePath());
    if (!state.empty()) {
        if (!sim.SaveState(state, error)) {
            std::cerr << "kvset540-sim: " << error << "\n";
            rc = 1;
        }
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Serve(argc, argv);
    } catch (const std::exception& Error) {  // out of memory, a file system that fails
        std::cerr << "kvset540-sim: " << Error.what() << "\n";
        return 1;
    }
}
