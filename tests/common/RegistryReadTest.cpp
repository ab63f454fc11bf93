// Typed settings reads and their defaults.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <variant>

#include "common/uRegistryRead.h"

using namespace kv;  // the program's names

namespace {

// A key held in memory; values keep their type as the registry does.
class TMemoryKey : public TSettingsKey {
public:
    // A missing name and a value of the other type give the same empty result, and nothing is
    // converted. The Broken check comes first, so a broken key throws even for names it doesn't
    // hold.
    std::optional<std::string> ReadString(const std::string& Name) const override {
        if (Broken) throw std::runtime_error("unreadable");
        auto it = Values.find(Name);
        if (it == Values.end() || !std::holds_alternative<std::string>(it->second))
            return std::nullopt;
        return std::get<std::string>(it->second);
    }
    std::optional<uint32_t> ReadDword(const std::string& Name) const override {
        if (Broken) throw std::runtime_error("unreadable");
        auto it = Values.find(Name);
        if (it == Values.end() || !std::holds_alternative<uint32_t>(it->second))
            return std::nullopt;
        return std::get<uint32_t>(it->second);
    }
    // A write replaces the value together with its type, so a name holds either a string or a
    // number, never both.
    bool WriteString(const std::string& Name, const std::string& Value) override {
        Values[Name] = Value;
        return true;
    }
    bool WriteDword(const std::string& Name, uint32_t Value) override {
        Values[Name] = Value;
        return true;
    }

    std::map<std::string, std::variant<std::string, uint32_t>> Values;
    // Affects the reads only; writes go on working.
    bool Broken = false;
};

TEST(RegistryRead, Strings) {
    TMemoryKey k;
    EXPECT_EQ(ReadStringDef(k, "Port", "COM1"), "COM1");
    k.WriteString("Port", "/dev/ttyUSB0");
    EXPECT_EQ(ReadStringDef(k, "Port", "COM1"), "/dev/ttyUSB0");
    // An empty string that is stored counts as a value, so the default must not replace it.
    k.WriteString("Port", "");
    EXPECT_EQ(ReadStringDef(k, "Port", "COM1"), "");
    k.WriteDword("Port", 3);
    EXPECT_EQ(ReadStringDef(k, "Port", "COM1"), "COM1");
}

TEST(RegistryRead, Integers) {
    TMemoryKey k;
    EXPECT_EQ(ReadIntegerDef(k, "Timeout", 400), 400);
    k.WriteDword("Timeout", 250);
    EXPECT_EQ(ReadIntegerDef(k, "Timeout", 400), 250);
    k.WriteDword("Timeout", 0);
    EXPECT_EQ(ReadIntegerDef(k, "Timeout", 400), 0);
    k.WriteDword("Timeout", 0xFFFFFFFFu);  // a stored -1
    EXPECT_EQ(ReadIntegerDef(k, "Timeout", 400), -1);
    // Text made of digits is not parsed: the type is wrong, so the default 400 comes back and not
    // 250.
    k.WriteString("Timeout", "250");
    EXPECT_EQ(ReadIntegerDef(k, "Timeout", 400), 400);
}

TEST(RegistryRead, Bools) {
    TMemoryKey k;
    EXPECT_FALSE(ReadBoolDef(k, "Echo", false));
    EXPECT_TRUE(ReadBoolDef(k, "Echo", true));
    // Any number other than 0 reads as true, not just 1.
    k.WriteDword("Echo", 5);
    EXPECT_TRUE(ReadBoolDef(k, "Echo", false));
    k.WriteDword("Echo", 0);
    EXPECT_FALSE(ReadBoolDef(k, "Echo", true));
    // The default is false here so that a string "1" taken for true would show.
    k.WriteString("Echo", "1");
    EXPECT_FALSE(ReadBoolDef(k, "Echo", false));
}

TEST(RegistryRead, ReadFailureGivesDefault) {
    TMemoryKey k;
    k.WriteString("Port", "COM7");
    k.WriteDword("Timeout", 1);
    // Set after the writes, so the key does hold "COM7" and 1. Getting "COM1" and 400 shows that
    // the exception was caught inside the read functions and turned into the default.
    k.Broken = true;
    EXPECT_EQ(ReadStringDef(k, "Port", "COM1"), "COM1");
    EXPECT_EQ(ReadIntegerDef(k, "Timeout", 400), 400);
    EXPECT_TRUE(ReadBoolDef(k, "Timeout", true));
}

}  // namespace
