// Windows test programs start programs as Windows users' shells do: a UTF-16 command line, the
// standard output into a pipe or a file (cmd's "> FILE"), no console.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "WinCommandLine.h"

// A program built beside the running test program (the build puts every program in one folder).
inline std::filesystem::path Beside(const wchar_t* Name) {
    std::wstring Self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD N = GetModuleFileNameW(nullptr, Self.data(), static_cast<DWORD>(Self.size()));
        if (N < Self.size()) {
            Self.resize(N);
            break;
        }
        Self.resize(Self.size() * 2);
    }
    return std::filesystem::path(Self).parent_path() / Name;
}

// Everything a pipe's reading end gives until its writers close it.
inline void DrainPipe(HANDLE Read, std::string& Into) {
    char Buf[4096];
    DWORD N = 0;
    while (ReadFile(Read, Buf, sizeof Buf, &N, nullptr) && N > 0) Into.append(Buf, N);
}

struct TProcessRun {
    bool Started = false;
    DWORD Status = 0;
    std::string Out, Err;  // what it wrote to a pipe, as it wrote it
};

// Args[0] started with the command line of Args and no console, its standard input empty, its
// standard output into File when one is given, else into a pipe, as its standard error; waits
// until it ends.
inline TProcessRun RunProcess(const std::vector<std::wstring>& Args,
                              const std::filesystem::path& File = {}) {
    TProcessRun R;
    SECURITY_ATTRIBUTES Inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE OutRead = nullptr, OutWrite = nullptr, ErrRead = nullptr, ErrWrite = nullptr;
    if (!CreatePipe(&OutRead, &OutWrite, &Inherited, 0)) return R;
    if (!CreatePipe(&ErrRead, &ErrWrite, &Inherited, 0)) return R;
    SetHandleInformation(OutRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(ErrRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE Null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherited,
                              OPEN_EXISTING, 0, nullptr);
    HANDLE Target = OutWrite;
    if (!File.empty())
        Target = CreateFileW(File.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &Inherited,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW Start{};
    Start.cb = sizeof(Start);
    Start.dwFlags = STARTF_USESTDHANDLES;
    Start.hStdInput = Null;
    Start.hStdOutput = Target;
    Start.hStdError = ErrWrite;
    std::wstring Line = CommandLineOf(Args);
    PROCESS_INFORMATION Process{};
    R.Started = Target != INVALID_HANDLE_VALUE &&
                CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &Start, &Process);
    // The program holds copies of its own: the pipes end when it does.
    CloseHandle(OutWrite);
    CloseHandle(ErrWrite);
    CloseHandle(Null);
    if (Target != OutWrite && Target != INVALID_HANDLE_VALUE) CloseHandle(Target);
    std::thread Errors(DrainPipe, ErrRead, std::ref(R.Err));
    DrainPipe(OutRead, R.Out);
    Errors.join();
    CloseHandle(OutRead);
    CloseHandle(ErrRead);
    if (R.Started) {
        WaitForSingleObject(Process.hProcess, INFINITE);
        GetExitCodeProcess(Process.hProcess, &R.Status);
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
    }
    return R;
}
