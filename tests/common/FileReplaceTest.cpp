// Files written whole: a save replaces the old file, a failed one leaves it, leftovers go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FileReplaceTestUtil.h"
#include "common/uFileReplace.h"

using namespace kv;  // the program's names

namespace {

namespace fs = std::filesystem;

TEST_F(FileReplaceTest, WritesANewFileAndReplacesAnOldOneWhole) {
    const fs::path Path = Dir / "data.txt";
    TFileReplaceError Error;
    ASSERT_TRUE(SaveWholeFile(Path, std::string_view("first version, quite long"), Error))
        << Error.Reason;
    EXPECT_EQ(ReadAll(Path), "first version, quite long");
    EXPECT_EQ(Error.Step, TFileReplaceStep::rsNone);

    ASSERT_TRUE(SaveWholeFile(Path, std::string_view("short"), Error)) << Error.Reason;
    EXPECT_EQ(ReadAll(Path), "short");  // nothing of the longer old file stays

    // Written in pieces, bytes of every value among them.
    std::string Whole;
    for (int I = 0; I < 3000; ++I) Whole += std::string(1 + I % 7, static_cast<char>(I));
    ASSERT_TRUE(SaveWholeFile(
        Path,
        [&](TFileSink& Out) {
            for (size_t At = 0; At < Whole.size(); At += 1000)
                if (!Out.Write(std::string_view(Whole).substr(At, 1000))) return false;
            return Out.Write({});
        },
        Error))
        << Error.Reason;
    EXPECT_EQ(ReadAll(Path), Whole);
    EXPECT_EQ(Listing(), std::vector<std::string>{"data.txt"});
}

TEST_F(FileReplaceTest, TheTemporaryFileIsTheNameWithTmpBesideIt) {
    // The suffix is added after the whole name and the extension stays: "a.txt" gives "a.txt.tmp",
    // not "a.tmp".
    EXPECT_EQ(ReplaceTempPath(Dir / "a.txt"), Dir / "a.txt.tmp");
    EXPECT_EQ(ReplaceTempPath("conf"), fs::path("conf.tmp"));
    // Seen while the writer writes: the one temporary file, the old file still whole.
    const fs::path Path = Dir / fs::u8path("журнал обмена.txt");
    WriteAll(Path, "old");
    TFileReplaceError Error;
    std::vector<std::string> During;
    std::string OldDuring;
    ASSERT_TRUE(SaveWholeFile(
        Path,
        [&](TFileSink& Out) {
            // The writer runs inside the save, so this listing is taken before it has handed over
            // a byte, when the temporary file already exists. The values are kept in locals and
            // compared after the save returns.
            During = Listing();
            OldDuring = ReadAll(Path);
            return Out.Write("new");
        },
        Error))
        << Error.Reason;
    EXPECT_EQ(During, (std::vector<std::string>{"журнал обмена.txt", "журнал обмена.txt.tmp"}));
    EXPECT_EQ(OldDuring, "old");
    EXPECT_EQ(ReadAll(Path), "new");
    EXPECT_EQ(Listing(), std::vector<std::string>{"журнал обмена.txt"});
}

// Each case: what the save is given and the step it fails at; the old file stays byte for byte.
TEST_F(FileReplaceTest, AFailedSaveLeavesTheOldFileAsItWasAndNoTemporaryFile) {
    const std::string Old = std::string("old\r\n\0content", 13) + std::string(100000, 'o');
    struct TCase {
        const char* Name;
        TFileWriter Writer;
        TFileReplaceStep Step;
        std::string Reason;
    };
    const std::string Part(70000, 'n');
    const TCase Cases[] = {
        {"the writer gives up",
         [&](TFileSink& Out) {
             EXPECT_TRUE(Out.Write(Part));
             return false;
         },
         TFileReplaceStep::rsWriter, ""},
        {"the writer throws",
         [&](TFileSink& Out) -> bool {
             EXPECT_TRUE(Out.Write(Part));
             throw std::runtime_error("no memory for the text");
         },
         TFileReplaceStep::rsWriter, "no memory for the text"},
        {"the writer throws something else",
         [&](TFileSink& Out) -> bool {
             EXPECT_TRUE(Out.Write(Part));
             throw 7;
         },
         TFileReplaceStep::rsWriter, "неизвестная ошибка"},
    };
    const fs::path Path = Dir / "keep.bin";
    for (const TCase& C : Cases) {
        WriteAll(Path, Old);
        TFileReplaceError Error;
        EXPECT_FALSE(SaveWholeFile(Path, C.Writer, Error)) << C.Name;
        EXPECT_EQ(Error.Step, C.Step) << C.Name;
        EXPECT_EQ(Error.Reason, C.Reason) << C.Name;
        EXPECT_EQ(Error.Errno, 0) << C.Name;
        EXPECT_EQ(ReadAll(Path), Old) << C.Name;
        EXPECT_EQ(Listing(), std::vector<std::string>{"keep.bin"}) << C.Name;
    }
}

TEST_F(FileReplaceTest, APlaceTheFileCannotTakeIsRefusedWithTheSystemsReason) {
    WriteAll(Dir / "plain", "a file, no folder");
    fs::create_directories(Dir / "folder.txt" / "inside");
    struct TCase {
        fs::path Path;
        int Errno;  // 0: any the system gives
    };
    const TCase Cases[] = {
        {Dir / "folder.txt", EISDIR},
        {Dir / "folder.txt" / "", EISDIR},
        {Dir / "missing" / "x.txt", ENOENT},
        {Dir / "plain" / "x.txt", 0},  // ENOTDIR on POSIX, "path not found" on Windows
    };
    for (const TCase& C : Cases) {
        TFileReplaceError Error;
        EXPECT_FALSE(SaveWholeFile(C.Path, std::string_view("new"), Error)) << C.Path;
        EXPECT_EQ(Error.Step, TFileReplaceStep::rsCreate) << C.Path;
        if (C.Errno != 0) {
            EXPECT_EQ(Error.Errno, C.Errno) << C.Path;
        }
        EXPECT_FALSE(Error.Reason.empty()) << C.Path;
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"folder.txt", "plain"}));
    EXPECT_EQ(ReadAll(Dir / "plain"), "a file, no folder");
    EXPECT_TRUE(fs::is_directory(Dir / "folder.txt" / "inside"));
    EXPECT_TRUE(fs::is_empty(Dir / "folder.txt" / "inside"));
    // The reason of a folder in the program's words, for callers to show.
    TFileReplaceError Error;
    EXPECT_FALSE(SaveWholeFile(Dir / "folder.txt", std::string_view("x"), Error));
    EXPECT_EQ(Error.Errno, EISDIR);
    EXPECT_EQ(Error.Reason, "это папка");
}

TEST_F(FileReplaceTest, ASaveRemovesTheLeftoversOfKilledSavesOfItsFileOnly) {
    const fs::path Path = Dir / "conf.txt";
    WriteAll(Path, "old");
    // A leftover is the file's full name, then ".tmp", then nothing or digits alone.
    const std::vector<std::string> Leftovers = {"conf.txt.tmp", "conf.txt.tmp0", "conf.txt.tmp7",
                                                "conf.txt.tmp123"};
    // Each of these misses that pattern in one way: a letter or a sign where digits belong, a cut
    // suffix, or a stem that differs from "conf.txt" at its start or end.
    const std::vector<std::string> Others = {"conf.txt.tmpx",  "conf.txt.tmp7x", "conf.txt.tmp-1",
                                             "conf.txt.tm1",   "other.tmp3",     "conf.tmp3",
                                             "xconf.txt.tmp3", "conf.txt2.tmp1"};
    for (const std::string& Name : Leftovers) WriteAll(Dir / Name, "left by a killed save");
    for (const std::string& Name : Others) WriteAll(Dir / Name, "another file");
    fs::create_directory(Dir / "conf.txt.tmp9");  // a folder of that name is no leftover
    WriteAll(Dir / "conf.txt.tmp9" / "inside", "kept");

    TFileReplaceError Error;
    ASSERT_TRUE(SaveWholeFile(Path, std::string_view("new"), Error)) << Error.Reason;
    EXPECT_EQ(ReadAll(Path), "new");
    std::vector<std::string> Expected = Others;
    Expected.insert(Expected.end(), {"conf.txt", "conf.txt.tmp9"});
    // Listing returns sorted names, so the expected ones must be in the same order to compare
    // equal.
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Listing(), Expected);
    for (const std::string& Name : Others) EXPECT_EQ(ReadAll(Dir / Name), "another file") << Name;
    EXPECT_EQ(ReadAll(Dir / "conf.txt.tmp9" / "inside"), "kept");

    // A failed save removes them too: they are no use to anybody.
    WriteAll(Dir / "conf.txt.tmp4", "left by a killed save");
    // The writer fails at once, yet the listing must match the earlier one, which means that
    // "conf.txt.tmp4" is gone and nothing else is.
    EXPECT_FALSE(SaveWholeFile(
        Path, [](TFileSink&) { return false; }, Error));
    EXPECT_EQ(Listing(), Expected);
    EXPECT_EQ(ReadAll(Path), "new");
}

TEST_F(FileReplaceTest, ARelativePathIsSavedInTheCurrentFolder) {
    const fs::path Before = fs::current_path();
    fs::current_path(Dir);
    // A bare file name has no folder part, so the leftover is found only if the save searches the
    // current folder.
    WriteAll("rel.txt.tmp2", "left by a killed save");
    TFileReplaceError Error;
    const bool Saved = SaveWholeFile("rel.txt", std::string_view("relative"), Error);
    // The current folder belongs to the whole process, so it is put back before any assertion can
    // end the test and before the fixture removes Dir.
    fs::current_path(Before);
    ASSERT_TRUE(Saved) << Error.Reason;
    EXPECT_EQ(ReadAll(Dir / "rel.txt"), "relative");
    EXPECT_EQ(Listing(), std::vector<std::string>{"rel.txt"});
}

// A new file is saved whole and never over another, and leaves other saves of its name alone.
TEST_F(FileReplaceTest, ANewFileNeverTakesATakenName) {
    const fs::path Path = Dir / "entry.txt";
    TFileReplaceError Error;
    ASSERT_TRUE(SaveNewFile(Path, "first", Error)) << Error.Reason;
    EXPECT_EQ(ReadAll(Path), "first");
    EXPECT_FALSE(SaveNewFile(Path, "second", Error));
    EXPECT_EQ(Error.Step, TFileReplaceStep::rsReplace);
    EXPECT_EQ(Error.Errno, EEXIST) << Error.Reason;
    EXPECT_EQ(ReadAll(Path), "first");
    EXPECT_EQ(Listing(), std::vector<std::string>{"entry.txt"});

    // Another program's save of the same name in progress keeps its temporary files.
    for (const char* Name : {"other.txt.tmp", "other.txt.tmp123"}) WriteAll(Dir / Name, "theirs");
    ASSERT_TRUE(SaveNewFile(Dir / "other.txt", "mine", Error)) << Error.Reason;
    EXPECT_EQ(ReadAll(Dir / "other.txt"), "mine");
    EXPECT_EQ(ReadAll(Dir / "other.txt.tmp"), "theirs");
    EXPECT_EQ(ReadAll(Dir / "other.txt.tmp123"), "theirs");
    EXPECT_EQ(Listing().size(), 4U);

    // The names such saves may leave behind, and the file each was for.
    EXPECT_EQ(NumberedTempTarget(Dir / "a.txt.tmp12"), Dir / "a.txt");
    EXPECT_EQ(NumberedTempTarget("a.tmp1.tmp2"), fs::path("a.tmp1"));
    for (const char* Other : {"a.txt.tmp", "a.txt.tmpx", "a.txt.tmp1x", ".tmp1", "a.txt"})
        EXPECT_TRUE(NumberedTempTarget(Dir / Other).empty()) << Other;

    EXPECT_FALSE(SaveNewFile(Dir / "missing" / "entry.txt", "x", Error));
    EXPECT_EQ(Error.Errno, ENOENT) << Error.Reason;
}

// Saves of one name at once: one takes it whole, every other is told the name is taken.
TEST_F(FileReplaceTest, SavesOfOneNameAtOnceLeaveOneWholeFile) {
    constexpr int kSavers = 8;
    const fs::path Path = Dir / "entry.txt";
    std::vector<TFileReplaceError> Errors(kSavers);
    // These are ints because the threads write neighbouring elements at once; a vector of bool
    // packs its elements into shared words, and that would be a data race.
    std::vector<int> Saved(kSavers, 0);
    std::vector<std::thread> Savers;
    Savers.reserve(kSavers);
    for (int i = 0; i < kSavers; ++i)
        Savers.emplace_back([&, i] {
            // The index is captured by value, so each thread keeps its own slot and letter: saver
            // 3 writes 4000 times 'd'.
            Saved[i] = SaveNewFile(Path, std::string(4000, static_cast<char>('a' + i)), Errors[i]);
        });
    // The results may be read only after every thread has ended.
    for (std::thread& T : Savers) T.join();
    int Winner = -1;
    for (int i = 0; i < kSavers; ++i) {
        if (Saved[i] != 0) {
            EXPECT_EQ(Winner, -1) << "two saves took the name";
            Winner = i;
        } else {
            EXPECT_EQ(Errors[i].Errno, EEXIST) << Errors[i].Reason;
        }
    }
    // This must stop the test, because the next check derives the expected letter from Winner.
    ASSERT_NE(Winner, -1);
    EXPECT_EQ(ReadAll(Path), std::string(4000, static_cast<char>('a' + Winner)));
    EXPECT_EQ(Listing(), std::vector<std::string>{"entry.txt"});
}

}  // namespace
