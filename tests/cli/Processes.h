// Child processes for the end-to-end tests: the command-line tool run to its end or watched while
// it runs, and the simulator on a pseudo-terminal started as a fixture, paused, resumed and
// stopped by its process id.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace e2e {

inline std::string ReadFile(const std::filesystem::path& Path) {
    std::ifstream F(Path, std::ios::binary);
    std::ostringstream S;
    S << F.rdbuf();
    return S.str();
}

inline void WriteFile(const std::filesystem::path& Path, const std::string& Text) {
    std::ofstream F(Path, std::ios::binary | std::ios::trunc);
    F << Text;
}

// A fresh folder that is removed with the object (in Parent, else the temporary folder).
class TTempDir {
public:
    explicit TTempDir(
        const std::filesystem::path& Parent = std::filesystem::temp_directory_path()) {
        std::string Pattern = (Parent / "kvcli-XXXXXX").string();
        if (mkdtemp(Pattern.data()) != nullptr) Path = Pattern;
    }
    ~TTempDir() {
        std::error_code Ec;
        if (!Path.empty()) std::filesystem::remove_all(Path, Ec);
    }
    std::filesystem::path Path;
};

struct TRun {
    int Status = -1;  // exit status; -1 when the program did not exit normally
    std::string Out;
    std::string Err;
};

inline std::vector<char*> Argv(const std::string& Program, std::vector<std::string>& Args) {
    std::vector<char*> V;
    V.push_back(const_cast<char*>(Program.c_str()));
    for (auto& A : Args) V.push_back(A.data());
    V.push_back(nullptr);
    return V;
}

// Runs Program with Args to its end as the user and group Id with no other groups (the caller
// must be privileged); its standard input is empty.
inline TRun RunAsUser(uid_t Id, const std::string& Program, std::vector<std::string> Args) {
    TTempDir Dir;
    const auto Out = Dir.Path / "out", Err = Dir.Path / "err";
    // A copy of the program where the other user can reach it: the build may lie in a folder
    // closed to others (a clone in a folder of mode 0700).
    namespace fs = std::filesystem;
    const TTempDir Bin(fs::exists("/tmp") ? fs::path("/tmp") : fs::temp_directory_path());
    const fs::perms Open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    const std::string Copy = (Bin.Path / fs::path(Program).filename()).string();
    std::error_code Ec;
    fs::permissions(Bin.Path, Open, Ec);
    fs::copy_file(Program, Copy, Ec);
    fs::permissions(Copy, Open, Ec);
    auto V = Argv(Copy, Args);
    TRun R;
    const pid_t Pid = fork();
    if (Pid == 0) {
        const int I = open("/dev/null", O_RDONLY);
        const int O = open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int E = open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (I < 0 || O < 0 || E < 0 || dup2(I, 0) < 0 || dup2(O, 1) < 0 || dup2(E, 2) < 0 ||
            setgroups(0, nullptr) != 0 || setgid(Id) != 0 || setuid(Id) != 0)
            _exit(127);
        execve(Copy.c_str(), V.data(), environ);
        _exit(127);
    }
    if (Pid > 0) {
        int WStatus = 0;
        while (waitpid(Pid, &WStatus, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(WStatus)) R.Status = WEXITSTATUS(WStatus);
    }
    R.Out = ReadFile(Out);
    R.Err = ReadFile(Err);
    return R;
}

// Runs Program with Args to its end; Stdin is its standard input.
inline TRun Run(const std::string& Program, std::vector<std::string> Args,
                const std::string& Stdin = "") {
    TTempDir Dir;
    const auto In = Dir.Path / "in", Out = Dir.Path / "out", Err = Dir.Path / "err";
    WriteFile(In, Stdin);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, In.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto V = Argv(Program, Args);
    pid_t Pid = -1;
    TRun R;
    if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, V.data(), environ) == 0) {
        int WStatus = 0;
        while (waitpid(Pid, &WStatus, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(WStatus)) R.Status = WEXITSTATUS(WStatus);
    }
    posix_spawn_file_actions_destroy(&Actions);
    R.Out = ReadFile(Out);
    R.Err = ReadFile(Err);
    return R;
}

// A program watched while it runs: its standard error read line by line as it comes, its
// standard output kept in a file, signals sent to it by its process id. Its standard input is
// empty. Killed and reaped with the object if it is still running.
class TLiveRun {
public:
    TLiveRun(const std::string& Program, std::vector<std::string> Args) {
        int Pipe[2];
        if (pipe(Pipe) != 0) return;
        OutPath = Dir.Path / "out";
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 1, OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 2);
        posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
        posix_spawn_file_actions_addclose(&Actions, Pipe[1]);
        auto V = Argv(Program, Args);
        if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, V.data(), environ) != 0) Pid = -1;
        posix_spawn_file_actions_destroy(&Actions);
        close(Pipe[1]);
        ErrFd = Pipe[0];
    }
    ~TLiveRun() {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            Reap();
        }
        if (ErrFd >= 0) close(ErrFd);
    }
    TLiveRun(const TLiveRun&) = delete;
    TLiveRun& operator=(const TLiveRun&) = delete;

    bool Started() const { return Pid > 0; }

    // The next line of standard error, without its end; false at the end of the output, or after
    // a minute with nothing new (a bound for a broken run).
    bool NextErrLine(std::string& Line) {
        Line.clear();
        for (;;) {
            if (const size_t End = Err.find('\n', Taken); End != std::string::npos) {
                Line = Err.substr(Taken, End - Taken);
                Taken = End + 1;
                return true;
            }
            if (!ReadMore()) return false;
        }
    }

    bool Signal(int Number) const { return Pid > 0 && kill(Pid, Number) == 0; }

    // Waits for the program's end: its exit status, all of its standard error and its output. A
    // program silent for a minute without ending is killed (status -1).
    TRun Wait() {
        while (ReadMore()) {
        }
        if (!Eof && Pid > 0) kill(Pid, SIGKILL);
        TRun R;
        R.Status = Reap();
        R.Err = Err;
        R.Out = ReadFile(OutPath);
        return R;
    }

    std::string Err;  // the standard error read so far

private:
    bool ReadMore() {
        if (ErrFd < 0) return false;
        pollfd P{ErrFd, POLLIN, 0};
        int Ready = 0;
        while ((Ready = poll(&P, 1, 60000)) < 0 && errno == EINTR) {
        }
        if (Ready <= 0) return false;
        char Buf[512];
        ssize_t N = 0;
        while ((N = read(ErrFd, Buf, sizeof(Buf))) < 0 && errno == EINTR) {
        }
        if (N <= 0) {
            Eof = true;
            return false;
        }
        Err.append(Buf, static_cast<size_t>(N));
        return true;
    }
    int Reap() {
        if (Pid <= 0) return -1;
        int WStatus = 0;
        while (waitpid(Pid, &WStatus, 0) < 0 && errno == EINTR) {
        }
        Pid = -1;
        return WIFEXITED(WStatus) ? WEXITSTATUS(WStatus) : -1;
    }

    TTempDir Dir;
    std::filesystem::path OutPath;
    pid_t Pid = -1;
    int ErrFd = -1;
    size_t Taken = 0;  // how much of Err NextErrLine has handed out
    bool Eof = false;
};

// kvset540-sim on a pseudo-terminal; its first line of output is the terminal's path.
class TSimProcess {
public:
    TSimProcess(const std::string& Program, std::vector<std::string> Args) {
        int Pipe[2];
        if (pipe(Pipe) != 0) return;
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
        posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
        posix_spawn_file_actions_addclose(&Actions, Pipe[1]);
        posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
        auto V = Argv(Program, Args);
        if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, V.data(), environ) != 0) Pid = -1;
        posix_spawn_file_actions_destroy(&Actions);
        close(Pipe[1]);
        Output = Pipe[0];
        if (Pid > 0) ReadFirstLine();
    }
    ~TSimProcess() {
        Stop();
        if (Output >= 0) close(Output);
    }
    TSimProcess(const TSimProcess&) = delete;
    TSimProcess& operator=(const TSimProcess&) = delete;

    // Stops the simulator where it is (SIGSTOP) and returns once it has stopped: it reads and
    // answers nothing until Resume.
    bool Pause() {
        if (Pid <= 0 || kill(Pid, SIGSTOP) != 0) return false;
        int WStatus = 0;
        pid_t Got = -1;
        while ((Got = waitpid(Pid, &WStatus, WUNTRACED)) < 0 && errno == EINTR) {
        }
        return Got == Pid && WIFSTOPPED(WStatus);
    }
    void Resume() {
        if (Pid > 0) kill(Pid, SIGCONT);
    }

    // Asks the simulator to end (it saves its state file then) and waits for it; its exit status.
    int Stop() {
        if (Pid <= 0) return Status;
        kill(Pid, SIGTERM);
        kill(Pid, SIGCONT);  // a paused one too
        int WStatus = 0;
        while (waitpid(Pid, &WStatus, 0) < 0 && errno == EINTR) {
        }
        Pid = -1;
        Status = WIFEXITED(WStatus) ? WEXITSTATUS(WStatus) : -1;
        return Status;
    }

    std::string PtyPath;

private:
    void ReadFirstLine() {
        // Up to 20 s for the simulator to start under the sanitizers.
        for (int Waited = 0; Waited < 200; ++Waited) {
            pollfd P{Output, POLLIN, 0};
            if (poll(&P, 1, 100) <= 0) continue;
            char C = 0;
            const ssize_t N = read(Output, &C, 1);
            if (N <= 0) return;
            if (C == '\n') return;
            PtyPath += C;
            Waited = 0;
        }
    }

    pid_t Pid = -1;
    int Output = -1;
    int Status = -1;
};

}  // namespace e2e
