// The settings sandbox of the tests on Windows: a redirected HKEY_CURRENT_USER.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/SettingsSandbox.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {
std::wstring Wide(const std::string& S) {
    return std::wstring(S.begin(), S.end());  // the key's path is ASCII
}
}  // namespace

TSettingsSandbox::TSettingsSandbox() {
    static std::atomic<unsigned> Counter{0};
    Place = "Software\\Kvset540-tests\\" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(Counter++);
    HKEY Key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(Place).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &Key, nullptr) != ERROR_SUCCESS)
        std::abort();
    const LONG Rc = RegOverridePredefKey(HKEY_CURRENT_USER, Key);
    RegCloseKey(Key);
    if (Rc != ERROR_SUCCESS) std::abort();
}

TSettingsSandbox::~TSettingsSandbox() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, Wide(Place).c_str());
}
