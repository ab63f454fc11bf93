// kvset540-cli.exe as Windows starts it: a UTF-16 command line with Cyrillic folders, file names
// and "Симулятор", its output to a file, a pipe and a console of code page 866. The pseudo console
// (CreatePseudoConsole) is there from Windows 10 1809 on, as Qt 6 needs too.
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/uCli.h"
#include "common/uCommonUtils.h"
#include "common/uWin32Text.h"
#include "support/TestFolder.h"
#include "wine/WinProcess.h"

using namespace kv;  // the program's names

namespace {

namespace fs = std::filesystem;

// kvset540-cli.exe run with these arguments (RunProcess), its standard output into File when
// one is given.
TProcessRun RunCliExe(const std::vector<std::wstring>& Args, const fs::path& File = {}) {
    std::vector<std::wstring> All{Beside(L"kvset540-cli.exe").wstring()};
    All.insert(All.end(), Args.begin(), Args.end());
    TProcessRun R = RunProcess(All, File);
    EXPECT_TRUE(R.Started) << GetLastError();
    return R;
}

// The same command run in this process: what the tool writes, byte for byte, with the CR LF line
// ends that the C runtime's text mode gives a Windows program's standard output.
std::string InProcessOutput(const std::vector<std::wstring>& Args) {
    std::vector<std::string> Texts{"kvset540-cli"};
    for (const std::wstring& A : Args) Texts.push_back(Narrow(A));
    std::vector<char*> Argv;
    for (std::string& T : Texts) Argv.push_back(T.data());
    Argv.push_back(nullptr);
    std::istringstream In;
    std::ostringstream Out, Err;
    EXPECT_EQ(RunCli(static_cast<int>(Texts.size()), Argv.data(), In, Out, Err), kExitOk)
        << Err.str();
    std::string Text;
    for (const char C : Out.str()) Text += C == '\n' ? "\r\n" : std::string(1, C);
    return Text;
}

std::string FileText(const fs::path& Path) {
    std::ifstream F(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>()};
}

// Blanks and line breaks made single spaces: the table's columns are padded.
std::string Words(const std::string& Text) {
    std::istringstream S(Text);
    std::string Out;
    for (std::string W; S >> W;) Out += (Out.empty() ? "" : " ") + W;
    return Out;
}

class CliOnWindows : public testing::Test {
protected:
    CliOnWindows() {
        std::error_code Ec;
        fs::remove_all(Root, Ec);
        fs::create_directories(Desk);
    }
    ~CliOnWindows() override {
        std::error_code Ec;
        fs::remove_all(Root, Ec);
    }
    const fs::path Root = TestFolder("kvset540-cli-win");
    // A user's desktop as Russian Windows names it.
    const fs::path Desk = Root / PathFromUtf8("Иван") / PathFromUtf8("Рабочий стол");
};

// "--port Симулятор read-all > C:\Users\Иван\Рабочий стол\конфигурация.txt", that file edited and
// written back with write-all, then read again through a pipe: the arguments come through
// whole, the files are found, and what goes to a file or a pipe is the UTF-8 the tool writes.
TEST_F(CliOnWindows, CyrillicPathsAndThePortNameComeThroughTheCommandLine) {
    const fs::path Conf = Desk / PathFromUtf8("конфигурация.txt");
    const std::wstring Sim = Widen("Симулятор");
    const TProcessRun Saved = RunCliExe({L"--port", Sim, L"read-all"}, Conf);
    ASSERT_EQ(Saved.Status, 0u) << Saved.Err;
    EXPECT_EQ(Saved.Err, "");
    const std::string Table = FileText(Conf);
    EXPECT_EQ(Table, InProcessOutput({L"--port", Sim, L"read-all"}));
    const std::string Row = "Сетевой адрес";
    const size_t At = Table.find("\n" + Row);
    ASSERT_NE(At, std::string::npos) << Table;
    std::string Edited = Table;
    Edited.replace(At + 1, Table.find('\n', At + 1) - At - 1, Row + "    9    7");
    std::ofstream(Conf, std::ios::binary) << Edited;

    const std::wstring State = (Root / "sim-state.txt").wstring();
    const TProcessRun Written =
        RunCliExe({L"--port", Sim, L"--sim-state", State, L"write-all", Conf.wstring()});
    EXPECT_EQ(Written.Status, 0u) << Written.Err;
    EXPECT_EQ(Written.Err, "");
    const TProcessRun Read = RunCliExe({L"--port", Sim, L"--sim-state", State, L"read-all"});
    EXPECT_EQ(Read.Status, 0u) << Read.Err;
    EXPECT_EQ(Read.Out, InProcessOutput({L"--port", Sim, L"--sim-state", State, L"read-all"}));
    EXPECT_NE(Words(Read.Out).find("Сетевой адрес 9 7"), std::string::npos) << Read.Out;

    // A file that is not there is named in the message as the user typed it.
    const TProcessRun Missing = RunCliExe(
        {L"--port", Sim, L"write-all", (Desk / PathFromUtf8("нет такого.txt")).wstring()});
    EXPECT_EQ(Missing.Status, 1u);
    EXPECT_EQ(Missing.Err.rfind("kvset540-cli: Файл «нет такого.txt»: не удалось прочитать", 0), 0u)
        << Missing.Err;
    EXPECT_EQ(Missing.Out, "");
}

// What kv_console_screen, run in a pseudo console of its own, saw there after kvset540-cli.exe
// ARGS ran in it (its result file, Result).
std::string ConsoleScreen(const std::vector<std::wstring>& Args, const fs::path& Result) {
    HANDLE InRead = nullptr, InWrite = nullptr, OutRead = nullptr, OutWrite = nullptr;
    EXPECT_TRUE(CreatePipe(&InRead, &InWrite, nullptr, 0));
    EXPECT_TRUE(CreatePipe(&OutRead, &OutWrite, nullptr, 0));
    HPCON Console = nullptr;
    const HRESULT Made = CreatePseudoConsole(COORD{120, 40}, InRead, OutWrite, 0, &Console);
    EXPECT_EQ(Made, S_OK);
    // What the console sends to its terminal is read and dropped, so that it never waits on it.
    std::string Terminal;
    std::thread Reader(DrainPipe, OutRead, std::ref(Terminal));

    SIZE_T Size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &Size);
    std::vector<char> List(Size);
    auto* Attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(List.data());
    EXPECT_TRUE(InitializeProcThreadAttributeList(Attributes, 1, 0, &Size));
    EXPECT_TRUE(UpdateProcThreadAttribute(Attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                                          Console, sizeof(Console), nullptr, nullptr));
    STARTUPINFOEXW Start{};
    Start.StartupInfo.cb = sizeof(Start);
    Start.lpAttributeList = Attributes;
    std::vector<std::wstring> All{Beside(L"kv_console_screen.exe").wstring(), L"866",
                                  Result.wstring(), Beside(L"kvset540-cli.exe").wstring()};
    All.insert(All.end(), Args.begin(), Args.end());
    std::wstring Line = CommandLineOf(All);
    PROCESS_INFORMATION Process{};
    const bool Started =
        CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                       nullptr, nullptr, &Start.StartupInfo, &Process);
    EXPECT_TRUE(Started) << GetLastError();
    DWORD Status = 1;
    if (Started) {
        WaitForSingleObject(Process.hProcess, INFINITE);
        GetExitCodeProcess(Process.hProcess, &Status);
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
    }
    DeleteProcThreadAttributeList(Attributes);
    ClosePseudoConsole(Console);
    CloseHandle(OutWrite);
    CloseHandle(InRead);
    Reader.join();
    CloseHandle(OutRead);
    CloseHandle(InWrite);
    EXPECT_EQ(Status, 0u) << Terminal;
    return FileText(Result);
}

// In a console of Russian Windows' default code page, 866, the tool's Russian lines show as
// Russian text, standard output's and standard error's: it writes them as the console's wide
// characters. Its UTF-8 bytes written as they are would show as other letters (on Windows
// "ID-╨╜╨╛╨╝╨╡╤А", under Wine as Latin-1 letters).
TEST_F(CliOnWindows, AConsoleOfCodePage866ShowsTheRussianText) {
    const std::wstring Sim = Widen("Симулятор");
    struct TCase {
        std::vector<std::wstring> Args;
        int Status;
        std::vector<std::string> Lines;
    };
    const TCase Cases[] = {
        {{L"--port", Sim, L"read-id"}, 0, {"ID-номер:  12345", "Версия ПО: 1.02"}},
        {{L"--port", Sim, L"write-all", (Desk / PathFromUtf8("нет.txt")).wstring()},
         1,
         {"kvset540-cli: Файл «нет.txt»: не удалось прочитать"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(Narrow(C.Args.back()));
        const std::string Screen = ConsoleScreen(C.Args, Root / "screen.txt");
        EXPECT_EQ(Screen.rfind("code page 866\nexit " + std::to_string(C.Status) + "\n", 0), 0u)
            << Screen;
        for (const std::string& Line : C.Lines)
            EXPECT_NE(Screen.find("\n" + Line), std::string::npos) << Line << "\n" << Screen;
    }
}

}  // namespace
