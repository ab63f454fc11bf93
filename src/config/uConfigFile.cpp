// Configuration files: a table read from a file of either text form, and a table written to one.
#include "config/uConfigFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "common/uCommonUtils.h"
#include "common/uErrorText.h"
#include "common/uFileReplace.h"
#include "common/uTextEncoding.h"

namespace kv {

namespace {

bool ReadFailed(const std::filesystem::path& Path, int Errno, TConfigFileError& Error) {
    Error.Malformed = false;
    Error.TextRu = FilePlaceRu(Path) + ": не удалось прочитать";
    if (Errno != 0) Error.TextRu += ": " + ErrnoTextRu(Errno);
    return false;
}

bool WriteFailed(const std::filesystem::path& Path, const std::string& ReasonRu,
                 TConfigFileError& Error) {
    Error.Malformed = false;
    Error.TextRu = FilePlaceRu(Path) + ": не удалось сохранить конфигурацию: " + ReasonRu;
    return false;
}

}  // namespace

// Adds a CR only before an LF that has none: "a\nb\r\n" becomes "a\r\nb\r\n", and a second pass
// changes nothing.
std::string WindowsLineEnds(const std::string& Text) {
    std::string Out;
    // Room for one added CR per 16 bytes; a text with shorter lines just makes the string grow.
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
    std::string S = Path == "-" ? "Стандартный ввод" : "Файл «" + PathUtf8(Path.filename()) + "»";
    if (Line != 0) S += ", строка " + std::to_string(Line);
    return S;
}

bool ParseConfigText(const std::string& Text, const std::filesystem::path& Path,
                     const std::vector<std::string>& RowNames, TTableInput& Input,
                     TConfigFileError& Error) {
    // Either form in any encoding a Windows tool saves a text in, as UTF-8.
    const std::optional<std::string> Utf8 = TextFileToUtf8(Text);
    if (!Utf8) {
        Input = TTableInput{};
        Error.Malformed = true;
        Error.TextRu = FilePlaceRu(Path) + ": " + kUnknownEncodingRu;
        return false;
    }
    TFormError E;
    if (ParseTableInput(*Utf8, RowNames, Input, E)) return true;
    Error.Malformed = true;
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
    return ParseConfigText(S.str(), Path, RowNames, Input, Error);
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
        return WriteFailed(Path, E.what(), Error);
    }
    std::error_code Ec;
    if (std::filesystem::is_directory(Path, Ec)) {
        return WriteFailed(Path, ErrnoTextRu(EISDIR), Error);
    }
    // A new file beside the old one, which it replaces only once it is complete.
    TFileReplaceError Failure;
    if (SaveWholeFile(Path, Text, Failure)) return true;
    if (Failure.Step == TFileReplaceStep::rsWrite)
        return WriteFailed(Path, "файл записан не полностью: " + Failure.Reason, Error);
    return WriteFailed(Path, Failure.Reason, Error);
}

}  // namespace kv
