// Files written whole, on POSIX: write failures, permissions, links, and saves killed part-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FileReplaceTestUtil.h"
#include "common/uFileReplace.h"
#include "support/FileSizeLimit.h"
#include "support/KillDuring.h"

using namespace kv;  // the program's names

namespace {

namespace fs = std::filesystem;

// The bytes of save number Round, in Out: a length and bytes of its own, every 4 KiB stamped with
// the round and its place, so that any mix of two saves or a shift shows.
void RoundContent(int Round, std::string& Out) {
    Out.assign(size_t(2'000'000) + size_t(Round) * 4099, static_cast<char>('A' + Round % 50));
    for (size_t At = 0; At + 32 <= Out.size(); At += 4096) {
        const std::string Stamp = std::to_string(Round) + "@" + std::to_string(At);
        Out.replace(At, Stamp.size(), Stamp);
    }
}

// The file's bytes in Out (its buffer kept from one round to the next).
void ReadInto(const fs::path& Path, std::string& Out) {
    std::ifstream F(Path, std::ios::binary);
    std::error_code Ec;
    const auto Size = fs::file_size(Path, Ec);
    Out.resize(Ec ? 0 : static_cast<size_t>(Size));
    F.read(Out.data(), static_cast<std::streamsize>(Out.size()));
    if (static_cast<size_t>(F.gcount()) != Out.size()) Out = "(unreadable)";
}

// Writes Content through the sink in pieces of 256 KiB, as a long log is written.
bool WriteInPieces(TFileSink& Out, const std::string& Content) {
    for (size_t At = 0; At < Content.size(); At += size_t(1) << 18)
        if (!Out.Write(std::string_view(Content).substr(At, size_t(1) << 18))) return false;
    return true;
}

TEST_F(FileReplaceTest, AWriteThatFailsPartWayLeavesTheOldFileWithTheSystemsReason) {
    const fs::path Path = Dir / "big.bin";
    const std::string Old(100000, 'o');
    WriteAll(Path, Old);
    // No file of this process may grow past 64 KiB for the moment: the write fails with EFBIG.
    TFileReplaceError Error;
    bool WriterSawTheFailure = false;
    bool Saved = true;
    ASSERT_TRUE(WithFileSizeLimit(65536, [&] {
        Saved = SaveWholeFile(
            Path,
            [&](TFileSink& Out) {
                std::string Content;
                RoundContent(1, Content);
                const bool Written = WriteInPieces(Out, Content);
                WriterSawTheFailure = !Written && Out.Failed() && !Out.Write("more");
                return true;  // a writer that goes on as if nothing failed changes nothing
            },
            Error);
    }));
    EXPECT_FALSE(Saved);
    EXPECT_TRUE(WriterSawTheFailure);
    EXPECT_EQ(Error.Step, TFileReplaceStep::rsWrite);
    EXPECT_EQ(Error.Errno, EFBIG);
    EXPECT_EQ(Error.Reason, "файл слишком велик");
    EXPECT_TRUE(ReadAll(Path) == Old);
    EXPECT_EQ(Listing(), std::vector<std::string>{"big.bin"});
}

TEST_F(FileReplaceTest, AFolderThatCannotBeWrittenLeavesTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    const fs::path Folder = Dir / "read-only";
    fs::create_directory(Folder);
    WriteAll(Folder / "conf.txt", "old");
    fs::permissions(Folder, fs::perms::owner_read | fs::perms::owner_exec);
    TFileReplaceError Error;
    const bool Saved = SaveWholeFile(Folder / "conf.txt", std::string_view("new"), Error);
    fs::permissions(Folder, fs::perms::owner_all);
    EXPECT_FALSE(Saved);
    EXPECT_EQ(Error.Step, TFileReplaceStep::rsCreate);
    EXPECT_EQ(Error.Errno, EACCES);
    EXPECT_EQ(ReadAll(Folder / "conf.txt"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 1);
}

TEST_F(FileReplaceTest, ALinkStaysAndTheFileItNamesIsReplacedWithItsPermissions) {
    fs::create_directory(Dir / "real");
    const fs::path Real = Dir / "real" / "settings.reg";
    WriteAll(Real, "old");
    fs::permissions(Real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(Real, Dir / "link.reg");
    WriteAll(Dir / "real" / "settings.reg.tmp3", "left by a killed save");
    TFileReplaceError Error;
    ASSERT_TRUE(SaveWholeFile(Dir / "link.reg", std::string_view("new"), Error)) << Error.Reason;
    EXPECT_TRUE(fs::is_symlink(Dir / "link.reg"));
    EXPECT_EQ(ReadAll(Real), "new");
    EXPECT_EQ(fs::status(Real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"link.reg", "real"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "real"), fs::directory_iterator()), 1);
}

// A child saves a large file again and again and is killed at a moment that differs each round;
// afterwards the file is the one before or the child's, whole. Any kill moment is a valid one.
TEST_F(FileReplaceTest, AKilledSaveLeavesTheOldFileOrTheNewOneWholeNeverAMix) {
    const fs::path Path = Dir / "big.bin";
    std::string Before, Content, After;  // buffers kept for every round
    RoundContent(0, Before);
    TFileReplaceError Error;
    ASSERT_TRUE(SaveWholeFile(Path, Before, Error)) << Error.Reason;
    // One save's time here: the kill moments spread over a save and the next (at most 50 ms).
    const auto Start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SaveWholeFile(Dir / "probe.bin", Before, Error)) << Error.Reason;
    const auto OneSave = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - Start);
    fs::remove(Dir / "probe.bin");
    const auto Spread = std::min(2 * OneSave, std::chrono::microseconds(50000));

    const int Rounds = 60;
    int Kept = 0, Replaced = 0;
    for (int Round = 1; Round <= Rounds; ++Round) {
        RoundContent(Round, Content);
        std::string Why;
        const auto Saves = [&](const std::function<void()>& Started) {
            for (;;) {
                TFileReplaceError E;
                const bool Saved = SaveWholeFile(
                    Path,
                    [&](TFileSink& Out) {
                        Started();
                        return WriteInPieces(Out, Content);
                    },
                    E);
                if (!Saved) return;
            }
        };
        ASSERT_TRUE(KillDuring(Saves, Spread * (Round % 16) / 15, Why))
            << "round " << Round << ": " << Why;
        ReadInto(Path, After);
        if (After == Content) {
            ++Replaced;
        } else {
            ASSERT_EQ(After.size(), Before.size()) << "round " << Round;
            ASSERT_TRUE(After == Before) << "round " << Round << ": neither the old nor the new";
            ++Kept;
        }
        std::swap(Before, After);
    }
    RecordProperty("kept", Kept);
    RecordProperty("replaced", Replaced);
    // The next save takes the place of whatever the last kill left behind.
    ASSERT_TRUE(SaveWholeFile(Path, std::string_view("end"), Error)) << Error.Reason;
    EXPECT_EQ(ReadAll(Path), "end");
    EXPECT_EQ(Listing(), std::vector<std::string>{"big.bin"});
}

}  // namespace
