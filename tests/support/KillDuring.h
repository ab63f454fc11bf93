// Kills a child process in the middle of what it does (POSIX): the loops that show a save killed at
// any moment leaves a file whole.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

// Forks a child that runs Work, which must go on until it is killed and call Started once it has
// begun (from the child); waits for that (a minute at most), lets Delay pass and kills the child
// with SIGKILL. False with Why when the child never said it started or did not end by the kill.
inline bool KillDuring(const std::function<void(const std::function<void()>& Started)>& Work,
                       std::chrono::microseconds Delay, std::string& Why) {
    int Pipe[2];
    if (pipe(Pipe) != 0) {
        Why = "no pipe";
        return false;
    }
    const pid_t Child = fork();
    if (Child < 0) {
        Why = "no fork";
        return false;
    }
    if (Child == 0) {
        close(Pipe[0]);
        bool Told = false;
        Work([&] {
            if (Told) return;
            Told = true;
            const char Byte = 1;
            if (write(Pipe[1], &Byte, 1) != 1) _exit(3);
        });
        _exit(2);  // Work gave up
    }
    close(Pipe[1]);
    pollfd Wait{Pipe[0], POLLIN, 0};
    char Byte = 0;
    const bool Started = poll(&Wait, 1, 60000) == 1 && read(Pipe[0], &Byte, 1) == 1;
    close(Pipe[0]);
    if (Started) std::this_thread::sleep_for(Delay);
    kill(Child, SIGKILL);
    int Status = 0;
    pid_t Waited;
    while ((Waited = waitpid(Child, &Status, 0)) < 0 && errno == EINTR) {
    }
    if (Waited != Child) {
        Why = "the child was not waited for";
        return false;
    }
    if (!Started) {
        Why = "the child did not start";
        return false;
    }
    if (!WIFSIGNALED(Status) || WTERMSIG(Status) != SIGKILL) {
        Why = "the child ended by itself, status " + std::to_string(Status);
        return false;
    }
    return true;
}
