// The operating system's reasons for a failure in Russian.
#include "common/uErrorText.h"

#include <cerrno>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "common/uWin32Text.h"
#endif

namespace kv {

namespace {

// The table's text for Errno; nullptr for a number it does not name.
const char* KnownErrnoText(int Errno) {
    switch (Errno) {
        case ENOENT:
            return "нет такого файла или папки";
        case EACCES:
        case EPERM:
            return "нет доступа";
        case EISDIR:
            return "это папка";
        case ENOTDIR:
            return "это не папка";
        case ENOSPC:
            return "нет места на диске";
#ifdef EDQUOT
        case EDQUOT:
            return "превышена квота диска";
#endif
        case EFBIG:
            return "файл слишком велик";
        case EROFS:
            return "диск только для чтения";
        case EEXIST:
            return "файл уже существует";
        case ENOTEMPTY:
            return "папка не пуста";
        case EIO:
            return "ошибка ввода-вывода";
        case EBUSY:
            return "устройство или файл заняты";
#ifdef ETXTBSY
        case ETXTBSY:
            return "файл занят";
#endif
        case ENAMETOOLONG:
            return "слишком длинное имя";
#ifdef ELOOP
        case ELOOP:
            return "слишком много символических ссылок";
#endif
        case EMFILE:
            return "открыто слишком много файлов";
        case ENFILE:
            return "в системе открыто слишком много файлов";
        case ENXIO:
            return "нет такого устройства или адреса";
        case ENODEV:
            return "нет такого устройства";
        case EXDEV:
            return "ссылка между разными дисками";
        case EINVAL:
            return "недопустимый аргумент";
        case ENOMEM:
            return "недостаточно памяти";
        case EAGAIN:
            return "ресурс временно недоступен";
        case EINTR:
            return "прервано сигналом";
        case EBADF:
            return "неверный дескриптор файла";
        case ENOTTY:
            return "это не терминал";
        case EPIPE:
            return "канал закрыт";
        case ESPIPE:
            return "недопустимое перемещение по файлу";
        case EMLINK:
            return "слишком много ссылок";
        case ETIMEDOUT:
            return "время ожидания истекло";
        case ENOSYS:
            return "функция не поддерживается";
        default:
            return nullptr;
    }
}

std::string SystemErrorNumberText(long long Number) {
    return "системная ошибка " + std::to_string(Number);
}

}  // namespace

std::string ErrnoTextRu(int Errno) {
    if (const char* Text = KnownErrnoText(Errno)) return Text;
    return SystemErrorNumberText(Errno);
}

std::string ErrorCodeTextRu(const std::error_code& Ec) {
    if (!Ec) return {};
    if (Ec.category() == std::generic_category()) return ErrnoTextRu(Ec.value());
#ifdef _WIN32
    if (Ec.category() == std::system_category())
        return Win32ErrorTextRu(static_cast<unsigned long>(Ec.value()));
#else
    if (Ec.category() == std::system_category()) return ErrnoTextRu(Ec.value());
#endif
    const std::error_condition Condition = Ec.default_error_condition();
    if (Condition.category() == std::generic_category()) return ErrnoTextRu(Condition.value());
    return SystemErrorNumberText(Ec.value());
}

#ifdef _WIN32
int ErrnoOfWin32(unsigned long Code) {
    switch (Code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
            return EBUSY;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
            return EINVAL;
        case ERROR_BROKEN_PIPE:
            return EPIPE;
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEV_NOT_EXIST:
            return ENODEV;
        case ERROR_WRITE_FAULT:
        case ERROR_READ_FAULT:
        case ERROR_CRC:
            return EIO;
        default:
            return 0;
    }
}

std::string Win32ErrorTextRu(unsigned long Code) {
    if (const int Errno = ErrnoOfWin32(Code); Errno != 0) return ErrnoTextRu(Errno);
    // The system's own text only in Russian: on a system without Russian texts the number.
    wchar_t* Text = nullptr;
    const DWORD N = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Code, MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&Text),
        0, nullptr);
    std::wstring W = (N != 0 && Text != nullptr) ? std::wstring(Text, N) : std::wstring();
    if (Text != nullptr) LocalFree(Text);
    while (!W.empty() &&
           (W.back() == L'\r' || W.back() == L'\n' || W.back() == L' ' || W.back() == L'.'))
        W.pop_back();
    if (W.empty()) return SystemErrorNumberText(static_cast<long long>(Code));
    return Narrow(W);
}
#endif

}  // namespace kv
