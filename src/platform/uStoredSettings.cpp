#include "platform/uStoredSettings.h"

#include <memory>

#include "platform/uSettingsStore.h"

namespace kv {

TStoredSettings ReadStoredSettings() {
    TStoredSettings S;
    try {
        const std::unique_ptr<TSettingsKey> Key = OpenSettingsKey(false);
        if (!Key) return S;
        S.Port = ReadStringDef(*Key, kSettingPort, "");
        S.OtherPorts = ReadStringList(*Key, kSettingOtherPort, kKeptOtherPorts);
        S.TimeoutMs = ReadIntegerDef(*Key, kSettingTimeout, S.TimeoutMs);
        S.Echo = ReadBoolDef(*Key, kSettingEcho, S.Echo);
        S.Verify = ReadBoolDef(*Key, kSettingVerify, S.Verify);
        S.Backup = ReadBoolDef(*Key, kSettingBackup, S.Backup);
    } catch (...) {
        return TStoredSettings{};  // unreadable settings: the defaults hold
    }
    return S;
}

bool WriteStoredSettings(const TStoredSettings& S, bool Line) {
    try {
        const std::unique_ptr<TSettingsKey> Key = OpenSettingsKey(true);
        if (!Key) return false;
        bool Ok = Key->WriteString(kSettingPort, S.Port);
        Ok = WriteStringList(*Key, kSettingOtherPort, S.OtherPorts, kKeptOtherPorts) && Ok;
        if (Line) {
            Ok = Key->WriteDword(kSettingTimeout, static_cast<uint32_t>(S.TimeoutMs)) && Ok;
            Ok = Key->WriteDword(kSettingEcho, S.Echo ? 1U : 0U) && Ok;
        }
        Ok = Key->WriteDword(kSettingVerify, S.Verify ? 1U : 0U) && Ok;
        return Key->WriteDword(kSettingBackup, S.Backup ? 1U : 0U) && Ok;
    } catch (...) {
        return false;
    }
}

}  // namespace kv
