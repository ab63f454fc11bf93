// A Windows command line from its arguments, quoted as CommandLineToArgvW and the C runtime read
// it back: the Windows test programs' way of starting a program with arguments of any letters.
#pragma once

#include <string>
#include <vector>

// Each argument as is when it has no blank or quote, else in quotes, a quote in it escaped and
// the backslashes before a quote (or before the closing one) doubled.
inline std::wstring CommandLineOf(const std::vector<std::wstring>& Arguments) {
    std::wstring Line;
    for (const std::wstring& A : Arguments) {
        if (!Line.empty()) Line += L' ';
        if (!A.empty() && A.find_first_of(L" \t\"") == std::wstring::npos) {
            Line += A;
            continue;
        }
        Line += L'"';
        size_t Backslashes = 0;
        for (const wchar_t C : A) {
            if (C == L'\\') {
                ++Backslashes;
                continue;
            }
            Line.append(C == L'"' ? 2 * Backslashes + 1 : Backslashes, L'\\');
            Backslashes = 0;
            Line += C;
        }
        Line.append(2 * Backslashes, L'\\');
        Line += L'"';
    }
    return Line;
}
