// Files written whole or not at all: a new file beside the target, synced to disk, then renamed
// over it, so that a failed or killed save leaves the old file as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

// The step of a save at which it failed.
enum class TFileReplaceStep {
    rsNone,     // nothing failed
    rsCreate,   // the new file could not be made (the target is a folder, the folder is missing…)
    rsWrite,    // writing the new file or syncing it to disk failed
    rsWriter,   // the caller's writer gave up (or threw) without a failed write
    rsReplace,  // the complete new file could not take the target's place
};

// Why a save failed.
struct TFileReplaceError {
    TFileReplaceStep Step = TFileReplaceStep::rsNone;
    int Errno = 0;  // the reason as an errno value (ENOENT, EACCES, EISDIR, ENOSPC…); 0: none
    std::string Reason;  // the system's reason in Russian, UTF-8 (for Writer: the writer's own)
};

// The new file as the writer sees it: every write goes straight to the file, the first failure is
// kept and every later write refused.
class TFileSink {
public:
    // Appends Data to the new file; false when this or an earlier write failed.
    bool Write(std::string_view Data);
    bool Failed() const { return Error.Step != TFileReplaceStep::rsNone; }

private:
    friend class TFileReplace;
    explicit TFileSink(std::intptr_t Handle) : Handle(Handle) {}

    std::intptr_t Handle;  // the file descriptor, or the Windows file handle
    TFileReplaceError Error;
};

// Writes the new file's content through the sink; false gives the save up.
using TFileWriter = std::function<bool(TFileSink& Out)>;

// The one temporary file of a save of Target: "<name>.tmp" in the same folder.
std::filesystem::path ReplaceTempPath(const std::filesystem::path& Target);

// Saves what Writer writes to Path: first removes what an earlier killed save of Path left
// behind ("<name>.tmp", "<name>.tmp<digits>"), then writes "<name>.tmp", syncs it to disk and
// renames it over Path (over the file a symbolic link at Path names). False with Error when any
// step fails; the temporary file is then removed and Path left as it was.
bool SaveWholeFile(const std::filesystem::path& Path, const TFileWriter& Writer,
                   TFileReplaceError& Error);
// The same for a content that is at hand whole.
bool SaveWholeFile(const std::filesystem::path& Path, std::string_view Content,
                   TFileReplaceError& Error);

// The file a numbered temporary file ("<name>.tmp<digits>") was to become: the same path without
// ".tmp<digits>"; empty for any other name.
std::filesystem::path NumberedTempTarget(const std::filesystem::path& Temp);

// Saves Content as a new file at Path, whole or not at all, and never over another file: false
// with Error.Step Replace and Errno EEXIST when Path is taken, also when another program takes it
// meanwhile. Its temporary file is "<name>.tmp<digits>" with a number of this save's own, so that
// programs saving one name at once never meet; nothing another save left behind is removed.
bool SaveNewFile(const std::filesystem::path& Path, std::string_view Content,
                 TFileReplaceError& Error);

}  // namespace kv
