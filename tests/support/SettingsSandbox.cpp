// The settings sandbox of the tests (see SettingsSandbox.h).
#include "support/SettingsSandbox.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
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
    // The process id keeps programs running side by side apart, the counter the sandboxes within
    // one: process 812 gets 812-0, then 812-1.
    Place = "Software\\Kvset540-tests\\" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(Counter++);
    HKEY Key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(Place).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &Key, nullptr) != ERROR_SUCCESS)
        std::abort();
    // The override outlives the handle, so Key can be closed whether or not the call succeeded.
    const LONG Rc = RegOverridePredefKey(HKEY_CURRENT_USER, Key);
    RegCloseKey(Key);
    if (Rc != ERROR_SUCCESS) std::abort();
}

TSettingsSandbox::~TSettingsSandbox() {
    // The override must go first: Place is relative to the real HKEY_CURRENT_USER, and under the
    // override the delete would look for it inside the sandbox key.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, Wide(Place).c_str());
}

#else
#include <unistd.h>

TSettingsSandbox::TSettingsSandbox() {
    // Copied before setenv, which may invalidate Old; an unset variable leaves OldXdg empty, so
    // the destructor unsets it again.
    if (const char* Old = std::getenv("XDG_CONFIG_HOME")) OldXdg = Old;
    std::string Template =
        (std::filesystem::temp_directory_path() / "kvset540-settings.XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so Template then holds the real folder.
    if (mkdtemp(Template.data()) == nullptr) std::abort();
    Place = Template;
    setenv("XDG_CONFIG_HOME", Place.c_str(), 1);
}

TSettingsSandbox::~TSettingsSandbox() {
    if (OldXdg)
        setenv("XDG_CONFIG_HOME", OldXdg->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // With an error code a failed removal does not throw out of the destructor.
    std::error_code Ignored;
    std::filesystem::remove_all(Place, Ignored);
}
#endif
