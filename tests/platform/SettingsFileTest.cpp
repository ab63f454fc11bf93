// The typed settings file: its syntax, value types, damaged files and safe rewriting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/uRegistryRead.h"
#include "platform/uSettingsFile.h"
#include "support/TestFolder.h"

using namespace kv;  // the program's names

namespace fs = std::filesystem;

namespace {

// Read() is compared with this byte for byte, so the carriage returns count: a title line, an
// empty line and the section line. A written file adds its value lines after this and then one
// more empty line.
const std::string kHead =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Kvarel\\Kvset540]\r\n";

class TSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = TestFolder("kv-settings");
        fs::remove_all(Dir);
        Path = (Dir / "sub" / "Kvset540.reg").string();
    }
    void TearDown() override { fs::remove_all(Dir); }
    void Write(const std::string& Text) {
        fs::create_directories(fs::path(Path).parent_path());
        std::ofstream(Path, std::ios::binary) << Text;
    }
    std::string Read() const {
        std::ifstream In(Path, std::ios::binary);
        std::stringstream S;
        S << In.rdbuf();
        return S.str();
    }
    fs::path Dir;
    std::string Path;
};

}  // namespace

TEST_F(TSettingsFile, MissingFileOpensOnlyWhenCreating) {
    EXPECT_EQ(OpenSettingsFile(Path, false), nullptr);
    EXPECT_FALSE(fs::exists(Path));
    auto Key = OpenSettingsFile(Path, true);
    ASSERT_NE(Key, nullptr);
    EXPECT_EQ(Read(), kHead + "\r\n");  // the key exists, with no value
    EXPECT_EQ(Key->ReadString("Port"), std::nullopt);
    EXPECT_NE(OpenSettingsFile(Path, false), nullptr);
}

TEST_F(TSettingsFile, ValuesAreWrittenInTheRegistrysExportSyntax) {
    auto Key = OpenSettingsFile(Path, true);
    ASSERT_NE(Key, nullptr);
    EXPECT_TRUE(Key->WriteString("Port", "COM1"));
    // 400 is 0x190, written as eight lower-case hexadecimal digits.
    EXPECT_TRUE(Key->WriteDword("Timeout", 400));
    EXPECT_TRUE(Key->WriteDword("Echo", 1));
    EXPECT_TRUE(Key->WriteString("Port", "Симулятор"));  // replaced in place
    EXPECT_EQ(Read(), kHead +
                          "\"Port\"=\"Симулятор\"\r\n"
                          "\"Timeout\"=dword:00000190\r\n"
                          "\"Echo\"=dword:00000001\r\n\r\n");
    // FailedWriteKeepsTheOldFile blocks this same name to make a write fail; a successful write
    // may leave nothing under it.
    EXPECT_FALSE(fs::exists(Path + ".tmp"));

    auto Again = OpenSettingsFile(Path, false);
    ASSERT_NE(Again, nullptr);
    EXPECT_EQ(Again->ReadString("Port"), "Симулятор");
    EXPECT_EQ(Again->ReadDword("TIMEOUT"), 400u);  // names ignore letter case
    EXPECT_EQ(ReadStringDef(*Again, "Port", "COM1"), "Симулятор");
    EXPECT_EQ(ReadIntegerDef(*Again, "Timeout", 1), 400);
    EXPECT_TRUE(ReadBoolDef(*Again, "Echo", false));
}

TEST_F(TSettingsFile, QuotesAndBackslashesRoundTrip) {
    // The last backslash is the hard case: written without an escape it would swallow the closing
    // quote.
    const std::string Odd = "C:\\dir \"x\"\\";
    ASSERT_TRUE(OpenSettingsFile(Path, true)->WriteString("Port", Odd));
    EXPECT_NE(Read().find("\"Port\"=\"C:\\\\dir \\\"x\\\"\\\\\""), std::string::npos);
    EXPECT_EQ(OpenSettingsFile(Path, false)->ReadString("Port"), Odd);
}

TEST_F(TSettingsFile, ValueOfAnotherTypeIsNotRead) {
    // Timeout and Port each have the other's type. The text 500 differs from the default 400 used
    // below, so a silent conversion would show. Echo holds 5 to check that a number other than 1
    // counts as true.
    Write(kHead + "\"Timeout\"=\"500\"\r\n\"Port\"=dword:00000001\r\n\"Echo\"=dword:00000005\r\n");
    auto Key = OpenSettingsFile(Path, false);
    ASSERT_NE(Key, nullptr);
    EXPECT_EQ(Key->ReadDword("Timeout"), std::nullopt);
    EXPECT_EQ(Key->ReadString("Port"), std::nullopt);
    EXPECT_EQ(ReadIntegerDef(*Key, "Timeout", 400), 400);
    EXPECT_EQ(ReadStringDef(*Key, "Port", "COM1"), "COM1");
    EXPECT_TRUE(ReadBoolDef(*Key, "Echo", false));
}

// A list in numbered values: the first under the list's own name (where a single text was kept
// before), the rest numbered from 2; gaps, blanks and values of another type are skipped.
TEST_F(TSettingsFile, AListReadsFromNumberedValuesFirstToLast) {
    const struct {
        std::string Values;
        std::vector<std::string> Want;
    } Cases[] = {
        {"", {}},
        {"\"P\"=\"/dev/pts/3\"\r\n", {"/dev/pts/3"}},  // a text kept alone
        {"\"P2\"=\"b\"\r\n\"P\"=\"a\"\r\n\"P3\"=\"c\"\r\n", {"a", "b", "c"}},
        {"\"P\"=\"a\"\r\n\"P2\"=\"\"\r\n\"P3\"=dword:00000001\r\n\"P4\"=\"d\"\r\n", {"a", "d"}},
        {"\"P1\"=\"x\"\r\n\"P\"=\"a\"\r\n\"P4\"=\"d\"\r\n\"P5\"=\"e\"\r\n",
         {"a", "d"}},  // P1, P5: not its
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Values);
        Write(kHead + C.Values);
        auto Key = OpenSettingsFile(Path, false);
        ASSERT_NE(Key, nullptr);
        EXPECT_EQ(ReadStringList(*Key, "P", 4), C.Want);
    }
}

// Written back as it is read; a shorter list empties what the longer one left, and no more than
// the list's length is written.
TEST_F(TSettingsFile, AListWrittenReadsBackAndEmptiesWhatItNoLongerHolds) {
    auto Key = OpenSettingsFile(Path, true);
    ASSERT_NE(Key, nullptr);
    ASSERT_TRUE(WriteStringList(*Key, "P", {"a", "b", "c", "d", "e"}, 4));
    EXPECT_EQ(ReadStringList(*Key, "P", 4), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Key->ReadString("P5"), std::nullopt);
    ASSERT_TRUE(WriteStringList(*Key, "P", {"z"}, 4));
    EXPECT_EQ(ReadStringList(*Key, "P", 4), std::vector<std::string>{"z"});
    EXPECT_EQ(Key->ReadString("P2"), "");
    // Nothing was there: nothing written but the list.
    Write(kHead + "\"Port\"=\"COM1\"\r\n");
    Key = OpenSettingsFile(Path, false);
    ASSERT_NE(Key, nullptr);
    ASSERT_TRUE(WriteStringList(*Key, "P", {"a"}, 4));
    EXPECT_EQ(Read(), kHead + "\"Port\"=\"COM1\"\r\n\"P\"=\"a\"\r\n\r\n");
}

TEST_F(TSettingsFile, DamagedLinesAreSkipped) {
    // The length 8 counts the NUL, which would otherwise end the string. The text has no title or
    // section line, and the sound values further down must still be read.
    Write(std::string("\xff\xfe\x00junk\n", 8) +
          "\"A\"=dword:0000000g\n"   // not hexadecimal
          "\"B\"=dword:123456789\n"  // more than 32 bits
          "\"C\"=\"unterminated\n"
          "\"D\"=\"bad \\q escape\"\n"
          "\"E\"=\"tail\" x\n"
          "\"\"=\"no name\"\n"
          "\"F\"=dword:\n"
          "\"Timeout\"=dword:000001F4\n"  // upper-case digits, no CR: fine
          "\"Port\"=\"COM3\"   \r\n");
    auto Key = OpenSettingsFile(Path, false);
    ASSERT_NE(Key, nullptr);
    for (const char* Name : {"A", "B", "F"}) EXPECT_EQ(Key->ReadDword(Name), std::nullopt) << Name;
    for (const char* Name : {"C", "D", "E", ""})
        EXPECT_EQ(Key->ReadString(Name), std::nullopt) << Name;
    EXPECT_EQ(Key->ReadDword("Timeout"), 500u);
    // Spaces after the closing quote are allowed, unlike the x after the string of E.
    EXPECT_EQ(Key->ReadString("Port"), "COM3");
}

TEST_F(TSettingsFile, FailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(OpenSettingsFile(Path, true)->WriteString("Port", "COM1"));
    const std::string Before = Read();
    // Opened before the temporary name is blocked, so the key already holds COM1 and only its
    // write can fail.
    auto Key = OpenSettingsFile(Path, true);
    ASSERT_NE(Key, nullptr);
    fs::create_directory(Path + ".tmp");  // the temporary file cannot be made
    EXPECT_FALSE(Key->WriteString("Port", "COM9"));
    EXPECT_EQ(Read(), Before);
    EXPECT_EQ(Key->ReadString("Port"), "COM1");  // nor does the open key pretend otherwise
    EXPECT_FALSE(Key->WriteString("Port", "two\nlines"));
}

TEST_F(TSettingsFile, WhatTheFileCannotHoldIsRefusedAndWhatItTakesReadsBack) {
    auto Key = OpenSettingsFile(Path, true);
    ASSERT_NE(Key, nullptr);
    ASSERT_TRUE(Key->WriteString("Port", "COM1"));
    const std::string Before = Read();
    // A line break in a name or a string would split its line: refused, nothing changes.
    for (const std::string Name : {"two\nlines", "cr\r", "\n", ""}) {
        EXPECT_FALSE(Key->WriteString(Name, "x")) << Name;
        EXPECT_FALSE(Key->WriteDword(Name, 1)) << Name;
        EXPECT_EQ(Key->ReadString(Name), std::nullopt) << Name;
    }
    EXPECT_FALSE(Key->WriteString("Port", "a\rb"));
    EXPECT_EQ(Read(), Before);
    // Every other name and string comes back, also from the file.
    const std::pair<std::string, std::string> Taken[] = {
        {"a\"=\"b", "\\\""},
        {"[HKEY_CURRENT_USER]", "x"},
        {"Tab\tName", "\t"},
        {std::string("N\0ul", 4), std::string("\0", 1)},
        {"Имя", "Симулятор"}};
    // The pairs imitate the syntax: quotes around an equals sign, a bracketed section line, a
    // backslash before a quote. The explicit lengths 4 and 1 keep the NUL bytes in the fourth
    // pair.
    for (const auto& [Name, Value] : Taken) EXPECT_TRUE(Key->WriteString(Name, Value)) << Name;
    auto Again = OpenSettingsFile(Path, false);
    ASSERT_NE(Again, nullptr);
    for (const auto& [Name, Value] : Taken) EXPECT_EQ(Again->ReadString(Name), Value) << Name;
    EXPECT_EQ(Again->ReadString("Port"), "COM1");
}

TEST_F(TSettingsFile, FolderThatCannotBeMadeGivesNoKey) {
    fs::create_directories(Dir);
    // A plain file under the folder's name stops the folder from being made.
    std::ofstream(Dir / "sub") << "a file where the folder should be";
    EXPECT_EQ(OpenSettingsFile(Path, true), nullptr);
    EXPECT_EQ(OpenSettingsFile("", true), nullptr);
}

#ifndef _WIN32
// A settings file kept elsewhere and linked into place (as dotfile managers do) stays linked.
TEST_F(TSettingsFile, ALinkedFileStaysALinkAndTheFileItNamesIsWritten) {
    const fs::path Kept = Dir / "dotfiles" / "Kvset540.reg";
    fs::create_directories(Kept.parent_path());
    Write("");
    // The file moves elsewhere and Path becomes a link to it. It is still empty, so opening it
    // also shows that an empty file is accepted.
    fs::rename(Path, Kept);
    fs::create_symlink(Kept, Path);
    auto Key = OpenSettingsFile(Path, false);
    ASSERT_NE(Key, nullptr);
    ASSERT_TRUE(Key->WriteString("Port", "COM2"));
    // Renaming a temporary file over Path itself would replace the link by a plain file.
    EXPECT_TRUE(fs::is_symlink(Path));
    EXPECT_EQ(Read(), kHead + "\"Port\"=\"COM2\"\r\n\r\n");
    // One entry means that no temporary file stays beside the kept one.
    EXPECT_EQ(std::distance(fs::directory_iterator(Kept.parent_path()), fs::directory_iterator()),
              1);
}

TEST(SettingsFilePath, InTheUsersConfigurationFolder) {
    const fs::path Config = fs::temp_directory_path() / "kv-xdg-config";
    // The variable stays set for the rest of the process. The folder need not exist, as only the
    // path is compared.
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", Config.c_str(), 1), 0);
    EXPECT_EQ(SettingsFilePath(), (Config / "Kvarel" / "Kvset540" / "Kvset540.reg").string());
}
#endif
