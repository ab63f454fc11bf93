// The configuration's text forms: the aligned table or JSON as asked, the row names both use,
// which form a text is in, and what the readers of both forms share.
#include "config/uConfigForms.h"

#include <algorithm>
#include <utility>

#include "common/uCommonUtils.h"
#include "config/uFormParts.h"

namespace kv {

namespace forms {

std::string DumpJson(const TJson& J) {
    // Texts from the device need not be UTF-8: replace what is not, never fail.
    return J.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
}

bool StartsWith(const std::string& S, const std::string& Prefix) {
    return S.compare(0, Prefix.size(), Prefix) == 0;
}

size_t LineAt(const std::string& Text, size_t Pos) {
    const auto End = Text.begin() + static_cast<std::ptrdiff_t>(std::min(Pos, Text.size()));
    return 1 + static_cast<size_t>(std::count(Text.begin(), End, '\n'));
}

bool Fail(TFormError& Error, size_t Line, std::string Text, std::string TextRu) {
    Error.Line = Line;
    Error.Text = std::move(Text);
    Error.TextRu = std::move(TextRu);
    return false;
}

bool TFormReader::UnknownRow(size_t Line, const std::string& Where, const std::string& Name) {
    return Fail(Error, Line, Cat({Where, "unknown row \"", Name, "\""}),
                "неизвестный параметр «" + Name + "»");
}

bool TFormReader::GiveRow(size_t Index, size_t RowLine, size_t Line, const std::string& Where) {
    const std::string& Name = RowNames[Index];
    if (Seen[Index])
        return Fail(Error, Line, Cat({Where, "row \"", Name, "\" is given twice"}),
                    "параметр «" + Name + "» указан дважды");
    Seen[Index] = true;
    Input.Lines[Index] = RowLine;
    return true;
}

}  // namespace forms

using namespace forms;

std::string FormatIdVersion(uint32_t ID, const std::string& Version, bool Json) {
    return Json ? JsonIdVersion(ID, Version) : PlainIdVersion(ID, Version);
}

std::string FormatTable(const TRows& Rows, uint32_t ID, const std::string& Version, bool Json) {
    return Json ? JsonTable(Rows, ID, Version) : PlainTable(Rows, ID, Version);
}

std::vector<std::string> TableRowNames(const TRows& Rows) {
    std::vector<std::string> Names;
    for (size_t n = 0; n < Rows.Rows.size(); ++n)
        Names.push_back(Rows.RowText(static_cast<int32_t>(n)));
    return Names;
}

bool ParseTableInput(const std::string& Text, const std::vector<std::string>& RowNames,
                     TTableInput& Input, TFormError& Error) {
    Input = TTableInput{};
    Input.Cells.assign(RowNames.size(), {});
    Input.Lines.assign(RowNames.size(), 0);
    Error = TFormError{};
    std::string Body = Text;
    if (StartsWith(Body, "\xEF\xBB\xBF")) Body.erase(0, 3);  // a byte-order mark
    const size_t First = Body.find_first_not_of(" \t\r\n");
    if (First != std::string::npos && (Body[First] == '{' || Body[First] == '['))
        return ParseJson(Body, RowNames, Input, Error);
    return ParsePlain(Body, RowNames, Input, Error);
}

bool ParseTableInput(const std::string& Text, const std::vector<std::string>& RowNames,
                     TTableInput& Input, std::string& Error) {
    TFormError E;
    if (ParseTableInput(Text, RowNames, Input, E)) return true;
    Error = std::move(E.Text);
    return false;
}

}  // namespace kv
