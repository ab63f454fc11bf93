// The settings file on arbitrary text: loading and saving again keeps every value, and a value
// written reads back, from the open key and from the file, unless it was refused by the rules.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "common/uCommonUtils.h"
#include "fuzz/FuzzCheck.h"
#include "platform/uSettingsFile.h"

using namespace kv;  // the program's names

namespace {

// The file of this process, in a folder of its own.
const std::string& FilePath() {
    static const std::string Path = FuzzFolder("settings") + "/Kvset540.reg";
    return Path;
}

bool OneLine(const std::string& S) {
    return S.find_first_of("\r\n") == std::string::npos;
}

const std::string kSaved = "FuzzSaved";  // a value written only to make the key save itself

}  // namespace

// Input: flags (bit 0: write a number rather than a text), the name, text and number written,
// then the file's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TFuzzInput In(Data, Size);
    const bool Dword = (In.Byte() & 1) != 0;
    const std::string Name = In.Text(16);
    const std::string Value = In.Text(16);
    const uint32_t Number = In.Number(0xFFFFFFFFu);
    const std::string Text = In.Rest();
    const std::string& Path = FilePath();
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;

    auto First = OpenSettingsFile(Path, false);
    Require(First != nullptr);
    const auto StringBefore = First->ReadString(Name);
    const auto DwordBefore = First->ReadDword(Name);
    Require(!(StringBefore && DwordBefore));  // one value of one type per name

    // The write: refused exactly for what the file cannot hold, and then changing nothing.
    const bool Written = Dword ? First->WriteDword(Name, Number) : First->WriteString(Name, Value);
    Require(Written == (!Name.empty() && OneLine(Name) && (Dword || OneLine(Value))));
    if (!Written) Require(FuzzReadFile(Path) == Text);
    const auto Expect = [&](const TSettingsKey& Key) {
        if (SameText(Name, kSaved)) return;
        if (Written) {
            Require(Dword ? Key.ReadDword(Name) == Number : Key.ReadString(Name) == Value);
            Require(Dword ? !Key.ReadString(Name) : !Key.ReadDword(Name));
        } else {
            Require(Key.ReadString(Name) == StringBefore && Key.ReadDword(Name) == DwordBefore);
        }
    };
    Expect(*First);

    // Saved, loaded and saved again: the same file, so the same values.
    Require(First->WriteDword(kSaved, 1));
    const std::string Saved = FuzzReadFile(Path);
    auto Second = OpenSettingsFile(Path, false);
    Require(Second != nullptr);
    Expect(*Second);
    Require(Second->ReadDword(kSaved) == 1u);
    Require(Second->WriteDword(kSaved, 1));
    Require(FuzzReadFile(Path) == Saved);
    return 0;
}
