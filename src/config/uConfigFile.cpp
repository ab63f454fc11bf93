// Configuration files: a table read from a file of either text form, and a table written to one.
#include "config/uConfigFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/uCommonUtils.h"
#include "common/uFileReplace.h"

namespace kv {

namespace {

// The system's reason for a failure, in Russian for the usual ones.
std::string ReasonRu(int Errno) {
    switch (Errno) {
        case ENOENT:
            return "нет такого файла или папки";
        case EACCES:
        case EPERM:
            return "нет доступа";
        case EISDIR:
            return "это папка";
        case ENOSPC:
            return "нет места на диске";
        default:
            return std::generic_category().message(Errno);
    }
}

bool ReadFailed(const std::filesystem::path& Path, int Errno, TConfigFileError& Error) {
    Error.Malformed = false;
    Error.Text = "cannot read '" + PathUtf8(Path) + "'";
    Error.TextRu = FilePlaceRu(Path) + ": не удалось прочитать";
    if (Errno != 0) {
        Error.Text += ": " + (Errno == EISDIR ? std::string("it is a folder")
                                              : std::generic_category().message(Errno));
        Error.TextRu += ": " + ReasonRu(Errno);
    }
    return false;
}

bool WriteFailed(const std::filesystem::path& Path, const std::string& Reason,
                 const std::string& ReasonRu, TConfigFileError& Error) {
    Error.Malformed = false;
    Error.Text = "cannot write '" + PathUtf8(Path) + "': " + Reason;
    Error.TextRu = FilePlaceRu(Path) + ": не удалось сохранить конфигурацию: " + ReasonRu;
    return false;
}

}  // namespace

std::string WindowsLineEnds(const std::string& Text) {
    std::string Out;
    Out.reserve(Text.size() + Text.size() / 16);
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\n' && (i == 0 || Text[i - 1] != '\r')) Out += '\r';
        Out += Text[i];
    }
    return Out;
}

std::string SystemLineEnds(const std::string& Text) {
#ifdef _WIN32
    return WindowsLineEnds(Text);
#else
    return Text;
#endif
}

std::string FilePlaceRu(const std::filesystem::path& Path, size_t Line) {
    std::string S = "Файл «" + PathUtf8(Path.filename()) + "»";
    if (Line != 0) S += ", строка " + std::to_string(Line);
    return S;
}

bool ParseConfigText(const std::string& Text, const std::string& Name,
                     const std::filesystem::path& Path, const std::vector<std::string>& RowNames,
                     TTableInput& Input, TConfigFileError& Error) {
    TFormError E;
    // A file saved by a Windows editor in its "ANSI" code page is Windows-1251, not UTF-8.
    if (ParseTableInput(IsUtf8(Text) ? Text : Cp1251ToUtf8(Text), RowNames, Input, E)) return true;
    Error.Malformed = true;
    Error.Text = Name + ": " + E.Text;
    Error.TextRu = FilePlaceRu(Path, E.Line) + ": " + E.TextRu;
    return false;
}

bool ReadConfigFile(const std::filesystem::path& Path, const std::vector<std::string>& RowNames,
                    TTableInput& Input, TConfigFileError& Error) {
    std::error_code Ec;
    if (std::filesystem::is_directory(Path, Ec)) return ReadFailed(Path, EISDIR, Error);
    std::ifstream F(Path, std::ios::binary);
    if (!F) return ReadFailed(Path, errno, Error);
    std::ostringstream S;
    S << F.rdbuf();
    if (F.bad()) return ReadFailed(Path, 0, Error);
    return ParseConfigText(S.str(), PathUtf8(Path), Path, RowNames, Input, Error);
}

bool IsJsonConfigPath(const std::filesystem::path& Path) {
    return SameText(PathUtf8(Path.extension()), ".json");
}

void TakeSharedCells(const TRows& Rows, TTableInput& Input) {
    for (size_t n = 0; n < Input.Cells.size() && n < Rows.Rows.size(); ++n) {
        auto& [Hose1, Hose2] = Input.Cells[n];
        if (!Rows.Rows[n].Linked) continue;
        if (Hose1.empty()) Hose1 = Hose2;
        if (Hose2.empty()) Hose2 = Hose1;
    }
}

bool WriteConfigFile(const std::filesystem::path& Path, const TRows& Rows, uint32_t ID,
                     const std::string& Version, TConfigFileError& Error) {
    std::string Text;
    try {
        Text = SystemLineEnds(FormatTable(Rows, ID, Version, IsJsonConfigPath(Path)));
    } catch (const std::exception& E) {
        return WriteFailed(Path, E.what(), E.what(), Error);
    }
    std::error_code Ec;
    if (std::filesystem::is_directory(Path, Ec)) {
        return WriteFailed(Path, "it is a folder", ReasonRu(EISDIR), Error);
    }
    // A new file beside the old one, which it replaces only once it is complete.
    TFileReplaceError Failure;
    if (SaveWholeFile(Path, Text, Failure)) return true;
    const std::string Ru = Failure.Errno != 0 ? ReasonRu(Failure.Errno) : Failure.Reason;
    if (Failure.Step == TFileReplaceStep::Write) {
        return WriteFailed(Path, "the file could not be written completely: " + Failure.Reason,
                           "файл записан не полностью: " + Ru, Error);
    }
    return WriteFailed(Path, Failure.Reason, Ru, Error);
}

}  // namespace kv
