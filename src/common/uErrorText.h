// The operating system's reasons for a failure in the program's words: one table from an error
// number to its Russian text, for every message that names a system failure.
#pragma once

#include <string>
#include <system_error>

namespace kv {

// The reason an errno value stands for, in Russian ("нет такого файла или папки", "нет доступа",
// "нет места на диске"…); "системная ошибка N" for a number the table does not name.
std::string ErrnoTextRu(int Errno);

// The reason of an error code of the standard library (of the file system functions, of a
// system call): its errno value's text when it has one, else "системная ошибка N"; empty for no
// error.
std::string ErrorCodeTextRu(const std::error_code& Ec);

#ifdef _WIN32
// The reason of a Win32 error code: the table's text when the code has an errno value, else the
// system's own text when it has one in Russian, else "системная ошибка N".
std::string Win32ErrorTextRu(unsigned long Code);
// The errno value of a Win32 error code; 0 when it has none.
int ErrnoOfWin32(unsigned long Code);
#endif

}  // namespace kv
