// The settings key on Windows: "SOFTWARE\Kvarel\Kvset540" under HKEY_CURRENT_USER, REG_SZ and
// REG_DWORD values.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "common/uWin32Text.h"
#include "platform/uSettingsStore.h"

namespace kv {

namespace {

// An open registry key; closed with the object.
class TRegistrySettingsKey : public TSettingsKey {
public:
    explicit TRegistrySettingsKey(HKEY Key) : Key(Key) {}
    ~TRegistrySettingsKey() override { RegCloseKey(Key); }

    // Asks twice: first for the type and size alone, then for the data in a buffer of that size.
    // The value can change between the calls, so the type is checked again, and one that has
    // outgrown the buffer reads as nullopt.
    std::optional<std::string> ReadString(const std::string& Name) const override {
        const std::wstring WName = Widen(Name);
        DWORD Type = 0;
        DWORD Size = 0;
        if (RegQueryValueExW(Key, WName.c_str(), nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS)
            return std::nullopt;
        if (Type != REG_SZ && Type != REG_EXPAND_SZ) return std::nullopt;
        // One unit more than the stored data, for a terminator the registry does not guarantee:
        // "COM3" stored as 10 bytes gets 6 units.
        std::vector<wchar_t> Buf(Size / sizeof(wchar_t) + 1, L'\0');
        DWORD Got = static_cast<DWORD>(Buf.size() * sizeof(wchar_t));
        if (RegQueryValueExW(Key, WName.c_str(), nullptr, &Type,
                             reinterpret_cast<BYTE*>(Buf.data()), &Got) != ERROR_SUCCESS)
            return std::nullopt;
        if (Type != REG_SZ && Type != REG_EXPAND_SZ) return std::nullopt;
        // The second query may fill the whole buffer, so the last unit is zeroed again before the
        // text is read as a zero-terminated string. REG_EXPAND_SZ text comes back with its
        // %variables% unexpanded.
        Buf.back() = L'\0';
        return Narrow(Buf.data());
    }

    std::optional<uint32_t> ReadDword(const std::string& Name) const override {
        const std::wstring WName = Widen(Name);
        DWORD Type = 0;
        DWORD Value = 0;
        DWORD Size = sizeof Value;
        if (RegQueryValueExW(Key, WName.c_str(), nullptr, &Type, reinterpret_cast<BYTE*>(&Value),
                             &Size) != ERROR_SUCCESS)
            return std::nullopt;
        // Data longer than four bytes already fails in the query; this check refuses shorter data
        // and four bytes stored under another type.
        if (Type != REG_DWORD || Size != sizeof Value) return std::nullopt;
        return static_cast<uint32_t>(Value);
    }

    bool WriteString(const std::string& Name, const std::string& Value) override {
        const std::wstring WName = Widen(Name);
        const std::wstring WValue = Widen(Value);
        // The size is in bytes and includes the terminator, as REG_SZ expects: "COM3" gives (4 +
        // 1) * 2 = 10.
        const DWORD Size = static_cast<DWORD>((WValue.size() + 1) * sizeof(wchar_t));
        return RegSetValueExW(Key, WName.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(WValue.c_str()), Size) == ERROR_SUCCESS;
    }

    bool WriteDword(const std::string& Name, uint32_t Value) override {
        const std::wstring WName = Widen(Name);
        const DWORD V = Value;
        return RegSetValueExW(Key, WName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&V),
                              sizeof V) == ERROR_SUCCESS;
    }

private:
    HKEY Key;
};

}  // namespace

std::unique_ptr<TSettingsKey> OpenSettingsKey(bool Create) {
    const std::wstring Path = Widen(kSettingsKeyPath);
    HKEY Key = nullptr;
    LONG Rc;
    // Creating also opens a key that already exists, for reading and writing. Without Create the
    // key is opened for reading only, so WriteString and WriteDword on the returned object give
    // false.
    if (Create)
        Rc = RegCreateKeyExW(HKEY_CURRENT_USER, Path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_WRITE, nullptr, &Key, nullptr);
    else
        Rc = RegOpenKeyExW(HKEY_CURRENT_USER, Path.c_str(), 0, KEY_READ, &Key);
    if (Rc != ERROR_SUCCESS) return nullptr;
    // The object takes over the handle, and its destructor closes it.
    return std::make_unique<TRegistrySettingsKey>(Key);
}

}  // namespace kv
