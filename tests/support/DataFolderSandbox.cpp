// Every test program keeps device histories in a data folder of its own: a fresh temporary folder
// made before the tests run and removed after they end, never the user's, and never the one of
// another test program running beside it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

class TDataFolderSandbox {
public:
    TDataFolderSandbox() {
        std::error_code Ec;
        const fs::path Temp = fs::temp_directory_path(Ec);
        if (Ec) Fail("no temporary folder");
#ifdef _WIN32
        for (unsigned n = 0;; ++n) {
            Folder = Temp / ("kvset540-data." + std::to_string(GetCurrentProcessId()) + "." +
                             std::to_string(n));
            if (fs::create_directory(Folder, Ec)) break;
            if (Ec || n == 1000) Fail("no data folder could be made");
        }
        SetEnvironmentVariableW(L"LOCALAPPDATA", Folder.c_str());
#else
        std::string Template = (Temp / "kvset540-data.XXXXXX").string();
        if (mkdtemp(Template.data()) == nullptr) Fail("no data folder could be made");
        Folder = Template;
        setenv("XDG_DATA_HOME", Folder.c_str(), 1);
#endif
    }
    ~TDataFolderSandbox() {
        std::error_code Ignored;
        fs::remove_all(Folder, Ignored);
    }
    TDataFolderSandbox(const TDataFolderSandbox&) = delete;
    TDataFolderSandbox& operator=(const TDataFolderSandbox&) = delete;

private:
    // The tests would keep histories in the user's folder: none runs.
    [[noreturn]] static void Fail(const char* Why) {
        std::fprintf(stderr, "test data folder: %s\n", Why);
        std::abort();
    }

    fs::path Folder;
};

const TDataFolderSandbox Sandbox;

}  // namespace
