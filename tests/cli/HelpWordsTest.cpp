// The help names the ports and folders of the system the tool was built for.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/uCli.h"

using namespace kv;  // the program's names

namespace {

// What kvset540-cli ARGS prints, its blanks and line breaks made single spaces (the help wraps
// its paragraphs at any blank).
std::string HelpOf(std::vector<std::string> Args) {
    Args.insert(Args.begin(), "kvset540-cli");
    std::vector<char*> Argv;
    for (std::string& A : Args) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    std::istringstream In;
    std::ostringstream Out, Err;
    EXPECT_EQ(RunCli(static_cast<int>(Args.size()), Argv.data(), In, Out, Err), kExitOk);
    EXPECT_EQ(Err.str(), "");
    std::string Words;
    std::istringstream S(Out.str());
    for (std::string W; S >> W;) Words += (Words.empty() ? "" : " ") + W;
    return Words;
}

TEST(HelpWords, ThePortsAndTheHistoryFolderAreTheSystemsOwn) {
#ifdef _WIN32
    const std::vector<std::string> Says = {
        "имя или путь порта (COM3), или «Симулятор»",
        "встроенный порт вроде COM2 и симулятор без спроса не выбираются",
        R"(read-all: %LOCALAPPDATA%\Kvarel\Kvset540\history\<ID>\, последние)"};
    const std::vector<std::string> SaysNot = {"/dev/", "XDG_DATA_HOME", "~/.local", "/history/"};
#else
    const std::vector<std::string> Says = {
        "имя или путь порта (/dev/ttyUSB0, COM3), или «Симулятор»",
        "встроенный порт вроде /dev/ttyS0 и симулятор без спроса не выбираются",
        "read-all: $XDG_DATA_HOME/Kvarel/Kvset540/history/<ID>/ (~/.local/share, если "
        "XDG_DATA_HOME не задан; на Windows %LOCALAPPDATA%\\Kvarel\\Kvset540\\history\\<ID>\\), "
        "последние"};
    const std::vector<std::string> SaysNot = {"вроде COM"};
#endif
    const std::string Help = HelpOf({"--help"});
    for (const std::string& Text : Says) EXPECT_NE(Help.find(Text), std::string::npos) << Text;
    for (const std::string& Text : SaysNot) EXPECT_EQ(Help.find(Text), std::string::npos) << Text;
    // A command's own help says the same words of its part.
    EXPECT_NE(HelpOf({"history", "--help"}).find(Says.back()), std::string::npos);
}

}  // namespace
