// The typed settings file: the registry's export syntax, one "name"=value line per value.
#include "platform/uSettingsFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/uCommonUtils.h"
#include "common/uFileReplace.h"
#include "platform/uSettingsStore.h"

namespace kv {

namespace {

const char* const kFileHeader = "Windows Registry Editor Version 5.00";

struct TFileValue {
    bool IsDword = false;
    std::string Text;
    uint32_t Number = 0;
};

// Reads a quoted string at Pos ("..." with \\ and \" escapes); false when it is not one.
bool ParseQuoted(const std::string& Line, size_t& Pos, std::string& Out) {
    if (Pos >= Line.size() || Line[Pos] != '"') return false;
    Out.clear();
    for (++Pos; Pos < Line.size(); ++Pos) {
        char C = Line[Pos];
        if (C == '"') {
            ++Pos;
            return true;
        }
        if (C == '\\') {
            if (++Pos >= Line.size()) return false;
            C = Line[Pos];
            if (C != '\\' && C != '"') return false;
        }
        Out += C;
    }
    return false;
}

std::string Quoted(const std::string& Text) {
    std::string Out = "\"";
    for (char C : Text) {
        if (C == '\\' || C == '"') Out += '\\';
        Out += C;
    }
    return Out + "\"";
}

// One value line; false for anything else (header, key line, blank or damaged line).
bool ParseLine(const std::string& Text, std::string& Name, TFileValue& Value) {
    const std::string Line = TrimRight(Text);
    size_t Pos = 0;
    if (!ParseQuoted(Line, Pos, Name) || Name.empty()) return false;
    if (Pos >= Line.size() || Line[Pos] != '=') return false;
    ++Pos;
    if (Pos < Line.size() && Line[Pos] == '"') {
        if (!ParseQuoted(Line, Pos, Value.Text) || Pos != Line.size()) return false;
        Value.IsDword = false;
        return true;
    }
    const std::string kDword = "dword:";
    if (Line.compare(Pos, kDword.size(), kDword) != 0) return false;
    if (!TryHexToUInt32(std::string_view(Line).substr(Pos + kDword.size()), Value.Number))
        return false;
    Value.IsDword = true;
    return true;
}

std::string DwordText(uint32_t Value) {
    char Buf[16];
    std::snprintf(Buf, sizeof Buf, "%08x", Value);
    return Buf;
}

// A settings key kept in a text file; every write replaces the file whole.
class TFileSettingsKey : public TSettingsKey {
public:
    explicit TFileSettingsKey(std::string Path) : Path(std::move(Path)) {}

    // Loads what the file holds; damaged lines are skipped. False when it cannot be read.
    bool Load() {
        std::ifstream In(PathFromUtf8(Path), std::ios::binary);
        if (!In) return false;
        std::string Line;
        while (std::getline(In, Line)) {
            std::string Name;
            TFileValue Value;
            if (ParseLine(Line, Name, Value)) Put(Name, Value);
        }
        return !In.bad();
    }

    // Writes every value to the file, which it replaces whole; false when it cannot.
    bool Save() const {
        std::ostringstream Text;
        Text << kFileHeader << "\r\n\r\n[HKEY_CURRENT_USER\\" << kSettingsKeyPath << "]\r\n";
        for (const auto& [Name, Value] : Values) {
            Text << Quoted(Name) << '=';
            if (Value.IsDword)
                Text << "dword:" << DwordText(Value.Number);
            else
                Text << Quoted(Value.Text);
            Text << "\r\n";
        }
        Text << "\r\n";
        TFileReplaceError Ignored;
        return SaveWholeFile(PathFromUtf8(Path), Text.str(), Ignored);
    }

    std::optional<std::string> ReadString(const std::string& Name) const override {
        const TFileValue* V = Find(Name);
        if (V == nullptr || V->IsDword) return std::nullopt;
        return V->Text;
    }
    std::optional<uint32_t> ReadDword(const std::string& Name) const override {
        const TFileValue* V = Find(Name);
        if (V == nullptr || !V->IsDword) return std::nullopt;
        return V->Number;
    }
    bool WriteString(const std::string& Name, const std::string& Value) override {
        if (!IsOneLine(Name) || Value.find_first_of("\r\n") != std::string::npos) return false;
        return Write(Name, TFileValue{false, Value, 0});
    }
    bool WriteDword(const std::string& Name, uint32_t Value) override {
        if (!IsOneLine(Name)) return false;
        return Write(Name, TFileValue{true, {}, Value});
    }

private:
    // A name the file can hold: not empty, and on one line like every value line.
    static bool IsOneLine(const std::string& Name) {
        return !Name.empty() && Name.find_first_of("\r\n") == std::string::npos;
    }
    bool Write(const std::string& Name, const TFileValue& Value) {
        auto Before = Values;
        Put(Name, Value);
        if (Save()) return true;
        Values = std::move(Before);
        return false;
    }
    // Names compare without regard to letter case, as registry value names do.
    const TFileValue* Find(const std::string& Name) const {
        for (const auto& [N, V] : Values)
            if (SameText(N, Name)) return &V;
        return nullptr;
    }
    void Put(const std::string& Name, const TFileValue& Value) {
        for (auto& [N, V] : Values)
            if (SameText(N, Name)) {
                V = Value;
                return;
            }
        Values.emplace_back(Name, Value);
    }

    std::string Path;
    std::vector<std::pair<std::string, TFileValue>> Values;  // in file order
};

}  // namespace

std::unique_ptr<TSettingsKey> OpenSettingsFile(const std::string& Path, bool Create) {
    if (Path.empty()) return nullptr;
    auto Key = std::make_unique<TFileSettingsKey>(Path);
    std::error_code Ec;
    const std::filesystem::path P = PathFromUtf8(Path);
    const bool Exists = std::filesystem::is_regular_file(P, Ec);
    if (Exists) {
        if (!Key->Load() && !Create) return nullptr;
        return Key;
    }
    if (!Create) return nullptr;
    if (P.has_parent_path()) std::filesystem::create_directories(P.parent_path(), Ec);
    if (std::filesystem::exists(P, Ec)) return nullptr;  // something that is not a file
    if (!Key->Save()) return nullptr;
    return Key;
}

std::string SettingsFilePath() {
    // The user's configuration folder by the XDG rule, as every front end finds it.
    std::filesystem::path Dir;
    if (const char* Xdg = std::getenv("XDG_CONFIG_HOME"); Xdg != nullptr && *Xdg == '/')
        Dir = Xdg;
    else if (const char* Home = std::getenv("HOME"); Home != nullptr && *Home != 0)
        Dir = std::filesystem::path(Home) / ".config";
    else
        return {};
    return (Dir / "Kvarel" / "Kvset540" / "Kvset540.reg").string();
}

}  // namespace kv
