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

}  // namespace kv
