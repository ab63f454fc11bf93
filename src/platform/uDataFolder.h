// The user's data folder, where the program keeps what it makes for the user (the device
// history): one header, a source per system chosen by CMake.
#pragma once

#include <filesystem>

namespace kv {

// The program's folder in the user's data folder: on Windows %LOCALAPPDATA%\Kvarel\Kvset540;
// elsewhere $XDG_DATA_HOME/Kvarel/Kvset540, or ~/.local/share/Kvarel/Kvset540 when XDG_DATA_HOME
// is unset, empty or not an absolute path (the XDG rule). Empty when neither is known.
std::filesystem::path UserDataFolder();

}  // namespace kv
