// Text files in the encodings of Windows' tools read as UTF-8: UTF-16 of either byte order after
// its byte-order mark, UTF-8 with or without one, Windows-1251; bytes in none of them refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/uTextEncoding.h"

using namespace kv;  // the program's names

namespace {

using namespace std::string_literals;  // texts holding NUL bytes

TEST(TextEncoding, Utf16OfEitherByteOrderGivesItsCodePoints) {
    const struct {
        std::string Le, Be;  // the same units in either byte order
        std::optional<std::string> Utf8;
    } Cases[] = {
        {"", "", ""},
        {"I\0D\0"s, "\0I\0D"s, "ID"},
        {"\x1E\x04\x10\x04"s, "\x04\x1E\x04\x10"s, "ОА"},                // U+041E U+0410
        {"\xAC\x20"s, "\x20\xAC"s, "\xE2\x82\xAC"},                      // U+20AC, three bytes
        {"\x3D\xD8\x00\xDE"s, "\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},  // U+1F600, a pair
        {"\xFF\xDB\xFF\xDF"s, "\xDB\xFF\xDF\xFF"s, "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last
        {"I\0D"s, "\0I\0"s, std::nullopt},                               // an odd number of bytes
        {"\x3D\xD8"s, "\xD8\x3D"s, std::nullopt},                        // a high surrogate alone
        {"\x3D\xD8I\0"s, "\xD8\x3DI\0"s, std::nullopt},  // not followed by a low one
        {"\x00\xDEI\0"s, "\xDE\x00\0I"s, std::nullopt},  // a low surrogate first
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Utf16ToUtf8(C.Le, false), C.Utf8) << testing::PrintToString(C.Le);
        EXPECT_EQ(Utf16ToUtf8(C.Be, true), C.Utf8) << testing::PrintToString(C.Be);
    }
}

TEST(TextEncoding, TextFilesOfWindowsToolsReadAsUtf8AndOtherBytesAreRefused) {
    const struct {
        const char* What;
        std::string Bytes;
        std::optional<std::string> Utf8;
    } Cases[] = {
        // "ID-номер: 1" as Notepad's "Юникод" and "Юникод Big Endian" and PowerShell 5.1's `>`
        // save it: the bytes that read in Windows-1251 as "яюI D - = > < 5 @".
        {"UTF-16 LE",
         "\xFF\xFEI\0D\0-\0\x3D\x04\x3E\x04\x3C\x04\x35\x04\x40\x04:\0 \0"
         "1\0"s,
         "ID-номер: 1"},
        {"UTF-16 BE",
         "\xFE\xFF\0I\0D\0-\x04\x3D\x04\x3E\x04\x3C\x04\x35\x04\x40\0:\0 \0"
         "1"s,
         "ID-номер: 1"},
        {"UTF-16 LE, CR LF",
         "\xFF\xFE"
         "a\0\r\0\n\0"s,
         "a\r\n"},
        {"UTF-16 LE mark alone", "\xFF\xFE", ""},
        {"UTF-8 with its mark", "\xEF\xBB\xBFID-номер: 1", "ID-номер: 1"},
        {"UTF-8", "ID-номер: 1", "ID-номер: 1"},
        {"Windows-1251", "ID-\xED\xEE\xEC\xE5\xF0: 1", "ID-номер: 1"},
        {"empty", "", ""},
        {"UTF-16 LE without its mark", "I\0D\0-\0\x3D\x04"s, std::nullopt},
        {"UTF-16 BE without its mark", "\0I\0D\0-\x04\x3D"s, std::nullopt},
        {"a binary file",
         "\x7F"
         "ELF\x02\x01\x01\0\0\0"s,
         std::nullopt},
        {"one NUL in a text", "ID: 1\0\n"s, std::nullopt},
        {"UTF-16 LE of an odd length", "\xFF\xFEI\0D"s, std::nullopt},
        {"UTF-16 BE with a surrogate alone", "\xFE\xFF\xD8\x3D\0I"s, std::nullopt},
        {"UTF-16 holding a NUL", "\xFF\xFEI\0\0\0"s, std::nullopt},
        {"UTF-32 LE", "\xFF\xFE\0\0I\0\0\0"s, std::nullopt},
        {"UTF-8 with its mark, then other bytes", "\xEF\xBB\xBFID-\xED\xEE\xEC", std::nullopt},
    };
    for (const auto& C : Cases) EXPECT_EQ(TextFileToUtf8(C.Bytes), C.Utf8) << C.What;
}

}  // namespace
