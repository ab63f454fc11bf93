// The settings of one test, never the user's: while a TSettingsSandbox lives, the settings key
// "SOFTWARE\Kvarel\Kvset540" of the current user is a fresh one of the test's own.
//   POSIX:   XDG_CONFIG_HOME points at a new temporary folder (removed afterwards).
//   Windows: HKEY_CURRENT_USER is redirected (RegOverridePredefKey) to a new key of this process
//            under "Software\Kvset540-tests" (deleted afterwards), so that test programs running
//            side by side never share a key.
#pragma once

#include <optional>
#include <string>

class TSettingsSandbox {
public:
    TSettingsSandbox();  // aborts when no sandbox can be made: the test would touch the user's
    ~TSettingsSandbox();
    TSettingsSandbox(const TSettingsSandbox&) = delete;
    TSettingsSandbox& operator=(const TSettingsSandbox&) = delete;

    // POSIX: the configuration folder that stands for the user's.
    const std::string& Folder() const { return Place; }

private:
    std::string Place;  // the folder, or the redirected key's path
    std::optional<std::string> OldXdg;
};
