// kv_console_screen CODEPAGE RESULT PROGRAM [ARGUMENT...]: run inside a console (a Windows test's
// pseudo console), it sets the console's output code page to CODEPAGE, runs PROGRAM with the
// console as its standard output and error, as cmd runs a program in a console window, and then
// writes what the console shows into the file RESULT, in UTF-8: a line "code page N", a line
// "exit N" with PROGRAM's exit status, then the screen's lines without their trailing blanks.
// Exits 1 when a step fails, saying which on the console; 2 when called with too few arguments.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first
#include <shellapi.h>

#include <string>
#include <vector>

#include "WinCommandLine.h"
#include "common/uWin32Text.h"

namespace {

// A handle of the console's, which the program started inherits.
HANDLE OpenConsole(const wchar_t* Name) {
    SECURITY_ATTRIBUTES Inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(Name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &Inherited, OPEN_EXISTING, 0, nullptr);
}

int Fail(HANDLE Console, const wchar_t* Step) {
    const std::wstring Text = std::wstring(L"kv_console_screen: ") + Step + L" failed\r\n";
    DWORD Written = 0;
    WriteConsoleW(Console, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr);
    return 1;
}

}  // namespace

int main() {
    int Count = 0;
    wchar_t** Args = CommandLineToArgvW(GetCommandLineW(), &Count);
    if (Args == nullptr || Count < 4) return 2;
    const UINT CodePage = static_cast<UINT>(_wtoi(Args[1]));
    const std::wstring Result = Args[2];
    const std::vector<std::wstring> Command(Args + 3, Args + Count);
    LocalFree(Args);

    HANDLE Out = OpenConsole(L"CONOUT$");
    HANDLE In = OpenConsole(L"CONIN$");
    if (Out == INVALID_HANDLE_VALUE || In == INVALID_HANDLE_VALUE) return 1;
    if (!SetConsoleOutputCP(CodePage) || GetConsoleOutputCP() != CodePage)
        return Fail(Out, L"SetConsoleOutputCP");

    STARTUPINFOW Start{};
    Start.cb = sizeof(Start);
    Start.dwFlags = STARTF_USESTDHANDLES;
    Start.hStdInput = In;
    Start.hStdOutput = Out;
    Start.hStdError = Out;
    PROCESS_INFORMATION Process{};
    std::wstring Line = CommandLineOf(Command);
    if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Start,
                        &Process))
        return Fail(Out, L"CreateProcessW");
    WaitForSingleObject(Process.hProcess, INFINITE);
    DWORD Status = 0;
    GetExitCodeProcess(Process.hProcess, &Status);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);

    CONSOLE_SCREEN_BUFFER_INFO Info{};
    if (!GetConsoleScreenBufferInfo(Out, &Info)) return Fail(Out, L"GetConsoleScreenBufferInfo");
    std::string Text = "code page " + std::to_string(GetConsoleOutputCP()) + "\nexit " +
                       std::to_string(Status) + "\n";
    for (SHORT Row = 0; Row < Info.dwSize.Y; ++Row) {
        std::wstring Cells(static_cast<size_t>(Info.dwSize.X), L' ');
        DWORD Read = 0;
        if (!ReadConsoleOutputCharacterW(Out, Cells.data(), static_cast<DWORD>(Cells.size()),
                                         COORD{0, Row}, &Read))
            return Fail(Out, L"ReadConsoleOutputCharacterW");
        Cells.resize(Read);
        Cells.erase(Cells.find_last_not_of(L' ') + 1);
        Text += kv::Narrow(Cells) + "\n";
    }

    HANDLE File = CreateFileW(Result.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD Written = 0;
    const bool Saved =
        File != INVALID_HANDLE_VALUE &&
        WriteFile(File, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr) &&
        Written == Text.size();
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    return Saved ? 0 : Fail(Out, L"writing the result");
}
