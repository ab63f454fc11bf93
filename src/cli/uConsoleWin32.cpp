// The console on Windows: the arguments from the UTF-16 command line, and the output to a console
// through its wide-character output.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first
#include <shellapi.h>

#include <iostream>

#include "cli/uConsole.h"
#include "common/uWin32Text.h"

namespace kv {

namespace {

// TWideWriter for a console handle: the whole text, however many calls it takes.
bool WriteConsoleText(void* Console, std::u16string_view Text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const auto* At = reinterpret_cast<const wchar_t*>(Text.data());
    for (size_t Left = Text.size(); Left > 0;) {
        DWORD Written = 0;
        const auto Size = static_cast<DWORD>(Left);
        if (!WriteConsoleW(static_cast<HANDLE>(Console), At, Size, &Written, nullptr) ||
            Written == 0)
            return false;
        At += Written;
        Left -= Written;
    }
    return true;
}

}  // namespace

TUtf8Arguments::TUtf8Arguments(int argc, char** argv) {
    int Count = 0;
    wchar_t** Wide = CommandLineToArgvW(GetCommandLineW(), &Count);
    if (Wide == nullptr) {
        Take(std::vector<std::string>(argv, argv + argc));  // what the C runtime made of them
        return;
    }
    std::vector<std::string> Texts;
    Texts.reserve(static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i) Texts.push_back(Narrow(Wide[i]));
    LocalFree(Wide);
    Take(std::move(Texts));
}

TConsoleOutput::TConsoleOutput() {
    Streams[0].Stream = &std::cout;
    Streams[1].Stream = &std::cerr;
    const DWORD Handles[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (size_t i = 0; i < Streams.size(); ++i) {
        HANDLE Handle = GetStdHandle(Handles[i]);
        DWORD Mode = 0;
        // A console's handle has a console mode; a file's or a pipe's has none.
        if (Handle == nullptr || Handle == INVALID_HANDLE_VALUE || !GetConsoleMode(Handle, &Mode))
            continue;
        TStream& S = Streams[i];
        S.Stream->flush();
        S.Console.emplace(WriteConsoleText, Handle);
        S.Own = S.Stream->rdbuf(&*S.Console);
    }
}

TConsoleOutput::~TConsoleOutput() {
    for (TStream& S : Streams) {
        if (!S.Console) continue;
        S.Stream->flush();
        S.Stream->rdbuf(S.Own);
        S.Console.reset();  // writes what is left
    }
}

}  // namespace kv
