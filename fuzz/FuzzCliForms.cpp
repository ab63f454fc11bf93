// The command-line tool's table input on arbitrary bytes, read as a file of any encoding is, and
// read-all's output read back as write-all reads it: reading never throws, a file's bytes become
// UTF-8 text without NUL or are refused, and every table printed gives the same ID and cells.
#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/uCommonUtils.h"
#include "common/uTextEncoding.h"
#include "config/uConfigFile.h"
#include "config/uConfigForms.h"
#include "device/uRows.h"
#include "fuzz/FuzzCheck.h"

using namespace kv;  // the program's names

namespace {

bool IsUtf8(const std::string& S) {
    try {
        (void)nlohmann::json(S).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// The table printed in both forms reads back with the ID and the cells it was printed from (the
// JSON form: when every text is UTF-8, which JSON can carry).
void RequireReadBack(TRows& Rows, const std::vector<std::string>& Names, uint32_t ID,
                     const std::string& Version) {
    bool Utf8 = IsUtf8(Version);
    for (const auto& R : Rows.Rows) Utf8 = Utf8 && IsUtf8(R.Cur[0]) && IsUtf8(R.Cur[1]);
    for (const bool Json : {false, true}) {
        TTableInput Back;
        std::string Error;
        Require(ParseTableInput(FormatTable(Rows, ID, Version, Json), Names, Back, Error));
        Require(Back.IdText == IdFieldText(ID));
        if (Json && !Utf8) continue;
        for (size_t n = 0; n < Rows.Rows.size(); ++n) Require(Back.Cells[n] == Rows.Rows[n].Cur);
    }
}

}  // namespace

// Input: a flag byte; bit 0: the rest is a table file's bytes to read, else the ID, the version
// and the cells of a table to print and read back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TFuzzInput In(Data, Size);
    TDev Dev(nullptr);
    TRows Rows(Dev);
    std::vector<std::string> Names;
    for (size_t n = 0; n < Rows.Rows.size(); ++n)
        Names.push_back(Rows.RowText(static_cast<int32_t>(n)));

    if (In.Byte() & 1) {
        const std::string Bytes = In.Rest();
        const std::optional<std::string> Text = TextFileToUtf8(Bytes);
        Require(!Text || (kv::IsUtf8(*Text) && Text->find('\0') == std::string::npos));
        TTableInput Input;
        TConfigFileError Error;
        if (!ParseConfigText(Bytes, "f.txt", Names, Input, Error)) {
            Require(!Error.TextRu.empty() && Error.Malformed);
            return 0;
        }
        Require(Text.has_value());
        Require(Input.Cells.size() == Names.size());
        for (size_t n = 0; n < Rows.Rows.size(); ++n) Rows.Rows[n].Cur = Input.Cells[n];
        RequireReadBack(Rows, Names, IdFieldNumber(Input.IdText.value_or("")), "");
        return 0;
    }
    const uint32_t ID = In.Number(0xFFFFFFFFu);
    const std::string Version = In.Text(12);
    for (auto& R : Rows.Rows)
        for (auto& Cell : R.Cur) Cell = In.Text(24);
    RequireReadBack(Rows, Names, ID, Version);
    return 0;
}
