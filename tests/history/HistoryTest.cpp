// The device history: entry names, entry files read back and refused, what changed in words, the
// folder's rules (identical readings once, the order kept, the limit) and the user's data folder.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/uCommonUtils.h"
#include "config/uConfigForms.h"
#include "history/uHistory.h"
#include "platform/uDataFolder.h"
#include "support/TestFolder.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The time is passed to Keep rather than read from a clock, so the tests can state exact entry
// names. Its 123 milliseconds are not zero, which shows that the name carries them.
constexpr int64_t kT0 = 1798252876123;  // 2026-12-26 02:41:16.123 UTC

// The rows of a table as a read of the simulator's device gives them.
THistoryTable SampleTable(uint32_t ID = 12345) {
    // No connection is needed: the device made with nullptr only gives TRows its row layout, and
    // the loop below replaces the cells.
    TDev Dev(nullptr);
    TRows Rows(Dev);
    THistoryTable T = HistoryTableOf(Rows, ID, "1.02");
    const std::vector<std::string>& Names = HistoryRowNames();
    // Both hoses get the same text in a row, such as a4 and a4 in row 4, and it differs from row
    // to row, so a value that lands in the wrong row shows up.
    for (size_t n = 0; n < Names.size(); ++n)
        T.Cells[n] = {"a" + std::to_string(n), "a" + std::to_string(n)};
    // The one row whose hoses differ, so tests can tell hose 1 (5) from hose 2 (6). Tests that
    // need a changed configuration edit this row.
    T.Cells[0] = {"5", "6"};  // the network address row
    return T;
}

// Finds the row by its printed name, so the tests do not depend on row positions. An unknown name
// fails the test without stopping it, and the 0 returned is still a valid index for the caller.
size_t RowOf(const std::string& Name) {
    const std::vector<std::string>& Names = HistoryRowNames();
    for (size_t n = 0; n < Names.size(); ++n)
        if (Names[n] == Name) return n;
    ADD_FAILURE() << "no row " << Name;
    return 0;
}

// A history folder of the test's own, removed afterwards.
class HistoryTest : public ::testing::Test {
protected:
    HistoryTest() {
        Dir = TestFolder("kv-history");
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    ~HistoryTest() override {
        std::error_code Ignored;
        fs::remove_all(Dir, Ignored);
    }

    fs::path Dir;
};

TEST(HistoryNames, NameTellsTimeAndKindAndNothingElseIsAnEntry) {
    EXPECT_EQ(HistoryEntryName(kT0, THistoryKind::hkRead), "20261226-024116.123Z-read.txt");
    EXPECT_EQ(HistoryEntryName(kT0 + 1, THistoryKind::hkWritten),
              "20261226-024116.124Z-written.txt");
    for (const THistoryKind Kind : {THistoryKind::hkRead, THistoryKind::hkWritten}) {
        // Each time must survive the way into a name and back to the millisecond: the epoch
        // itself, the sample time, and a leap day in a century year, which tests the calendar
        // arithmetic both ways.
        for (const int64_t T : {int64_t{0}, kT0, int64_t{951782400000} /* 2000-02-29 */}) {
            const std::optional<THistoryEntry> E = ParseHistoryEntryName(HistoryEntryName(T, Kind));
            ASSERT_TRUE(E);
            EXPECT_EQ(E->TimeMs, T);
            EXPECT_EQ(E->Kind, Kind);
        }
    }
    // Each name breaks the form in some way: something after the extension or no extension, an
    // unknown kind, month 13, February 30, hour 24, minute 60, a misplaced hyphen, no Z, a letter
    // for a digit, a path in front. February 30 shows that the day is checked against its month,
    // not just against 31.
    for (const char* Bad : {"", "20261226-024116.123Z-read.txt.tmp", "20261226-024116.123Z-read",
                            "20261226-024116.123Z-kept.txt", "20261230-024116.123Z-read.txt ",
                            "20261326-024116.123Z-read.txt", "20260230-024116.123Z-read.txt",
                            "20261226-244116.123Z-read.txt", "20261226-026016.123Z-read.txt",
                            "2026122-6024116.123Z-read.txt", "20261226-024116.123-read.txt",
                            "x0261226-024116.123Z-read.txt", "../20261226-024116.123Z-read.txt"})
        EXPECT_FALSE(ParseHistoryEntryName(Bad)) << Bad;
}

TEST(HistoryEntries, AnEntryIsTheTableReadAllPrintsAndReadsBack) {
    const THistoryTable T = SampleTable();
    const std::string Text = HistoryEntryText(T, THistoryKind::hkWritten, kT0);
    // A comment line first, then the table form itself, which write-all takes.
    EXPECT_EQ(Text.rfind("# История Kvset540: записано ", 0), 0U) << Text;
    // The same text goes through two parsers. ParseTableInput must accept it, comment line
    // included, and gives the ID as text; ParseHistoryEntry must restore a table equal to the one
    // written.
    TTableInput Input;
    std::string Error;
    ASSERT_TRUE(ParseTableInput(Text, HistoryRowNames(), Input, Error)) << Error;
    EXPECT_EQ(Input.IdText, "12345");
    EXPECT_EQ(Input.Cells, T.Cells);
    THistoryTable Back;
    ASSERT_TRUE(ParseHistoryEntry(Text, "e.txt", Back, Error)) << Error;
    EXPECT_EQ(Back, T);
}

TEST(HistoryEntries, MalformedEntriesAreRefusedWithTheirPlace) {
    struct TCase {
        std::string Text;
        std::string Says;
    };
    // Says is the part of the message that locates the trouble: the missing ID, the line number,
    // or the file name given by the caller. An ID of 12a or 0 counts as no ID at all. The last
    // text is built with an explicit length because its zero byte would otherwise end the string.
    const std::vector<TCase> Cases = {
        {"Сетевой адрес  5  6\n", "нет ID-номера"},
        {"ID-номер: 12a\nСетевой адрес  5  6\n", "нет ID-номера"},
        {"ID-номер: 0\n", "нет ID-номера"},
        {"ID-номер: 5\nЧто-то  1  2\n", "строка 2"},
        {"ID-номер: 5\nСетевой адрес  1  2  3\n", "строка 2"},
        {"{\"id\": 5, \"rows\": [", "e.txt"},
        {"ID-номер: 5\nСетевой адрес  \"5\n", "строка 2"},
        {std::string("ID-номер: 5\n") + std::string("\0\xff\xfe", 3), "e.txt"},
    };
    for (const TCase& C : Cases) {
        THistoryTable T;
        std::string Error;
        EXPECT_FALSE(ParseHistoryEntry(C.Text, "e.txt", T, Error)) << C.Text;
        EXPECT_NE(Error.find(C.Says), std::string::npos) << Error;
    }
}

TEST_F(HistoryTest, AFileTooLargeOrMissingIsNoEntry) {
    THistoryTable T;
    std::string Error;
    EXPECT_FALSE(ReadHistoryEntry(Dir / "none.txt", T, Error));
    EXPECT_NE(Error.find("none.txt"), std::string::npos);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read. The text after the ID is one long line of # signs, and the message
    // checked below shows that size is the reason for the refusal.
    std::ofstream(Dir / "big.txt") << "ID-номер: 5\n" << std::string(70000, '#') << "\n";
    EXPECT_FALSE(ReadHistoryEntry(Dir / "big.txt", T, Error));
    EXPECT_NE(Error.find("слишком большой"), std::string::npos) << Error;
}

TEST(HistoryChanges, ChangesAreSaidInTheTablesWords) {
    const THistoryTable Before = SampleTable();
    const size_t Address = RowOf("Сетевой адрес");
    const size_t Counter = RowOf("Суммарный литровый счетчик");
    // Row 0 stands for "none found", which the assertion after the block relies on. If several
    // rows are linked, the last one is used.
    size_t Linked = 0;
    {
        TDev Dev(nullptr);
        TRows Rows(Dev);
        for (size_t n = 0; n < Rows.Rows.size(); ++n)
            if (Rows.Rows[n].Linked) Linked = n;
    }
    ASSERT_NE(Linked, 0U);
    const std::string LinkedName = HistoryRowNames()[Linked];
    struct TCase {
        std::function<void(THistoryTable&)> Change;
        std::vector<std::string> Says;
    };
    // Each case edits a copy of Before and lists the exact lines expected, in order. Hose 2's
    // address going from 6 to 7 gives one line for hose 2; an emptied cell is shown as a dash.
    const std::vector<TCase> Cases = {
        {[](THistoryTable&) {}, {}},
        {[&](THistoryTable& T) { T.Cells[Address][1] = "7"; }, {"Рукав 2: Сетевой адрес 6 → 7"}},
        {[&](THistoryTable& T) {
             T.Cells[Address] = {"", "8"};
         },
         {"Рукав 1: Сетевой адрес 5 → —", "Рукав 2: Сетевой адрес 6 → 8"}},
        // The counter is a reading, not configuration.
        {[&](THistoryTable& T) {
             T.Cells[Counter] = {"1", "2"};
         },
         {}},
        // One value for both hoses is said once; two different ones by hose.
        {[&](THistoryTable& T) {
             T.Cells[Linked] = {"x", "x"};
         },
         {LinkedName + " " + Before.Cells[Linked][0] + " → x"}},
        {[&](THistoryTable& T) { T.Cells[Linked][1] = "y"; },
         {"Рукав 2: " + LinkedName + " " + Before.Cells[Linked][1] + " → y"}},
        {[](THistoryTable& T) { T.Version = "1.03"; }, {"Версия ПО: 1.02 → 1.03"}},
        // A version one of them does not carry is not known to differ.
        {[](THistoryTable& T) { T.Version.clear(); }, {}},
        {[](THistoryTable& T) { T.ID = 7; }, {"ID-номер: 12345 → 7"}},
    };
    for (size_t i = 0; i < Cases.size(); ++i) {
        // A fresh copy for every case, so that changes do not add up from one case to the next.
        THistoryTable After = Before;
        Cases[i].Change(After);
        EXPECT_EQ(HistoryChanges(Before, After), Cases[i].Says) << "case " << i;
    }
    // Tables of another length (an entry of fewer rows) are compared row by row, not refused.
    THistoryTable Short = Before;
    // Only the address row is left, and it is equal in both tables, so whatever is reported comes
    // from the rows that Short lacks.
    Short.Cells.resize(1);
    EXPECT_FALSE(HistoryChanges(Short, Before).empty());
}

TEST_F(HistoryTest, IdenticalReadingsAreKeptOnceAndWritesAlways) {
    // THistory works on the folder it is given, and Keep files the table under the device's ID,
    // here 12345.
    const THistory H(Dir);
    THistoryTable T = SampleTable();
    std::string Error;
    bool Kept = false;
    ASSERT_TRUE(H.Keep(T, THistoryKind::hkRead, kT0, Error, &Kept)) << Error;
    EXPECT_TRUE(Kept);
    // The same configuration again, with another counter: kept once.
    T.Cells[RowOf("Суммарный литровый счетчик")] = {"999", "1"};
    // Skipping a reading is a success: Keep returns true and only Kept tells that no entry was
    // written. A caller must not take false in Kept for an error.
    ASSERT_TRUE(H.Keep(T, THistoryKind::hkRead, kT0 + 10, Error, &Kept));
    EXPECT_FALSE(Kept);
    ASSERT_TRUE(H.Keep(T, THistoryKind::hkWritten, kT0 + 20, Error, &Kept));
    EXPECT_TRUE(Kept);
    // Still the same configuration, now with a written entry in the folder as well, so this
    // reading is skipped too.
    ASSERT_TRUE(H.Keep(T, THistoryKind::hkRead, kT0 + 30, Error, &Kept));
    EXPECT_FALSE(Kept);
    // A change in one hose's address is enough to make the next reading a new entry.
    T.Cells[0][1] = "9";
    ASSERT_TRUE(H.Keep(T, THistoryKind::hkRead, kT0 + 40, Error, &Kept));
    EXPECT_TRUE(Kept);

    const std::vector<THistoryEntry> E = H.List(12345);
    ASSERT_EQ(E.size(), 3U);
    EXPECT_EQ(E[0].Name, HistoryEntryName(kT0, THistoryKind::hkRead));
    EXPECT_EQ(E[1].Name, HistoryEntryName(kT0 + 20, THistoryKind::hkWritten));
    EXPECT_EQ(E[2].Name, HistoryEntryName(kT0 + 40, THistoryKind::hkRead));
    THistoryTable Back;
    ASSERT_TRUE(ReadHistoryEntry(E[2].Path, Back, Error)) << Error;
    // The counter does not decide whether a reading is kept, but it is stored: T holds 999 and 1
    // there, and the entry read back equals T.
    EXPECT_EQ(Back, T);
    EXPECT_EQ(H.Devices(), std::vector<uint32_t>{12345});
    EXPECT_EQ(E[2].Path.parent_path(), Dir / "12345");
}

TEST_F(HistoryTest, AClockSetBackKeepsTheOrderAndOtherFilesAreLeftAlone) {
    const THistory H(Dir);
    std::string Error;
    THistoryTable T = SampleTable();
    ASSERT_TRUE(H.Keep(T, THistoryKind::hkWritten, kT0, Error));
    // The time is part of the file name, so a second entry at the same millisecond would have the
    // same name. Keep moves it to kT0 + 1, and the next one, a minute earlier by the clock, to kT0
    // + 2, so that sorting by time still gives the order of keeping.
    ASSERT_TRUE(H.Keep(T, THistoryKind::hkWritten, kT0, Error));          // the same millisecond
    ASSERT_TRUE(H.Keep(T, THistoryKind::hkWritten, kT0 - 60000, Error));  // a minute back
    std::ofstream(Dir / "12345" / "notes.txt") << "mine";
    // A folder whose name is a valid entry name: List must look at the file type as well as the
    // name.
    fs::create_directories(Dir / "12345" / HistoryEntryName(kT0 + 5, THistoryKind::hkRead));
    // The name 007 is all digits but not how the number 7 is written, so Devices must not report
    // it; x is not a number at all.
    fs::create_directories(Dir / "007");
    fs::create_directories(Dir / "x");
    const std::vector<THistoryEntry> E = H.List(12345);
    ASSERT_EQ(E.size(), 3U);
    EXPECT_EQ(E[0].TimeMs, kT0);
    EXPECT_EQ(E[1].TimeMs, kT0 + 1);
    EXPECT_EQ(E[2].TimeMs, kT0 + 2);
    EXPECT_TRUE(fs::exists(Dir / "12345" / "notes.txt"));
    EXPECT_EQ(H.Devices(), std::vector<uint32_t>{12345});
}

TEST_F(HistoryTest, TheFolderKeepsTheNewestEntriesUpToTheLimit) {
    const THistory H(Dir);
    std::string Error;
    THistoryTable T = SampleTable();
    for (size_t i = 0; i < kHistoryLimit + 3; ++i) {
        // A different address each time, since identical readings would be skipped and the limit
        // never reached.
        T.Cells[0][0] = std::to_string(i);
        ASSERT_TRUE(H.Keep(T, THistoryKind::hkRead, kT0 + static_cast<int64_t>(i) * 1000, Error));
    }
    const std::vector<THistoryEntry> E = H.List(12345);
    ASSERT_EQ(E.size(), kHistoryLimit);
    // Three entries too many were kept, so those at 0, 1 and 2 seconds are gone and the oldest
    // left is the one at 3 seconds.
    EXPECT_EQ(E.front().TimeMs, kT0 + 3000);
    THistoryTable Newest;
    ASSERT_TRUE(ReadHistoryEntry(E.back().Path, Newest, Error));
    EXPECT_EQ(Newest.Cells[0][0], std::to_string(kHistoryLimit + 2));
}

// Only a regular file is an entry: a link with an entry's name (here to an entry outside the
// device's folder), a pipe and a folder are neither listed, nor reviewed, nor read by name; no
// name reaches outside the device's folder.
TEST_F(HistoryTest, OnlyRegularFilesInTheDevicesFolderAreEntries) {
    const THistory H(Dir);
    std::string Error;
    const THistoryTable T = SampleTable();
    ASSERT_TRUE(H.Keep(T, THistoryKind::hkRead, kT0, Error)) << Error;
    const fs::path Folder = H.DeviceFolder(12345);
    THistoryTable Outside = T;
    Outside.Cells[0] = {"77", "78"};
    const fs::path Target = Dir / "outside.txt";
    std::ofstream(Target) << HistoryEntryText(Outside, THistoryKind::hkRead, kT0 + 1);
    const fs::path Link = Folder / HistoryEntryName(kT0 + 1, THistoryKind::hkRead);
    const fs::path Pipe = Folder / HistoryEntryName(kT0 + 2, THistoryKind::hkRead);
    const fs::path Sub = Folder / HistoryEntryName(kT0 + 3, THistoryKind::hkRead);
    std::error_code Ec;
    fs::create_symlink(Target, Link, Ec);
    const bool Linked = !Ec;  // Windows lets only some users make links
#ifndef _WIN32
    ASSERT_TRUE(Linked) << Ec.message();
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
#endif
    fs::create_directories(Sub);

    const std::vector<THistoryEntry> E = H.List(12345);
    ASSERT_EQ(E.size(), 1U);
    EXPECT_EQ(E[0].Name, HistoryEntryName(kT0, THistoryKind::hkRead));
    const std::vector<THistoryListed> R = H.Review(12345);
    ASSERT_EQ(R.size(), 1U);
    EXPECT_EQ(R[0].Entry.Name, E[0].Name);

    std::vector<fs::path> NoEntries = {Sub};
    if (Linked) NoEntries.push_back(Link);
#ifndef _WIN32
    NoEntries.push_back(Pipe);  // opened without waiting for a writer
#endif
    for (const fs::path& P : NoEntries) {
        THistoryTable Back;
        Error.clear();
        EXPECT_FALSE(ReadHistoryEntry(P, Back, Error)) << P;
        EXPECT_NE(Error.find("не файл записи истории"), std::string::npos) << Error;
        EXPECT_NE(Back, Outside) << P;
    }

    // Names as a user gives them: none with a folder in front or a step up is an entry's.
    for (const std::string& Name :
         {"../12345/" + E[0].Name, "12345/" + E[0].Name, E[0].Name + "/..", "./" + E[0].Name})
        EXPECT_FALSE(ParseHistoryEntryName(Name)) << Name;
}

// A damaged entry (not a table, or too large to be one) is listed with its reason; what changed
// is said against the next older entry that could be read, past every damaged one.
TEST_F(HistoryTest, WhatChangedSkipsDamagedEntries) {
    const THistory H(Dir);
    std::string Error;
    const fs::path Folder = H.DeviceFolder(12345);
    THistoryTable First = SampleTable();
    THistoryTable Later = First;
    Later.Cells[RowOf("Сетевой адрес")][1] = "7";
    const auto Damage = [&](int64_t TimeMs, const std::string& Text) {
        const fs::path P = Folder / HistoryEntryName(TimeMs, THistoryKind::hkRead);
        std::ofstream(P) << Text;
        return PathUtf8(P.filename());
    };
    fs::create_directories(Folder);
    const std::string Oldest = Damage(kT0, "not a table\n");
    ASSERT_TRUE(H.Keep(First, THistoryKind::hkRead, kT0 + 1000, Error)) << Error;
    Damage(kT0 + 2000, "ID-номер: 12345\n" + std::string(70000, '#'));
    ASSERT_TRUE(H.Keep(Later, THistoryKind::hkWritten, kT0 + 3000, Error)) << Error;
    const std::string Newest = Damage(kT0 + 4000, "ID-номер: 12345\nЧто-то  1  2\n");
    // The newest entry damaged: a reading of the same configuration is kept again.
    bool Kept = false;
    ASSERT_TRUE(H.Keep(Later, THistoryKind::hkRead, kT0 + 5000, Error, &Kept)) << Error;
    EXPECT_TRUE(Kept);

    const std::vector<THistoryListed> R = H.Review(12345);
    ASSERT_EQ(R.size(), 6U);
    for (const size_t Damaged : {0U, 2U, 4U}) {
        EXPECT_FALSE(R[Damaged].Read) << Damaged;
        EXPECT_TRUE(R[Damaged].Changes.empty()) << Damaged;
    }
    EXPECT_NE(R[0].Error.find(Oldest), std::string::npos) << R[0].Error;
    EXPECT_NE(R[2].Error.find("слишком большой"), std::string::npos) << R[2].Error;
    EXPECT_NE(R[4].Error.find("строка 2"), std::string::npos) << R[4].Error;
    EXPECT_NE(R[4].Error.find(Newest), std::string::npos) << R[4].Error;
    EXPECT_TRUE(R[1].Read);
    EXPECT_TRUE(R[1].First);  // the older one is damaged: nothing to compare with
    EXPECT_TRUE(R[1].Changes.empty());
    EXPECT_TRUE(R[3].Read);
    EXPECT_FALSE(R[3].First);
    EXPECT_EQ(R[3].Changes, std::vector<std::string>{"Рукав 2: Сетевой адрес 6 → 7"});
    EXPECT_EQ(R[3].Entry.Kind, THistoryKind::hkWritten);
    EXPECT_TRUE(R[5].Read);
    EXPECT_FALSE(R[5].First);
    EXPECT_TRUE(R[5].Changes.empty());  // the same as the written one before the damaged one
    EXPECT_EQ(R[5].Entry.Name, HistoryEntryName(kT0 + 5000, THistoryKind::hkRead));
}

// Programs keeping entries of one device at the same moment each keep theirs, whole; what a
// killed keep left long ago goes, what one in progress has written stays.
TEST_F(HistoryTest, KeepsAtTheSameMomentAreAllKept) {
    const THistory H(Dir);
    constexpr int kKeepers = 6, kEach = 5;
    // Both vectors have their full size before the threads start, and each thread writes only to
    // its own element, so no lock is needed. Failures are counted there and checked after the
    // join.
    std::vector<std::string> Errors(kKeepers);
    std::vector<int> Failed(kKeepers, 0);
    std::vector<std::thread> Keepers;
    Keepers.reserve(kKeepers);
    for (int k = 0; k < kKeepers; ++k)
        Keepers.emplace_back([&, k] {
            THistoryTable T = SampleTable();
            for (int i = 0; i < kEach; ++i) {
                // A value of its own for every entry: keeper 2's fourth is 203. This holds while
                // kEach stays at or below 100.
                T.Cells[0][0] = std::to_string(k * 100 + i);
                // All threads ask for the same time and kind, hence the same name, so each Keep
                // has to find a free later millisecond without overwriting another's entry.
                if (!H.Keep(T, THistoryKind::hkWritten, kT0, Errors[k])) ++Failed[k];
            }
        });
    for (std::thread& T : Keepers) T.join();
    for (int k = 0; k < kKeepers; ++k) EXPECT_EQ(Failed[k], 0) << Errors[k];
    const std::vector<THistoryEntry> E = H.List(12345);
    ASSERT_EQ(E.size(), static_cast<size_t>(kKeepers * kEach));
    std::vector<std::string> Addresses;
    for (const THistoryEntry& Entry : E) {
        THistoryTable Back;
        std::string Error;
        ASSERT_TRUE(ReadHistoryEntry(Entry.Path, Back, Error)) << Error;
        Addresses.push_back(Back.Cells[0][0]);
    }
    std::sort(Addresses.begin(), Addresses.end());
    // In a sorted list, unique returns the end only if no value occurs twice. Together with the
    // count of 30, this shows that no entry was lost or replaced by a copy of another.
    EXPECT_EQ(std::unique(Addresses.begin(), Addresses.end()), Addresses.end());

    const fs::path Folder = Dir / "12345";
    const std::string Entry = HistoryEntryName(kT0 - 5, THistoryKind::hkRead);
    // All four are made old, yet only .tmp1 and .tmp2 may be removed: .tmpx does not end in a
    // number, and notes.txt is not an entry name, so neither is a leftover of Keep.
    for (const std::string& Name :
         {Entry + ".tmp1", Entry + ".tmp2", Entry + ".tmpx", std::string("notes.txt.tmp3")}) {
        std::ofstream(Folder / Name) << "left";
        // Set after the stream is closed, because writing would bring the file's time back to now.
        fs::last_write_time(Folder / Name,
                            fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
    // It has the same form of name as the leftovers but a current time, so age alone protects it.
    std::ofstream(Folder / (Entry + ".tmp9")) << "in progress";
    std::string Error;
    // Clearing leftovers is part of Keep, so one more entry is enough to set it off.
    ASSERT_TRUE(H.Keep(SampleTable(), THistoryKind::hkWritten, kT0, Error)) << Error;
    EXPECT_FALSE(fs::exists(Folder / (Entry + ".tmp1")));
    EXPECT_FALSE(fs::exists(Folder / (Entry + ".tmp2")));
    for (const std::string& Name :
         {Entry + ".tmp9", Entry + ".tmpx", std::string("notes.txt.tmp3")})
        EXPECT_TRUE(fs::exists(Folder / Name)) << Name;
}

// A simulator's folder is "sim-" and its ID, a name no device's folder (the ID's digits) has;
// every other name is neither's.
TEST(HistoryFolders, TheSimulatorsFolderIsNamedApartFromEveryDevicesFolder) {
    const struct {
        THistoryDevice Device;
        std::string Name;
    } Folders[] = {{{12345, THistorySource::hsDevice}, "12345"},
                   {{12345, THistorySource::hsSimulator}, "sim-12345"},
                   {{1, THistorySource::hsSimulator}, "sim-1"},
                   {{4294967295U, THistorySource::hsSimulator}, "sim-4294967295"}};
    for (const auto& F : Folders) {
        SCOPED_TRACE(F.Name);
        EXPECT_EQ(HistoryFolderName(F.Device), F.Name);
        EXPECT_EQ(HistoryFolderOf(F.Name), F.Device);
        EXPECT_EQ(HistoryDeviceOf(F.Name).has_value(), F.Device.Source == THistorySource::hsDevice);
    }
    for (const std::string Name :
         {"sim-", "sim-0", "sim-012", "SIM-12", "Sim-12", "sim12", "sim-12x", "sim--12", "sim-+12",
          "sim- 12", "simulator-12", "sim-sim-12", "0", "012", "", "sim-4294967296"})
        EXPECT_FALSE(HistoryFolderOf(Name)) << Name;
}

// The simulator's entries are kept in its folder of their ID, apart from the device's of the same
// ID, each folder with its own rules (an identical reading is against the folder's newest entry);
// the lists name and mark each, and what changed is within each folder.
TEST_F(HistoryTest, TheSimulatorsEntriesAreKeptApartAndListedAsItsOwn) {
    const THistory H(Dir);
    const THistoryDevice Sim{12345, THistorySource::hsSimulator};
    const THistoryTable T1 = SampleTable();
    THistoryTable T2 = T1;
    T2.Cells[RowOf("Сетевой адрес")][1] = "7";
    THistoryTable T3 = T1;
    T3.Cells[RowOf("Сетевой адрес")][0] = "9";
    std::string Error;
    bool Kept = false;
    ASSERT_TRUE(H.Keep(THistorySource::hsSimulator, T1, THistoryKind::hkRead, kT0, Error)) << Error;
    ASSERT_TRUE(H.Keep(T2, THistoryKind::hkRead, kT0 + 10, Error)) << Error;
    ASSERT_TRUE(H.Keep(THistorySource::hsSimulator, T3, THistoryKind::hkWritten, kT0 + 20, Error));
    // The simulator's newest is T3: read again it is not kept there, but it is the device's news.
    ASSERT_TRUE(
        H.Keep(THistorySource::hsSimulator, T3, THistoryKind::hkRead, kT0 + 25, Error, &Kept));
    EXPECT_FALSE(Kept);
    ASSERT_TRUE(H.Keep(THistorySource::hsDevice, T3, THistoryKind::hkRead, kT0 + 30, Error, &Kept));
    EXPECT_TRUE(Kept);
    ASSERT_TRUE(
        H.Keep(THistorySource::hsSimulator, SampleTable(7), THistoryKind::hkRead, kT0, Error));

    const std::vector<THistoryEntry> Device = H.List(12345);
    ASSERT_EQ(Device.size(), 2U);
    const std::vector<THistoryEntry> Simulated = H.List(Sim);
    ASSERT_EQ(Simulated.size(), 2U);
    for (const THistoryEntry& E : Device) {
        EXPECT_EQ(E.Path.parent_path(), Dir / "12345");
        EXPECT_EQ(E.Device, (THistoryDevice{12345, THistorySource::hsDevice}));
    }
    for (const THistoryEntry& E : Simulated) {
        EXPECT_EQ(E.Path.parent_path(), Dir / "sim-12345");
        EXPECT_EQ(E.Device, Sim);
    }
    EXPECT_EQ(H.Devices(), std::vector<uint32_t>{12345});
    EXPECT_EQ(H.Folders(),
              (std::vector<THistoryDevice>{
                  {7, THistorySource::hsSimulator}, {12345, THistorySource::hsDevice}, Sim}));

    // Both folders of the ID by time; each entry against the one before in its own folder.
    const std::vector<THistoryListed> All = H.ReviewAll(12345);
    ASSERT_EQ(All.size(), 4U);
    const struct {
        int64_t TimeMs;
        std::string What;
        bool First;
        std::vector<std::string> Changes;
    } Expected[] = {{kT0, "считано (симулятор)", true, {}},
                    {kT0 + 10, "считано", true, {}},
                    {kT0 + 20, "записано (симулятор)", false, HistoryChanges(T1, T3)},
                    {kT0 + 30, "считано", false, HistoryChanges(T2, T3)}};
    for (size_t i = 0; i < All.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(All[i].Read) << All[i].Error;
        EXPECT_EQ(All[i].Entry.TimeMs, Expected[i].TimeMs);
        EXPECT_EQ(HistoryWhatText(All[i].Entry), Expected[i].What);
        EXPECT_EQ(All[i].First, Expected[i].First);
        EXPECT_EQ(All[i].Changes, Expected[i].Changes);
    }
    EXPECT_FALSE(HistoryChanges(T1, T3).empty());
    EXPECT_EQ(HistoryEntryRef(All[0].Entry), "sim-12345/" + All[0].Entry.Name);
    EXPECT_EQ(HistoryEntryRef(All[1].Entry), "12345/" + All[1].Entry.Name);

    // An entry as a list names it, or by its name and ID: the device's first, then the
    // simulator's.
    const std::string SimName = Simulated[0].Name;
    const std::string DeviceName = Device[0].Name;
    const struct {
        std::string Ref;
        uint32_t ID;
        std::optional<fs::path> Found;
    } Refs[] = {{"sim-12345/" + SimName, 0, Simulated[0].Path},
                {"sim-12345\\" + SimName, 0, Simulated[0].Path},
                {"12345/" + DeviceName, 0, Device[0].Path},
                {SimName, 12345, Simulated[0].Path},
                {DeviceName, 12345, Device[0].Path},
                {SimName, 0, std::nullopt},
                {"12345/" + SimName, 0, std::nullopt},
                {"sim-12345/" + DeviceName, 0, std::nullopt},
                {"sim-12345/../12345/" + DeviceName, 0, std::nullopt},
                {"sim-7/" + Simulated[1].Name, 0, std::nullopt},
                {"sim-8/" + SimName, 0, std::nullopt},
                {"x/" + SimName, 12345, std::nullopt}};
    for (const auto& R : Refs) {
        SCOPED_TRACE(R.Ref);
        const std::optional<THistoryEntry> E = H.Find(R.Ref, R.ID);
        EXPECT_EQ(E.has_value(), R.Found.has_value());
        EXPECT_EQ(E ? std::optional<fs::path>(E->Path) : std::nullopt, R.Found);
    }
}

TEST_F(HistoryTest, AFolderThatCannotBeMadeIsToldNotThrown) {
    std::ofstream(Dir / "file") << "x";
    std::string Error;
    // A plain file stands where the root folder should be, so the device's folder cannot be
    // created beneath it. The message must start with kHistoryNotKept and name the path.
    EXPECT_FALSE(THistory(Dir / "file").Keep(SampleTable(), THistoryKind::hkRead, kT0, Error));
    EXPECT_EQ(Error.rfind(kHistoryNotKept, 0), 0U) << Error;
    EXPECT_NE(Error.find("file"), std::string::npos) << Error;
    // An empty root, which is what UserDataFolder gives when it finds no folder, is refused as
    // well.
    EXPECT_FALSE(THistory({}).Keep(SampleTable(), THistoryKind::hkRead, kT0, Error));
    // Reading is milder than keeping: a folder that does not exist simply has no entries and no
    // devices.
    EXPECT_TRUE(THistory(Dir / "none").List(5).empty());
    EXPECT_TRUE(THistory(Dir / "none").Devices().empty());
}

#ifndef _WIN32
// The XDG rule for the data folder, with the environment restored afterwards.
TEST(HistoryDataFolder, XdgDataHomeElseHomesLocalShare) {
    // The value is copied because a later setenv may invalidate the pointer from getenv. An unset
    // variable gives nullopt, which keeps it apart from one set to an empty string.
    const auto Saved = [](const char* Name) -> std::optional<std::string> {
        const char* V = std::getenv(Name);
        return V != nullptr ? std::optional<std::string>(V) : std::nullopt;
    };
    const std::optional<std::string> Xdg = Saved("XDG_DATA_HOME"), Home = Saved("HOME");
    setenv("HOME", "/home/u", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(UserDataFolder(), fs::path("/data/Kvarel/Kvset540"));
    EXPECT_EQ(THistory::User().Root(), fs::path("/data/Kvarel/Kvset540/history"));
    // An empty or relative XDG_DATA_HOME counts as not set, so the folder under HOME is used.
    for (const char* Ignored : {"", "relative/data"}) {
        setenv("XDG_DATA_HOME", Ignored, 1);
        EXPECT_EQ(UserDataFolder(), fs::path("/home/u/.local/share/Kvarel/Kvset540"));
    }
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(UserDataFolder(), fs::path("/home/u/.local/share/Kvarel/Kvset540"));
    // With neither variable set there is nothing to build on, and the result is an empty path
    // rather than a relative one.
    unsetenv("HOME");
    EXPECT_TRUE(UserDataFolder().empty());
    // A variable that was not set before is removed again, not left empty. The checks above are
    // EXPECT, which does not leave the test on failure, so the restoring is still reached.
    const auto Restore = [](const char* Name, const std::optional<std::string>& V) {
        if (V)
            setenv(Name, V->c_str(), 1);
        else
            unsetenv(Name);
    };
    Restore("XDG_DATA_HOME", Xdg);
    Restore("HOME", Home);
}
#else
// The local application data folder, else the profile's AppData\Local.
TEST(HistoryDataFolder, LocalAppDataElseTheProfilesAppDataLocal) {
    const auto Saved = [](const wchar_t* Name) -> std::optional<std::wstring> {
        wchar_t Buffer[32768];
        const DWORD N = GetEnvironmentVariableW(Name, Buffer, 32768);
        // On success the returned length leaves out the closing null, so N characters are exactly
        // the value. A length of 0 is taken as not set.
        return N == 0 ? std::nullopt : std::optional<std::wstring>(std::wstring(Buffer, N));
    };
    const auto Local = Saved(L"LOCALAPPDATA"), Profile = Saved(L"USERPROFILE");
    SetEnvironmentVariableW(L"USERPROFILE", L"C:\\Users\\u");
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"D:\\Data");
    EXPECT_EQ(UserDataFolder(), fs::path(L"D:\\Data\\Kvarel\\Kvset540"));
    EXPECT_EQ(THistory::User().Root(), fs::path(L"D:\\Data\\Kvarel\\Kvset540\\history"));
    // A null value deletes the variable, which brings the profile folder into use. The restoring
    // at the end uses the same rule for variables that were not set.
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    EXPECT_EQ(UserDataFolder(), fs::path(L"C:\\Users\\u\\AppData\\Local\\Kvarel\\Kvset540"));
    SetEnvironmentVariableW(L"USERPROFILE", nullptr);
    EXPECT_TRUE(UserDataFolder().empty());
    SetEnvironmentVariableW(L"LOCALAPPDATA", Local ? Local->c_str() : nullptr);
    SetEnvironmentVariableW(L"USERPROFILE", Profile ? Profile->c_str() : nullptr);
}
#endif

}  // namespace
}  // namespace kv
