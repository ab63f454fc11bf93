// Runs a piece of a test while no file of this process may grow past a size (POSIX): a write
// beyond it then fails with EFBIG, as on a full disk.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>
#include <functional>

// Runs Run with the limit of Bytes, and puts the limit back; false (Run not run) when the limit
// cannot be set.
inline bool WithFileSizeLimit(size_t Bytes, const std::function<void()>& Run) {
    rlimit Before{};
    if (getrlimit(RLIMIT_FSIZE, &Before) != 0) return false;
    rlimit Small = Before;
    Small.rlim_cur = static_cast<rlim_t>(Bytes);
    void (*Handler)(int) = signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &Small) != 0) {
        signal(SIGXFSZ, Handler);
        return false;
    }
    Run();
    setrlimit(RLIMIT_FSIZE, &Before);
    signal(SIGXFSZ, Handler);
    return true;
}
