// The system's reasons in Russian: the table of error numbers and the error codes that carry them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/uErrorText.h"

using namespace kv;  // the program's names

namespace {

// True when Text holds a Latin letter: a reason left in the C library's English.
bool HasLatinLetter(const std::string& Text) {
    for (const char C : Text)
        if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z')) return true;
    return false;
}

TEST(ErrnoTextRu, TheUsualReasonsHaveTheirOwnWords) {
    const struct {
        int Errno;
        const char* Text;
    } cases[] = {
        {ENOENT, "нет такого файла или папки"},
        {EACCES, "нет доступа"},
        {EPERM, "нет доступа"},
        {EISDIR, "это папка"},
        {ENOTDIR, "это не папка"},
        {ENOSPC, "нет места на диске"},
        {EROFS, "диск только для чтения"},
        {EEXIST, "файл уже существует"},
        {EIO, "ошибка ввода-вывода"},
        {EBUSY, "устройство или файл заняты"},
        {ENAMETOOLONG, "слишком длинное имя"},
        {EMFILE, "открыто слишком много файлов"},
        {ENXIO, "нет такого устройства или адреса"},
        {ENODEV, "нет такого устройства"},
        {EINVAL, "недопустимый аргумент"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrnoTextRu(c.Errno), c.Text) << c.Errno;
}

TEST(ErrnoTextRu, ANumberOutOfTheTableIsNamedByItsNumber) {
    for (const int Errno : {0, -1, 99999}) {
        EXPECT_EQ(ErrnoTextRu(Errno), "системная ошибка " + std::to_string(Errno));
    }
}

// Whatever number the system may give, the text is Russian: never the C library's English.
TEST(ErrnoTextRu, NoNumberGivesEnglish) {
    for (int Errno = 0; Errno < 200; ++Errno) {
        const std::string Text = ErrnoTextRu(Errno);
        EXPECT_FALSE(Text.empty()) << Errno;
        EXPECT_FALSE(HasLatinLetter(Text)) << Errno << ": " << Text;
    }
}

TEST(ErrorCodeTextRu, CodesOfEitherCategoryGiveTheTablesText) {
    EXPECT_EQ(ErrorCodeTextRu(std::error_code()), "");
    EXPECT_EQ(ErrorCodeTextRu(std::make_error_code(std::errc::no_space_on_device)),
              "нет места на диске");
    EXPECT_EQ(ErrorCodeTextRu(std::make_error_code(std::errc::permission_denied)), "нет доступа");
#ifndef _WIN32
    EXPECT_EQ(ErrorCodeTextRu(std::error_code(EISDIR, std::system_category())), "это папка");
#endif
    EXPECT_EQ(ErrorCodeTextRu(std::make_error_code(std::io_errc::stream)),
              "системная ошибка " + std::to_string(static_cast<int>(std::io_errc::stream)));
}

// A failure of the file system functions as they report it.
TEST(ErrorCodeTextRu, AMissingFileOfTheFileSystemFunctions) {
    std::error_code Ec;
    const auto Missing = std::filesystem::temp_directory_path() / "kv-no-such-folder-here" / "x";
    EXPECT_EQ(std::filesystem::file_size(Missing, Ec), static_cast<std::uintmax_t>(-1));
    ASSERT_TRUE(Ec);
    EXPECT_EQ(ErrorCodeTextRu(Ec), "нет такого файла или папки");
}

}  // namespace
