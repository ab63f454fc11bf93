// The settings key in the Windows registry: value types, Cyrillic text, a value of the wrong type
// and a missing key, on a redirected HKEY_CURRENT_USER (runs under Wine).

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "common/uRegistryRead.h"
#include "platform/uSettingsStore.h"
#include "support/SettingsSandbox.h"

using namespace kv;  // the program's names

namespace {

// The key as regedit would see it.
HKEY RawKey() {
    HKEY Key = nullptr;
    // Opens the key, or makes it when absent. EXPECT is used because ASSERT cannot leave a
    // function that returns a value. The caller closes the handle.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Kvarel\\Kvset540", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    return Key;
}

// Null data and size pointers ask for the type alone. RawKey creates a missing key, so calling
// this before a test for a missing key would spoil that test.
DWORD RawType(const wchar_t* Name) {
    HKEY Key = RawKey();
    DWORD Type = REG_NONE;
    RegQueryValueExW(Key, Name, nullptr, &Type, nullptr, nullptr);
    RegCloseKey(Key);
    return Type;
}

TEST(SettingsRegistry, MissingKeyOpensOnlyWhenCreating) {
    // Declared first, so it is destroyed last, after the keys opened in the test are gone.
    TSettingsSandbox Sandbox;
    EXPECT_EQ(OpenSettingsKey(false), nullptr);
    auto Key = OpenSettingsKey(true);
    ASSERT_NE(Key, nullptr);
    EXPECT_EQ(Key->ReadString("Port"), std::nullopt);
    EXPECT_EQ(Key->ReadDword("Timeout"), std::nullopt);
    EXPECT_NE(OpenSettingsKey(false), nullptr);
}

TEST(SettingsRegistry, ValuesKeepTheirRegistryTypes) {
    TSettingsSandbox Sandbox;
    {
        // The inner block ends this key before the values are read back through separate handles.
        auto Key = OpenSettingsKey(true);
        ASSERT_NE(Key, nullptr);
        EXPECT_TRUE(Key->WriteString("Port", "COM12"));
        EXPECT_TRUE(Key->WriteDword("Timeout", 0xffffff9cu));  // -100 survives as a DWORD
        EXPECT_TRUE(Key->WriteDword("Echo", 1));
    }
    EXPECT_EQ(RawType(L"Port"), static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(RawType(L"Timeout"), static_cast<DWORD>(REG_DWORD));
    auto Key = OpenSettingsKey(false);
    ASSERT_NE(Key, nullptr);
    EXPECT_EQ(Key->ReadString("Port"), "COM12");
    EXPECT_EQ(Key->ReadDword("Timeout"), 0xffffff9cu);
    // 0xffffff9c is 2^32 - 100, so taken as a signed 32-bit number it gives -100.
    EXPECT_EQ(ReadIntegerDef(*Key, "Timeout", 400), -100);
    EXPECT_TRUE(ReadBoolDef(*Key, "Echo", false));
}

TEST(SettingsRegistry, CyrillicTextIsStoredAsUnicode) {
    TSettingsSandbox Sandbox;
    ASSERT_TRUE(OpenSettingsKey(true)->WriteString("Port", "Симулятор"));
    HKEY Raw = RawKey();
    // The zeroed array ends the nine letters even if the value is stored without a terminator.
    // Size counts bytes, not characters.
    wchar_t Data[64] = {};
    DWORD Size = sizeof(Data);
    ASSERT_EQ(
        RegQueryValueExW(Raw, L"Port", nullptr, nullptr, reinterpret_cast<BYTE*>(Data), &Size),
        ERROR_SUCCESS);
    RegCloseKey(Raw);
    EXPECT_EQ(std::wstring(Data), L"\u0421\u0438\u043c\u0443\u043b\u044f\u0442\u043e\u0440");
    EXPECT_EQ(OpenSettingsKey(false)->ReadString("Port"), "Симулятор");
}

TEST(SettingsRegistry, ValueOfTheWrongTypeGivesTheDefault) {
    TSettingsSandbox Sandbox;
    HKEY Raw = RawKey();
    const wchar_t Text[] = L"500";
    const DWORD One = 1;
    // Shorter than a DWORD, and its first byte is not zero, so a reader that took it would not
    // give the false expected below.
    const BYTE Bytes[2] = {1, 2};
    // Text is an array, so sizeof gives its bytes with the terminating zero, which the size of a
    // REG_SZ value has to include.
    RegSetValueExW(Raw, L"Timeout", 0, REG_SZ, reinterpret_cast<const BYTE*>(Text), sizeof Text);
    RegSetValueExW(Raw, L"Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&One), sizeof One);
    RegSetValueExW(Raw, L"Echo", 0, REG_BINARY, Bytes, sizeof Bytes);
    RegCloseKey(Raw);
    auto Key = OpenSettingsKey(false);
    ASSERT_NE(Key, nullptr);
    EXPECT_EQ(Key->ReadDword("Timeout"), std::nullopt);
    EXPECT_EQ(Key->ReadString("Port"), std::nullopt);
    EXPECT_EQ(Key->ReadDword("Echo"), std::nullopt);
    EXPECT_EQ(ReadIntegerDef(*Key, "Timeout", 400), 400);
    EXPECT_EQ(ReadStringDef(*Key, "Port", "COM1"), "COM1");
    EXPECT_FALSE(ReadBoolDef(*Key, "Echo", false));
    // Written again with the right type, as the window does at its end.
    EXPECT_TRUE(OpenSettingsKey(true)->WriteDword("Timeout", 400));
    // The value was REG_SZ before, so the write replaced the type along with the data.
    EXPECT_EQ(RawType(L"Timeout"), static_cast<DWORD>(REG_DWORD));
}

}  // namespace
