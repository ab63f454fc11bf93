// The settings sandbox of the tests on POSIX systems: a configuration folder of their own.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/SettingsSandbox.h"

TSettingsSandbox::TSettingsSandbox() {
    if (const char* Old = std::getenv("XDG_CONFIG_HOME")) OldXdg = Old;
    std::string Template =
        (std::filesystem::temp_directory_path() / "kvset540-settings.XXXXXX").string();
    if (mkdtemp(Template.data()) == nullptr) std::abort();
    Place = Template;
    setenv("XDG_CONFIG_HOME", Place.c_str(), 1);
}

TSettingsSandbox::~TSettingsSandbox() {
    if (OldXdg)
        setenv("XDG_CONFIG_HOME", OldXdg->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::error_code Ignored;
    std::filesystem::remove_all(Place, Ignored);
}
