// The user's data folder on Windows: the local application data folder.
#include <windows.h>

#include <string>

#include "platform/uDataFolder.h"

namespace kv {

namespace {

// The environment variable Name, empty when it is not set.
std::wstring Environment(const wchar_t* Name) {
    const DWORD Size = GetEnvironmentVariableW(Name, nullptr, 0);
    if (Size == 0) return {};
    std::wstring Value(Size, L'\0');
    const DWORD Got = GetEnvironmentVariableW(Name, Value.data(), Size);
    if (Got == 0 || Got >= Size) return {};
    Value.resize(Got);
    return Value;
}

}  // namespace

std::filesystem::path UserDataFolder() {
    std::filesystem::path Dir = Environment(L"LOCALAPPDATA");
    if (Dir.empty() || !Dir.is_absolute()) {
        const std::filesystem::path Profile = Environment(L"USERPROFILE");
        if (Profile.empty()) return {};
        Dir = Profile / "AppData" / "Local";
    }
    return Dir / "Kvarel" / "Kvset540";
}

}  // namespace kv
