// The computer's serial ports on Windows, from the registry's SERIALCOMM list.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/uPortList.h"
#include "platform/uWin32Text.h"

namespace kv {

std::vector<std::string> EnumSerialPorts() {
    std::vector<std::string> Ports;
    HKEY Key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &Key) !=
        ERROR_SUCCESS)
        return Ports;
    for (DWORD Index = 0;; ++Index) {
        wchar_t Name[256];
        DWORD NameLen = 256;
        wchar_t Data[256];
        DWORD DataSize = sizeof(Data);
        DWORD Type = 0;
        const LONG R = RegEnumValueW(Key, Index, Name, &NameLen, nullptr, &Type,
                                     reinterpret_cast<BYTE*>(Data), &DataSize);
        if (R == ERROR_NO_MORE_ITEMS) break;
        if (R != ERROR_SUCCESS || Type != REG_SZ) continue;
        size_t Len = DataSize / sizeof(wchar_t);
        while (Len > 0 && Data[Len - 1] == L'\0') --Len;
        if (Len > 0) Ports.push_back(Narrow(std::wstring_view(Data, Len)));
    }
    RegCloseKey(Key);
    std::sort(Ports.begin(), Ports.end(), NaturalLess);
    Ports.erase(std::unique(Ports.begin(), Ports.end()), Ports.end());
    return Ports;
}

}  // namespace kv
