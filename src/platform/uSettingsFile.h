// The typed text file that stands for the settings key outside Windows, in the registry's export
// syntax.
#pragma once

#include <memory>
#include <string>

#include "common/uRegistryRead.h"

namespace kv {

// The file behind a key, at a given path (used by OpenSettingsKey and by tests). nullptr when it
// cannot be opened (or, without Create, when it does not exist).
std::unique_ptr<TSettingsKey> OpenSettingsFile(const std::string& Path, bool Create);
// The file in the user's configuration folder: $XDG_CONFIG_HOME, else ~/.config, then
// Kvarel/Kvset540/Kvset540.reg; empty when neither is known.
std::string SettingsFilePath();

}  // namespace kv
