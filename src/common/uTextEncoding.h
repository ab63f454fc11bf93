// Text files in the encodings Windows' own tools save them in, read as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// UTF-16 code units (little or big endian, two bytes each, no byte-order mark) as UTF-8; none
// for an odd number of bytes or a surrogate without its pair.
std::optional<std::string> Utf16ToUtf8(std::string_view Bytes, bool BigEndian);

// A text file's bytes as UTF-8 text without a byte-order mark: UTF-16 little or big endian after
// its byte-order mark (Notepad's "Юникод" and "Юникод Big Endian", PowerShell 5.1's `>`), UTF-8
// with or without its mark, else Windows-1251 (Notepad's "ANSI"). None for bytes that are text
// in none of them: UTF-16 or UTF-8 after its mark that is not valid, and any text holding a NUL
// (UTF-16 without a byte-order mark, a binary file).
std::optional<std::string> TextFileToUtf8(std::string_view Bytes);

}  // namespace kv
