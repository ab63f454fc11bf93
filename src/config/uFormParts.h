// The parts the configuration's text forms share, internal to the configuration's library (the
// front ends include config/uConfigForms.h): the JSON text's layout, the readers' common frame and
// errors, and each form's writer and reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/uConfigForms.h"

namespace kv::forms {

using TJson = nlohmann::ordered_json;

// The JSON text of J as both forms print it: indented by two, ending with a line break.
std::string DumpJson(const TJson& J);
bool StartsWith(const std::string& S, const std::string& Prefix);
// The line (from 1) of byte position Pos of Text.
size_t LineAt(const std::string& Text, size_t Pos);
// Sets Error to the fault at Line in English and Russian; false, for the reader to return.
bool Fail(TFormError& Error, size_t Line, std::string Text, std::string TextRu);

// What the readers of both forms share: the table's row texts, the input they fill, the error
// they give, and the rows the text has given so far.
class TFormReader {
protected:
    TFormReader(const std::vector<std::string>& RowNames, TTableInput& Input, TFormError& Error)
        : RowNames(RowNames), Input(Input), Error(Error), Seen(RowNames.size()) {}

    // Refuses the text Name, at Line, for naming no row; Where leads the English text.
    bool UnknownRow(size_t Line, const std::string& Where, const std::string& Name);
    // Row Index, given at RowLine; false with Error at Line when the text gave it before.
    bool GiveRow(size_t Index, size_t RowLine, size_t Line, const std::string& Where);

    const std::vector<std::string>& RowNames;
    TTableInput& Input;
    TFormError& Error;

private:
    std::vector<bool> Seen;
};

// The aligned form: the ID and version lines, the table under its titles, and its reader.
std::string PlainIdVersion(uint32_t ID, const std::string& Version);
std::string PlainTable(const TRows& Rows, uint32_t ID, const std::string& Version);
bool ParsePlain(const std::string& Text, const std::vector<std::string>& RowNames,
                TTableInput& Input, TFormError& Error);

// The JSON form: {"id": N, "version": "..."}, the same with a "rows" array, and its reader.
std::string JsonIdVersion(uint32_t ID, const std::string& Version);
std::string JsonTable(const TRows& Rows, uint32_t ID, const std::string& Version);
bool ParseJson(const std::string& Text, const std::vector<std::string>& RowNames,
               TTableInput& Input, TFormError& Error);

}  // namespace kv::forms
