// The settings key "SOFTWARE\Kvarel\Kvset540" of the current user and the names of its values:
// the registry key on Windows, the typed text file of uSettingsFile elsewhere.
#pragma once

#include <memory>
#include <string>

#include "common/uRegistryRead.h"
#include "platform/uSettingsFile.h"

namespace kv {

inline const std::string kSettingsKeyPath = "SOFTWARE\\Kvarel\\Kvset540";
// nullptr when the key cannot be opened (or, without Create, when it does not exist).
std::unique_ptr<TSettingsKey> OpenSettingsKey(bool Create);
// The names of the stored values.
inline const std::string kSettingPort = "Port";        // string
inline const std::string kSettingTimeout = "Timeout";  // 32-bit integer, milliseconds
inline const std::string kSettingEcho = "Echo";        // 32-bit integer, 1 = on
inline const std::string kSettingVerify = "Verify";    // 32-bit integer, 1 = writes read back
// Strings: the paths the user typed for another port, newest first, in a list of numbered values
// (ReadStringList): "OtherPort", the newest (and the one path kept before the list was),
// then "OtherPort2" … up to kKeptOtherPorts.
inline const std::string kSettingOtherPort = "OtherPort";
inline constexpr size_t kKeptOtherPorts = 5;
inline const std::string kSettingExplain = "Explain";  // 32-bit integer, 1 = terminal explains
inline const std::string kSettingBackup = "Backup";  // 32-bit integer, 1 = writes keep the device's
// String: the folder a file dialog of the window last chose a file in, where the next one starts.
inline const std::string kSettingLastFolder = "LastFolder";

}  // namespace kv
