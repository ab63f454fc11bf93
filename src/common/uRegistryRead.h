// Reading typed settings values with a default: a missing value or one of another type gives the
// default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// An open settings key (the registry key on Windows, the typed text file elsewhere).
class TSettingsKey {
public:
    virtual ~TSettingsKey() = default;
    // nullopt when the value is missing or is not of the asked type
    virtual std::optional<std::string> ReadString(const std::string& Name) const = 0;
    virtual std::optional<uint32_t> ReadDword(const std::string& Name) const = 0;
    // false when the value could not be written
    virtual bool WriteString(const std::string& Name, const std::string& Value) = 0;
    virtual bool WriteDword(const std::string& Name, uint32_t Value) = 0;
};

std::string ReadStringDef(const TSettingsKey& Key, const std::string& Name,
                          const std::string& Default);
int32_t ReadIntegerDef(const TSettingsKey& Key, const std::string& Name, int32_t Default);
bool ReadBoolDef(const TSettingsKey& Key, const std::string& Name, bool Default);

// A list of texts kept in numbered string values, first to last: Name, then Name2, Name3 … up to
// Count values (so a single text once kept under Name reads as a list of one). A missing, empty
// or mistyped value is skipped.
std::vector<std::string> ReadStringList(const TSettingsKey& Key, const std::string& Name,
                                        size_t Count);
// Writes the first Count texts of List into those values; a value past the list's end that holds
// a text is emptied, so that it is not read back. False when a write failed.
bool WriteStringList(TSettingsKey& Key, const std::string& Name,
                     const std::vector<std::string>& List, size_t Count);

}  // namespace kv
