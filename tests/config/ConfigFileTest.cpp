// Configuration files: read with faults that name the file and the line, written whole or not at
// all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/uCommonUtils.h"
#include "config/uConfigFile.h"
#include "support/TestFolder.h"

using namespace kv;  // the program's names

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;  // texts holding NUL bytes

// The bytes come back as they lie on disk. Binary mode matters on Windows, where text mode would
// turn CR LF into LF and hide the line ends that the tests compare. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const fs::path& Path) {
    std::ifstream F(Path, std::ios::binary);
    std::ostringstream S;
    S << F.rdbuf();
    return S.str();
}

// Binary mode again, so that a test decides every CR and LF itself. An existing file is emptied
// first.
void WriteAll(const fs::path& Path, const std::string& Text) {
    std::ofstream F(Path, std::ios::binary | std::ios::trunc);
    F << Text;
}

// UTF-8 text in UTF-16, after a byte-order mark when Mark: as Notepad's "Юникод" (little endian)
// and "Юникод Big Endian" and PowerShell 5.1's `>` (little endian) save it.
std::string Utf16(const std::string& Utf8, bool BigEndian, bool Mark = true) {
    std::string Out;
    const auto Put = [&](char32_t Unit) {
        const char High = static_cast<char>(Unit >> 8), Low = static_cast<char>(Unit & 0xFF);
        Out += BigEndian ? High : Low;
        Out += BigEndian ? Low : High;
    };
    if (Mark) Put(0xFEFF);
    for (size_t Pos = 0; Pos < Utf8.size();) {
        const char32_t C = NextCodePoint(Utf8, Pos).value();
        if (C < 0x10000) {
            Put(C);
            continue;
        }
        Put(0xD800 + ((C - 0x10000) >> 10));
        Put(0xDC00 + ((C - 0x10000) & 0x3FF));
    }
    return Out;
}

class ConfigFile : public ::testing::Test {
protected:
    ConfigFile() : Dev(nullptr), Rows(Dev) {
        for (size_t n = 0; n < Rows.Rows.size(); ++n)
            Names.push_back(Rows.RowText(static_cast<int32_t>(n)));
        Dir = TestFolder("kvconfig");
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    ~ConfigFile() override {
        std::error_code Ec;
        fs::remove_all(Dir, Ec);
    }
    // The names in the folder, sorted.
    std::vector<std::string> Listing() const {
        std::vector<std::string> L;
        for (const auto& E : fs::directory_iterator(Dir)) L.push_back(E.path().filename().string());
        std::sort(L.begin(), L.end());
        return L;
    }
    TDev Dev;
    TRows Rows;
    std::vector<std::string> Names;
    fs::path Dir;
};

TEST_F(ConfigFile, WritesTheTableInTheFormOfTheExtensionAndReadsItBack) {
    const std::vector<std::array<std::string, 2>> Cells = {
        {"5", "6"}, {"включен", "отключен"}, {"1.00", ""}, {"2 табло", "1 табло"}, {"", ""}};
    for (size_t n = 0; n < Cells.size(); ++n) Rows.Rows[n].Cur = Cells[n];
    for (const char* Name : {"conf.txt", "conf.JSON", "conf"}) {
        const fs::path Path = Dir / fs::u8path(std::string("конфигурация ") + Name);
        TConfigFileError Error;
        ASSERT_TRUE(WriteConfigFile(Path, Rows, 4000000000u, "1.02", Error)) << Error.TextRu;
        const bool Json = std::string(Name) == "conf.JSON";
        EXPECT_EQ(IsJsonConfigPath(Path), Json);
        EXPECT_EQ(ReadAll(Path), SystemLineEnds(FormatTable(Rows, 4000000000u, "1.02", Json)))
            << Name;
        TTableInput In;
        ASSERT_TRUE(ReadConfigFile(Path, Names, In, Error)) << Error.TextRu;
        EXPECT_EQ(In.IdText, "4000000000");
        EXPECT_EQ(In.Cells, Cells);
    }
    EXPECT_EQ(Listing().size(), 3u);  // no file left behind
}

TEST_F(ConfigFile, ASaveReplacesTheOldFileWholeOrLeavesItAlone) {
    const fs::path Path = Dir / "conf.txt";
    WriteAll(Path, std::string(5000, 'x'));  // longer than the new text
    TConfigFileError Error;
    ASSERT_TRUE(WriteConfigFile(Path, Rows, 1, "", Error)) << Error.TextRu;
    EXPECT_EQ(ReadAll(Path), SystemLineEnds(FormatTable(Rows, 1, "", false)));
    EXPECT_EQ(Listing(), std::vector<std::string>{"conf.txt"});

    // A place the new file cannot take: a folder of that name, or a folder that is not there.
    const fs::path Folder = Dir / "taken.txt";
    fs::create_directories(Folder / "inside");
    EXPECT_FALSE(WriteConfigFile(Folder, Rows, 1, "", Error));
    EXPECT_EQ(Error.TextRu.rfind("Файл «taken.txt»: не удалось сохранить конфигурацию: ", 0), 0u)
        << Error.TextRu;
    EXPECT_TRUE(fs::is_directory(Folder / "inside"));
    EXPECT_FALSE(WriteConfigFile(Dir / "none" / "conf.txt", Rows, 1, "", Error));
    EXPECT_EQ(Error.TextRu,
              "Файл «conf.txt»: не удалось сохранить конфигурацию: нет такого файла или папки");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"conf.txt", "taken.txt"}));
    EXPECT_EQ(ReadAll(Path), SystemLineEnds(FormatTable(Rows, 1, "", false)));
}

TEST_F(ConfigFile, WhatKilledSavesLeftIsRemovedAndNothingPilesUp) {
    const fs::path Path = Dir / "conf.txt";
    for (const char* Name : {"conf.txt.tmp", "conf.txt.tmp0", "conf.txt.tmp1", "conf.txt.tmp25"})
        WriteAll(Dir / Name, "left by a killed save");
    WriteAll(Dir / "notes.txt.tmp0", "another file's");
    TConfigFileError Error;
    for (int Save = 0; Save < 3; ++Save)
        ASSERT_TRUE(WriteConfigFile(Path, Rows, 1, "", Error)) << Error.TextRu;
    EXPECT_EQ(ReadAll(Path), SystemLineEnds(FormatTable(Rows, 1, "", false)));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"conf.txt", "notes.txt.tmp0"}));
}

TEST_F(ConfigFile, AFaultNamesTheFileAndTheLine) {
    const std::pair<std::string, std::string> Files[] = {
        {"x.txt", "ID-номер: 1\n\nСетевой адрес  1  2\n\n\n\nАдрес  1  2\n"},
        {"x.json", "{\"id\": 1,\n \"rows\": [\n  {\"name\": \"Адрес\"}]}"},
        {"y.json", "{\"id\": 1,\n \"rows\": [\n  {\"name\": \"Адрес\",}]}"},
    };
    const std::string Expected[] = {
        "Файл «x.txt», строка 7: неизвестный параметр «Адрес  1  2»",
        "Файл «x.json», строка 3: неизвестный параметр «Адрес»",
        "Файл «y.json», строка 3: ошибка в записи JSON",
    };
    for (size_t i = 0; i < std::size(Files); ++i) {
        const fs::path Path = Dir / Files[i].first;
        WriteAll(Path, Files[i].second);
        TTableInput In;
        TConfigFileError Error;
        ASSERT_FALSE(ReadConfigFile(Path, Names, In, Error));
        EXPECT_TRUE(Error.Malformed);
        EXPECT_EQ(Error.TextRu, Expected[i]);
    }
}

// A table from Windows editors reads as the same table: UTF-8 with or without a byte-order mark,
// lines ending in CR LF, and Notepad's "ANSI" (Windows-1251), read from a file and as given.
TEST_F(ConfigFile, FilesFromWindowsEditorsReadAsTheSameTable) {
    const std::string Utf8 =
        "ID-номер:  4711\n"
        "Сетевой адрес          5         6\n"
        "Режим работы           включен   отключен\n"
        "Формат отображения суммы к оплате и цены  \"сумма 4/2, цена 2/2\"  \"\"\n";
    // The same text as `iconv -f UTF-8 -t WINDOWS-1251` writes it.
    const std::string Cp1251 =
        "ID-\xED\xEE\xEC\xE5\xF0:  4711\n"
        "\xD1\xE5\xF2\xE5\xE2\xEE\xE9 \xE0\xE4\xF0\xE5\xF1          5         6\n"
        "\xD0\xE5\xE6\xE8\xEC \xF0\xE0\xE1\xEE\xF2\xFB           \xE2\xEA\xEB\xFE\xF7\xE5\xED"
        "   \xEE\xF2\xEA\xEB\xFE\xF7\xE5\xED\n"
        "\xD4\xEE\xF0\xEC\xE0\xF2 \xEE\xF2\xEE\xE1\xF0\xE0\xE6\xE5\xED\xE8\xFF \xF1\xF3\xEC\xEC"
        "\xFB \xEA \xEE\xEF\xEB\xE0\xF2\xE5 \xE8 \xF6\xE5\xED\xFB  \"\xF1\xF3\xEC\xEC\xE0 4/2, "
        "\xF6\xE5\xED\xE0 2/2\"  \"\"\n";
    TTableInput Want;
    TConfigFileError Error;
    ASSERT_TRUE(ParseConfigText(Utf8, "utf8.txt", Names, Want, Error)) << Error.TextRu;
    ASSERT_EQ(Want.IdText, "4711");
    ASSERT_EQ(Want.Cells[1], (std::array<std::string, 2>{"включен", "отключен"}));
    ASSERT_EQ(Want.Cells[4][0], "сумма 4/2, цена 2/2");
    const struct {
        const char* Name;
        std::string Bytes;
    } Cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + Utf8},
        {"CR LF", WindowsLineEnds(Utf8)},
        {"UTF-8 with a byte-order mark and CR LF", "\xEF\xBB\xBF" + WindowsLineEnds(Utf8)},
        {"Windows-1251", Cp1251},
        {"Windows-1251 and CR LF", WindowsLineEnds(Cp1251)},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTableInput Got;
        ASSERT_TRUE(ParseConfigText(C.Bytes, "in.txt", Names, Got, Error)) << Error.TextRu;
        EXPECT_EQ(Got.IdText, Want.IdText);
        EXPECT_EQ(Got.Cells, Want.Cells);
        EXPECT_EQ(Got.Lines, Want.Lines);
        const fs::path File = Dir / "in.txt";
        WriteAll(File, C.Bytes);
        ASSERT_TRUE(ReadConfigFile(File, Names, Got, Error)) << Error.TextRu;
        EXPECT_EQ(Got.Cells, Want.Cells);
    }
    // Saved on Windows with CR LF; every line once, none doubled.
    EXPECT_EQ(WindowsLineEnds("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(Cp1251ToUtf8("\xA8\xB8\xB9\x98"), "Ёё№\xEF\xBF\xBD");
    EXPECT_TRUE(IsUtf8(Utf8));
    EXPECT_FALSE(IsUtf8(Cp1251));
}

// A table saved by Windows' tools in UTF-16 (Notepad's "Юникод" and "Юникод Big Endian",
// PowerShell 5.1's `>`, which writes CR LF) reads, in either form, as the same table as its UTF-8
// text, from a file and as given.
TEST_F(ConfigFile, FilesInUtf16ReadAsTheSameTableInEitherForm) {
    const std::vector<std::array<std::string, 2>> Cells = {
        {"5", "6"}, {"включен", "отключен"}, {"1.00", ""}, {"2 табло", "1 табло"}, {"", ""}};
    for (size_t n = 0; n < Cells.size(); ++n) Rows.Rows[n].Cur = Cells[n];
    for (const bool Json : {false, true}) {
        const std::string Utf8 = FormatTable(Rows, 4711, "1.02", Json);
        TTableInput Want;
        TConfigFileError Error;
        ASSERT_TRUE(ParseConfigText(Utf8, "utf8", Names, Want, Error)) << Error.TextRu;
        ASSERT_EQ(Want.IdText, "4711");
        ASSERT_EQ(Want.Cells[1], (std::array<std::string, 2>{"включен", "отключен"}));
        const struct {
            const char* Name;
            std::string Bytes;
        } Cases[] = {
            {"UTF-16 LE", Utf16(Utf8, false)},
            {"UTF-16 BE", Utf16(Utf8, true)},
            {"UTF-16 LE and CR LF", Utf16(WindowsLineEnds(Utf8), false)},
            {"UTF-16 BE and CR LF", Utf16(WindowsLineEnds(Utf8), true)},
        };
        for (const auto& C : Cases) {
            SCOPED_TRACE(std::string(C.Name) + (Json ? ", JSON" : ", table"));
            TTableInput Got;
            ASSERT_TRUE(ParseConfigText(C.Bytes, "in", Names, Got, Error)) << Error.TextRu;
            EXPECT_EQ(Got.IdText, Want.IdText);
            EXPECT_EQ(Got.Cells, Want.Cells);
            EXPECT_EQ(Got.Lines, Want.Lines);
            const fs::path File = Dir / (Json ? "конфигурация.json" : "конфигурация.txt");
            WriteAll(File, C.Bytes);
            TTableInput FromFile;
            ASSERT_TRUE(ReadConfigFile(File, Names, FromFile, Error)) << Error.TextRu;
            EXPECT_EQ(FromFile.IdText, Want.IdText);
            EXPECT_EQ(FromFile.Cells, Want.Cells);
        }
    }
    // The bytes themselves, as the table's first line was refused before UTF-16 was read:
    // "неизвестный параметр «яюI D - = > < 5 @ …»".
    TTableInput In;
    TConfigFileError Error;
    ASSERT_TRUE(
        ParseConfigText("\xFF\xFEI\0D\0-\0\x3D\x04\x3E\x04\x3C\x04\x35\x04\x40\x04:\0 \0"
                        "4\0"
                        "7\0"
                        "1\0"
                        "1\0"s,
                        "in.txt", Names, In, Error))
        << Error.TextRu;
    EXPECT_EQ(In.IdText, "4711");
}

// Bytes that are text in no encoding a configuration is read in (NULs with no UTF-16 byte-order
// mark, invalid UTF-16, a binary file) are refused as such, naming the file, in either form; the
// encodings read before still read.
TEST_F(ConfigFile, AFileInNoEncodingReadIsRefusedAsSuch) {
    const std::string Table = FormatTable(Rows, 4711, "", false);
    const std::string Json = FormatTable(Rows, 4711, "", true);
    const struct {
        const char* Name;
        std::string Bytes;
    } Cases[] = {
        {"nobom.txt", Utf16(Table, false, false)},
        {"nobom.json", Utf16(Json, true, false)},
        {"odd.txt", Utf16(Table, false) + "x"},
        {"surrogate.txt", Utf16(Table, true) + "\xDC\x00"s},
        {"program.txt", "MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF"s},
        {"zero.json", Json + std::string(1, '\0')},
    };
    const std::string Refusal =
        "неизвестная кодировка: это не текст в UTF-8, UTF-16 с меткой порядка байтов или "
        "Windows-1251";
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const fs::path File = Dir / C.Name;
        WriteAll(File, C.Bytes);
        TTableInput In;
        TConfigFileError Error;
        ASSERT_FALSE(ReadConfigFile(File, Names, In, Error));
        EXPECT_TRUE(Error.Malformed);
        EXPECT_EQ(Error.TextRu, "Файл «" + std::string(C.Name) + "»: " + Refusal);
        ASSERT_FALSE(ParseConfigText(C.Bytes, "-", Names, In, Error));
        EXPECT_EQ(Error.TextRu, "Стандартный ввод: " + Refusal);
    }
}

TEST_F(ConfigFile, AFileThatCannotBeReadIsNoMalformedTable) {
    TTableInput In;
    TConfigFileError Error;
    EXPECT_FALSE(ReadConfigFile(Dir / "none.txt", Names, In, Error));
    EXPECT_FALSE(Error.Malformed);
    EXPECT_EQ(Error.TextRu, "Файл «none.txt»: не удалось прочитать: нет такого файла или папки");
    EXPECT_FALSE(ReadConfigFile(Dir, Names, In, Error));
    EXPECT_FALSE(Error.Malformed);
    EXPECT_EQ(Error.TextRu,
              "Файл «" + PathUtf8(Dir.filename()) + "»: не удалось прочитать: это папка");
    // A table from standard input is named so.
    EXPECT_FALSE(ParseConfigText("Адрес  1  2\n", "-", Names, In, Error));
    EXPECT_TRUE(Error.Malformed);
    EXPECT_EQ(Error.TextRu, "Стандартный ввод, строка 1: неизвестный параметр «Адрес  1  2»");
}

}  // namespace
