// The user's data folder by the XDG rule.
#include <cstdlib>

#include "platform/uDataFolder.h"

namespace kv {

std::filesystem::path UserDataFolder() {
    std::filesystem::path Dir;
    // A relative XDG_DATA_HOME is invalid and ignored, as the rule says.
    if (const char* Xdg = std::getenv("XDG_DATA_HOME"); Xdg != nullptr && *Xdg == '/')
        Dir = Xdg;
    else if (const char* Home = std::getenv("HOME"); Home != nullptr && *Home != 0)
        Dir = std::filesystem::path(Home) / ".local" / "share";
    else
        return {};
    return Dir / "Kvarel" / "Kvset540";
}

}  // namespace kv
