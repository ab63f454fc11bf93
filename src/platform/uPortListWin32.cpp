// The computer's serial ports on Windows, from the registry's SERIALCOMM list, described by the
// friendly names of the ports' devices.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first
#include <setupapi.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "common/uWin32Text.h"
#include "platform/uPortList.h"

namespace kv {

namespace {

// The device setup class "Ports (COM & LPT)".
const GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// A registry string without its terminating zeros.
std::string RegistryText(const wchar_t* Data, DWORD Size) {
    // Size counts bytes and Len counts UTF-16 units: "COM3" stored with its terminator is 10
    // bytes, so Len starts at 5 and the loop brings it to 4. Data without a terminator keeps its
    // full length.
    size_t Len = Size / sizeof(wchar_t);
    while (Len > 0 && Data[Len - 1] == L'\0') --Len;
    return Narrow(std::wstring_view(Data, Len));
}

// The friendly name of every present port device by its port name ("COM3" -> "USB Serial Port"),
// without the " (COM3)" the name ends with.
std::map<std::string, std::string> FriendlyNames() {
    // Walks the present devices of the ports class, reads "PortName" from each device's own
    // registry key and pairs it with the device's friendly name. A device that lacks either text
    // is skipped, and a failure to get the device set gives an empty map.
    std::map<std::string, std::string> Names;
    const HDEVINFO Set = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (Set == INVALID_HANDLE_VALUE) return Names;
    SP_DEVINFO_DATA Info{};
    // SetupDiEnumDeviceInfo refuses a structure whose cbSize is not set.
    Info.cbSize = sizeof(Info);
    for (DWORD Index = 0; SetupDiEnumDeviceInfo(Set, Index, &Info); ++Index) {
        const HKEY Key = SetupDiOpenDevRegKey(Set, &Info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (Key == INVALID_HANDLE_VALUE) continue;
        wchar_t Port[256];
        DWORD PortSize = sizeof(Port);
        DWORD Type = 0;
        const LONG R = RegQueryValueExW(Key, L"PortName", nullptr, &Type,
                                        reinterpret_cast<BYTE*>(Port), &PortSize);
        // Closed before the result is checked, so the "continue" paths below leave no key open.
        RegCloseKey(Key);
        if (R != ERROR_SUCCESS || Type != REG_SZ) continue;
        wchar_t Friendly[512];
        DWORD FriendlySize = 0;
        if (!SetupDiGetDeviceRegistryPropertyW(Set, &Info, SPDRP_FRIENDLYNAME, &Type,
                                               reinterpret_cast<BYTE*>(Friendly), sizeof(Friendly),
                                               &FriendlySize) ||
            Type != REG_SZ)
            continue;
        const std::string Name = RegistryText(Port, PortSize);
        // The property call reports its size in bytes; the clamp keeps the length passed on within
        // the array.
        std::string Text = RegistryText(Friendly, std::min<DWORD>(FriendlySize, sizeof(Friendly)));
        const std::string Suffix = " (" + Name + ")";
        // With port "COM3" the suffix has 7 characters, so "USB Serial Port (COM3)" shrinks from
        // 22 to 15. The strict ">" keeps a text that is nothing but the suffix from becoming
        // empty.
        if (Text.size() > Suffix.size() &&
            Text.compare(Text.size() - Suffix.size(), Suffix.size(), Suffix) == 0)
            Text.resize(Text.size() - Suffix.size());
        Names[Name] = Text;
    }
    SetupDiDestroyDeviceInfoList(Set);
    return Names;
}

}  // namespace

bool PortPresent(const std::string& Name) {
    if (Name.empty()) return false;
    // A plain name such as "COM3" is looked up among the DOS device names, where a result of 0
    // means the query failed. A name with a slash or backslash is checked as a file system path
    // instead.
    if (Name.find_first_of("/\\") == std::string::npos) {
        wchar_t Target[512];
        return QueryDosDeviceW(Widen(Name).c_str(), Target, 512) != 0;
    }
    std::error_code Ec;
    return std::filesystem::exists(std::filesystem::path(Widen(Name)), Ec);
}

std::vector<TPortInfo> ListSerialPorts() {
    std::vector<std::string> Ports;
    HKEY Key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &Key) !=
        ERROR_SUCCESS)
        return {};
    for (DWORD Index = 0;; ++Index) {
        wchar_t Name[256];
        // In and out parameters: the call overwrites them with the lengths found, so each pass
        // sets them afresh. NameLen counts characters, DataSize bytes.
        DWORD NameLen = 256;
        wchar_t Data[256];
        DWORD DataSize = sizeof(Data);
        DWORD Type = 0;
        const LONG R = RegEnumValueW(Key, Index, Name, &NameLen, nullptr, &Type,
                                     reinterpret_cast<BYTE*>(Data), &DataSize);
        if (R == ERROR_NO_MORE_ITEMS) break;
        if (R != ERROR_SUCCESS || Type != REG_SZ) continue;
        std::string Port = RegistryText(Data, DataSize);
        if (!Port.empty()) Ports.push_back(std::move(Port));
    }
    RegCloseKey(Key);
    std::sort(Ports.begin(), Ports.end(), NaturalLess);
    // std::unique drops only neighbouring duplicates, so it has to come after the sort.
    Ports.erase(std::unique(Ports.begin(), Ports.end()), Ports.end());
    const std::map<std::string, std::string> Friendly = FriendlyNames();
    std::vector<TPortInfo> Infos;
    for (std::string& Port : Ports) {
        // The lookup is exact, letter case included; a port without a match stays in the list with
        // an empty description.
        const auto It = Friendly.find(Port);
        // Port may be moved from here because the lookup is done and It points into the map.
        Infos.push_back({std::move(Port), It == Friendly.end() ? std::string() : It->second});
    }
    return Infos;
}

}  // namespace kv
