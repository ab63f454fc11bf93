// The settings sandbox of the tests on Windows: a redirected HKEY_CURRENT_USER.
#include <atomic>
#include <cstdlib>

#include "common/uWin32Text.h"
#include "support/SettingsSandbox.h"

using kv::Widen;

TSettingsSandbox::TSettingsSandbox() {
    // Shared by all sandboxes of the process and atomic, so two made on different threads still
    // get different numbers.
    static std::atomic<unsigned> Counter{0};
    Place = "Software\\Kvset540-tests\\" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(Counter++);
    HKEY Key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Widen(Place).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &Key,
                        nullptr) != ERROR_SUCCESS)
        std::abort();
    // Maps the whole predefined key for this process, so sandboxes cannot overlap: the first one
    // destroyed ends the redirection for both.
    const LONG Rc = RegOverridePredefKey(HKEY_CURRENT_USER, Key);
    RegCloseKey(Key);
    if (Rc != ERROR_SUCCESS) std::abort();
}

TSettingsSandbox::~TSettingsSandbox() {
    // A null key restores the real HKEY_CURRENT_USER, under which Place can be found and deleted.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, Widen(Place).c_str());
}
