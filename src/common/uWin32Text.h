// UTF-8 text to and from the UTF-16 of the Win32 calls.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace kv {

// Both directions call the Win32 converter twice: first without a buffer to learn the length, then
// to fill a string of exactly that size.
inline std::wstring Widen(std::string_view Utf8) {
    // The converter treats a length of 0 as an error, so empty text returns before the call.
    if (Utf8.empty()) return {};
    const int Size = static_cast<int>(Utf8.size());
    const int N = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), Size, nullptr, 0);
    std::wstring W(static_cast<size_t>(N), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), Size, W.data(), N);
    return W;
}

inline std::string Narrow(std::wstring_view W) {
    if (W.empty()) return {};
    const int Size = static_cast<int>(W.size());
    const int N = WideCharToMultiByte(CP_UTF8, 0, W.data(), Size, nullptr, 0, nullptr, nullptr);
    std::string S(static_cast<size_t>(N), '\0');
    WideCharToMultiByte(CP_UTF8, 0, W.data(), Size, S.data(), N, nullptr, nullptr);
    return S;
}

}  // namespace kv
