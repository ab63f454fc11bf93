// Typed settings reads that fall back to a default.
#include "common/uRegistryRead.h"

namespace kv {

// Each read takes the key's value if there is one; an empty optional and anything the key throws
// both end in the default.
std::string ReadStringDef(const TSettingsKey& Key, const std::string& Name,
                          const std::string& Default) {
    try {
        if (auto v = Key.ReadString(Name)) return *v;
    } catch (...) {
    }
    return Default;
}

int32_t ReadIntegerDef(const TSettingsKey& Key, const std::string& Name, int32_t Default) {
    try {
        // The stored bits are taken as signed: 0xFFFFFFFF comes back as -1.
        if (auto v = Key.ReadDword(Name)) return static_cast<int32_t>(*v);
    } catch (...) {
    }
    return Default;
}

bool ReadBoolDef(const TSettingsKey& Key, const std::string& Name, bool Default) {
    try {
        if (auto v = Key.ReadDword(Name)) return *v != 0;
    } catch (...) {
    }
    return Default;
}

namespace {

// The name of the list's value at Index: Name, Name2, Name3 …
std::string ListValueName(const std::string& Name, size_t Index) {
    return Index == 0 ? Name : Name + std::to_string(Index + 1);
}

}  // namespace

std::vector<std::string> ReadStringList(const TSettingsKey& Key, const std::string& Name,
                                        size_t Count) {
    std::vector<std::string> List;
    for (size_t i = 0; i < Count; ++i) {
        std::string Text = ReadStringDef(Key, ListValueName(Name, i), "");
        if (!Text.empty()) List.push_back(std::move(Text));
    }
    return List;
}

bool WriteStringList(TSettingsKey& Key, const std::string& Name,
                     const std::vector<std::string>& List, size_t Count) {
    bool Ok = true;
    for (size_t i = 0; i < Count; ++i) {
        const std::string Value = ListValueName(Name, i);
        if (i < List.size())
            Ok = Key.WriteString(Value, List[i]) && Ok;
        else if (!ReadStringDef(Key, Value, "").empty())
            Ok = Key.WriteString(Value, "") && Ok;
    }
    return Ok;
}

}  // namespace kv
