// Configuration files: a table read from a file of either text form, and a table written to one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/uConfigForms.h"
#include "device/uRows.h"

namespace kv {

// Why a configuration file could not be read or written.
struct TConfigFileError {
    bool Malformed = false;  // the text was read but is not a table of either form
    std::string TextRu;      // Russian, naming the file and, where it has one, the line
};

// "Файл «NAME»" (the file name without its folder), with ", строка N" when Line is not 0;
// "Стандартный ввод" for the path "-".
std::string FilePlaceRu(const std::filesystem::path& Path, size_t Line = 0);

// What a file whose bytes are text in no encoding the configuration is read in is refused with.
inline constexpr const char* kUnknownEncodingRu =
    "неизвестная кодировка: это не текст в UTF-8, UTF-16 с меткой порядка байтов или Windows-1251";

// Reads a table from Text that came from the file at Path ("-": standard input). The text is
// UTF-16 (little or big endian) after its byte-order mark, UTF-8 with or without one, or else
// Windows-1251 (TextFileToUtf8); its lines end in LF or CR LF. Bytes in none of these encodings
// are refused as such (kUnknownEncodingRu), Malformed.
bool ParseConfigText(const std::string& Text, const std::filesystem::path& Path,
                     const std::vector<std::string>& RowNames, TTableInput& Input,
                     TConfigFileError& Error);
// Reads a table from the file at Path; false with Error when it cannot be read or is malformed.
bool ReadConfigFile(const std::filesystem::path& Path, const std::vector<std::string>& RowNames,
                    TTableInput& Input, TConfigFileError& Error);

// The rows one for both hoses (the table's linked rows) in a table read from a file: a cell the
// file leaves empty takes the other's. Two texts stay as the file gives them (a device may hold
// two, and a read prints both).
void TakeSharedCells(const TRows& Rows, TTableInput& Input);

// Text with every line ending in CR LF, as Windows' own editors write a text.
std::string WindowsLineEnds(const std::string& Text);
// A table's text as a configuration file on this system holds it: on Windows WindowsLineEnds,
// elsewhere the text as it is.
std::string SystemLineEnds(const std::string& Text);

// True when the file's extension is ".json" (in any case): the JSON form, else the aligned one.
bool IsJsonConfigPath(const std::filesystem::path& Path);
// Writes FormatTable of the table, in the form the extension picks, to a new file in Path's folder
// and then puts it in Path's place: a failed write leaves a file already there as it was.
bool WriteConfigFile(const std::filesystem::path& Path, const TRows& Rows, uint32_t ID,
                     const std::string& Version, TConfigFileError& Error);

}  // namespace kv
