// Files written whole: the temporary file beside the target, its leftovers, the sync to disk and
// the rename, with the system calls of POSIX and of Windows.
#include "common/uFileReplace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <random>
#include <system_error>
#include <utility>

#include "common/uErrorText.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "common/uWin32Text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kv {

namespace {

namespace fs = std::filesystem;

// A failure whose reason is an errno value.
TFileReplaceError ErrnoFailure(TFileReplaceStep Step, int Errno) {
    return {Step, Errno, ErrnoTextRu(Errno)};
}

#ifdef _WIN32
// The file handle a sink carries as an integer, to keep its type the same on every system.
HANDLE AsHandle(std::intptr_t Handle) {
    return reinterpret_cast<HANDLE>(Handle);  // NOLINT(performance-no-int-to-ptr)
}

// A failure of a Win32 call.
TFileReplaceError SystemFailure(TFileReplaceStep Step, DWORD Code) {
    return {Step, ErrnoOfWin32(Code), Win32ErrorTextRu(Code)};
}
#else
TFileReplaceError SystemFailure(TFileReplaceStep Step, int Errno) {
    return ErrnoFailure(Step, Errno);
}
#endif

// True for Stem followed by one digit or more: the temporary files of the numbered scheme.
bool IsNumberedTemp(const fs::path::string_type& Name, const fs::path::string_type& Stem) {
    if (Name.size() <= Stem.size() || Name.compare(0, Stem.size(), Stem) != 0) return false;
    return std::all_of(Name.begin() + static_cast<std::ptrdiff_t>(Stem.size()), Name.end(),
                       [](auto C) { return C >= '0' && C <= '9'; });
}

// The folder Target is in ("." for a bare name).
fs::path FolderOf(const fs::path& Target) {
    return Target.has_parent_path() ? Target.parent_path() : fs::path(".");
}

// Removes the numbered temporary files of earlier saves of Target; folders of such a name stay.
void RemoveLeftovers(const fs::path& Target) {
    const fs::path Folder = FolderOf(Target);
    const fs::path::string_type Stem = ReplaceTempPath(Target).filename().native();
    std::error_code Ec;
    for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
        if (!IsNumberedTemp(It->path().filename().native(), Stem)) continue;
        std::error_code Ignored;
        if (!It->is_directory(Ignored)) fs::remove(It->path(), Ignored);
    }
}

}  // namespace

// The system calls of one save: make the temporary file, finish it, put it in place, or drop it.
// An exclusive save makes its temporary file only when the name is free and never puts it over a
// file that is there.
class TFileReplace {
public:
    TFileReplace(fs::path Target, fs::path Temp, bool Exclusive)
        : Target(std::move(Target)), Temp(std::move(Temp)), Exclusive(Exclusive) {}
    ~TFileReplace() {
        if (Open) Discard();
    }

    // Makes the temporary file, empty, with the permissions of the file it will replace.
    bool Create(TFileReplaceError& Error) {
#ifdef _WIN32
        if (!Exclusive) DeleteFileW(Temp.c_str());
        const HANDLE H =
            CreateFileW(Temp.c_str(), GENERIC_WRITE, 0, nullptr,
                        Exclusive ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (H == INVALID_HANDLE_VALUE) {
            Error = SystemFailure(TFileReplaceStep::rsCreate, GetLastError());
            return false;
        }
        Sink.Handle = reinterpret_cast<std::intptr_t>(H);
#else
        if (!Exclusive) ::unlink(Temp.c_str());  // never written through a link left in its place
        const int Fd = ::open(
            Temp.c_str(), O_WRONLY | O_CREAT | (Exclusive ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
        if (Fd < 0) {
            Error = SystemFailure(TFileReplaceStep::rsCreate, errno);
            return false;
        }
        struct stat Old {};
        if (::stat(Target.c_str(), &Old) == 0 && S_ISREG(Old.st_mode))
            (void)::fchmod(Fd, Old.st_mode & 0777);
        Sink.Handle = Fd;
#endif
        Open = true;
        return true;
    }

    TFileSink& Out() {
        return Sink;
    }
    const TFileReplaceError& SinkError() const {
        return Sink.Error;
    }

    // Syncs the written file to disk and closes it.
    bool Finish(TFileReplaceError& Error) {
        Open = false;
#ifdef _WIN32
        const HANDLE H = AsHandle(Sink.Handle);
        if (!FlushFileBuffers(H)) {
            Error = SystemFailure(TFileReplaceStep::rsWrite, GetLastError());
            CloseHandle(H);
            DeleteFileW(Temp.c_str());
            return false;
        }
        if (!CloseHandle(H)) {
            Error = SystemFailure(TFileReplaceStep::rsWrite, GetLastError());
            DeleteFileW(Temp.c_str());
            return false;
        }
#else
        const int Fd = static_cast<int>(Sink.Handle);
        int Synced;
        while ((Synced = ::fsync(Fd)) != 0 && errno == EINTR) {
        }
        if (Synced != 0) {
            Error = SystemFailure(TFileReplaceStep::rsWrite, errno);
            ::close(Fd);
            ::unlink(Temp.c_str());
            return false;
        }
        if (::close(Fd) != 0 && errno != EINTR) {
            Error = SystemFailure(TFileReplaceStep::rsWrite, errno);
            ::unlink(Temp.c_str());
            return false;
        }
#endif
        return true;
    }

    // Renames the finished file over the target (an exclusive save: to the target's name when it
    // is free); the temporary file is removed when it cannot.
    bool Replace(TFileReplaceError& Error) {
#ifdef _WIN32
        const DWORD Flags =
            Exclusive ? MOVEFILE_WRITE_THROUGH : MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
        if (!MoveFileExW(Temp.c_str(), Target.c_str(), Flags)) {
            Error = SystemFailure(TFileReplaceStep::rsReplace, GetLastError());
            DeleteFileW(Temp.c_str());
            return false;
        }
#else
        if ((Exclusive ? RenameToFreeName() : ::rename(Temp.c_str(), Target.c_str())) != 0) {
            Error = SystemFailure(TFileReplaceStep::rsReplace, errno);
            ::unlink(Temp.c_str());
            return false;
        }
        // The rename itself reaches the disk with the folder's entries.
        const int Dir = ::open(FolderOf(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Dir >= 0) {
            (void)::fsync(Dir);
            ::close(Dir);
        }
#endif
        return true;
    }

    // Closes and removes the unfinished temporary file.
    void Discard() {
        Open = false;
#ifdef _WIN32
        CloseHandle(AsHandle(Sink.Handle));
        DeleteFileW(Temp.c_str());
#else
        ::close(static_cast<int>(Sink.Handle));
        ::unlink(Temp.c_str());
#endif
    }

    TFileReplace(const TFileReplace&) = delete;
    TFileReplace& operator=(const TFileReplace&) = delete;

private:
#ifndef _WIN32
    // rename() that fails with EEXIST when the target's name is taken; a file system that cannot
    // rename so takes a second link to the file instead.
    int RenameToFreeName() const {
#ifdef RENAME_NOREPLACE
        if (::renameat2(AT_FDCWD, Temp.c_str(), AT_FDCWD, Target.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
        if (::link(Temp.c_str(), Target.c_str()) != 0) return -1;
        ::unlink(Temp.c_str());
        return 0;
    }
#endif

    fs::path Target;
    fs::path Temp;
    bool Exclusive;
    TFileSink Sink{-1};
    bool Open = false;
};

bool TFileSink::Write(std::string_view Data) {
    if (Failed()) return false;
    while (!Data.empty()) {
#ifdef _WIN32
        DWORD Done = 0;
        const auto Part = static_cast<DWORD>(std::min<size_t>(Data.size(), size_t(1) << 30));
        if (!WriteFile(AsHandle(Handle), Data.data(), Part, &Done, nullptr)) {
            Error = SystemFailure(TFileReplaceStep::rsWrite, GetLastError());
            return false;
        }
        if (Done == 0) {
            Error = SystemFailure(TFileReplaceStep::rsWrite, ERROR_WRITE_FAULT);
            return false;
        }
#else
        const ssize_t Done = ::write(static_cast<int>(Handle), Data.data(), Data.size());
        if (Done < 0 && errno == EINTR) continue;
        if (Done <= 0) {
            Error = SystemFailure(TFileReplaceStep::rsWrite, Done < 0 ? errno : EIO);
            return false;
        }
#endif
        Data.remove_prefix(static_cast<size_t>(Done));
    }
    return true;
}

fs::path NumberedTempTarget(const fs::path& Temp) {
    const fs::path::string_type Name = Temp.filename().native();
    const fs::path::string_type Mark = fs::path(".tmp").native();
    const size_t At = Name.rfind(Mark);
    if (At == fs::path::string_type::npos || At == 0 ||
        !IsNumberedTemp(Name, Name.substr(0, At + Mark.size())))
        return {};
    return Temp.parent_path() / Name.substr(0, At);
}

fs::path ReplaceTempPath(const fs::path& Target) {
    fs::path Temp = Target;
    Temp += ".tmp";
    return Temp;
}

namespace {

// One save of Writer's content to Target through Temp.
bool Save(const fs::path& Target, const fs::path& Temp, bool Exclusive, const TFileWriter& Writer,
          TFileReplaceError& Error) {
    TFileReplace Save(Target, Temp, Exclusive);
    if (!Save.Create(Error)) return false;
    bool Written = false;
    try {
        Written = Writer(Save.Out());
    } catch (const std::exception& E) {
        Error = {TFileReplaceStep::rsWriter, 0, E.what()};
    } catch (...) {
        Error = {TFileReplaceStep::rsWriter, 0, "неизвестная ошибка"};
    }
    if (Save.Out().Failed()) {
        Error = Save.SinkError();
        return false;  // the temporary file goes with Save
    }
    if (!Written) {
        if (Error.Step == TFileReplaceStep::rsNone) Error = {TFileReplaceStep::rsWriter, 0, {}};
        return false;
    }
    return Save.Finish(Error) && Save.Replace(Error);
}

// The writer of a content that is at hand whole.
TFileWriter ContentWriter(std::string_view Content) {
    return [Content](TFileSink& Out) { return Out.Write(Content); };
}

// A number no other save of this program has, and unlikely in another program.
std::string SaveNumber() {
    static const unsigned Seed = std::random_device{}();
    static std::atomic<unsigned> Count{0};
    return std::to_string(Seed) + std::to_string(Count++);
}

}  // namespace

bool SaveWholeFile(const fs::path& Path, const TFileWriter& Writer, TFileReplaceError& Error) {
    Error = {};
    // A symbolic link stays, and the file it names is replaced.
    fs::path Target = Path;
    std::error_code Ec;
    if (fs::is_symlink(Path, Ec)) {
        fs::path Real = fs::canonical(Path, Ec);
        if (!Ec) Target = std::move(Real);
    }
    if (Target.filename().empty() || fs::is_directory(Target, Ec)) {
        Error = ErrnoFailure(TFileReplaceStep::rsCreate, EISDIR);
        return false;
    }
    RemoveLeftovers(Target);
    return Save(Target, ReplaceTempPath(Target), false, Writer, Error);
}

bool SaveWholeFile(const fs::path& Path, std::string_view Content, TFileReplaceError& Error) {
    return SaveWholeFile(Path, ContentWriter(Content), Error);
}

bool SaveNewFile(const fs::path& Path, std::string_view Content, TFileReplaceError& Error) {
    Error = {};
    if (Path.filename().empty()) {
        Error = ErrnoFailure(TFileReplaceStep::rsCreate, EISDIR);
        return false;
    }
    const TFileWriter Writer = ContentWriter(Content);
    // A temporary name another save holds is left to it and another one taken.
    for (int Tries = 0;; ++Tries) {
        fs::path Temp = ReplaceTempPath(Path);
        Temp += SaveNumber();
        if (Save(Path, Temp, true, Writer, Error)) return true;
        if (Error.Step != TFileReplaceStep::rsCreate || Error.Errno != EEXIST || Tries == 100)
            return false;
    }
}

}  // namespace kv
