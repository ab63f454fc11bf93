// The configuration's text forms: the aligned table and JSON, printed and read back.
#include "config/uConfigForms.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "common/uCommonUtils.h"

namespace kv {

namespace {

using TJson = nlohmann::ordered_json;

int CodePointWidth(uint32_t Cp) {
    if ((Cp >= 0x0300 && Cp <= 0x036F) || Cp == 0x200B) return 0;  // combining marks
    if ((Cp >= 0x1100 && Cp <= 0x115F) || (Cp >= 0x2E80 && Cp <= 0xA4CF) ||
        (Cp >= 0xAC00 && Cp <= 0xD7A3) || (Cp >= 0xF900 && Cp <= 0xFAFF) ||
        (Cp >= 0xFE30 && Cp <= 0xFE4F) || (Cp >= 0xFF00 && Cp <= 0xFF60) ||
        (Cp >= 0xFFE0 && Cp <= 0xFFE6) || (Cp >= 0x1F300 && Cp <= 0x1FAFF) ||
        (Cp >= 0x20000 && Cp <= 0x3FFFD))
        return 2;
    return 1;
}

std::string PadRight(const std::string& S, size_t Width) {
    const size_t W = DisplayWidth(S);
    return W >= Width ? S : S + std::string(Width - W, ' ');
}

std::string TrimRight(std::string S) {
    while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r')) S.pop_back();
    return S;
}

std::string Trim(const std::string& S) {
    size_t B = 0;
    while (B < S.size() && (S[B] == ' ' || S[B] == '\t')) ++B;
    return TrimRight(S.substr(B));
}

// The length of the well-formed UTF-8 sequence at I (shortest form, no surrogate, at most
// U+10FFFF); 0 when the byte at I begins none.
size_t Utf8Length(const std::string& S, size_t I) {
    const auto B = static_cast<unsigned char>(S[I]);
    if (B < 0x80) return 1;
    size_t Len = 0;
    uint32_t Min = 0;
    if (B >= 0xC2 && B <= 0xDF) {
        Len = 2;
        Min = 0x80;
    } else if (B >= 0xE0 && B <= 0xEF) {
        Len = 3;
        Min = 0x800;
    } else if (B >= 0xF0 && B <= 0xF4) {
        Len = 4;
        Min = 0x10000;
    } else {
        return 0;
    }
    if (I + Len > S.size()) return 0;
    size_t J = I;
    const std::optional<char32_t> Cp = NextCodePoint(S, J);
    if (!Cp || J != I + Len || *Cp < Min || *Cp > 0x10FFFF || (*Cp >= 0xD800 && *Cp <= 0xDFFF))
        return 0;
    return Len;
}

// True when a cell or the version would not read back as itself from the plain table: it has a
// control character, bytes that are no UTF-8 or two blanks in a row, begins or ends with a blank,
// or begins with a quote.
bool NeedsQuotes(const std::string& S) {
    if (S.empty()) return false;
    if (S.front() == ' ' || S.back() == ' ' || S.front() == '"') return true;
    for (size_t I = 0; I < S.size();) {
        const auto B = static_cast<unsigned char>(S[I]);
        if (B < 0x20 || B == 0x7F || (B == ' ' && I + 1 < S.size() && S[I + 1] == ' ')) return true;
        const size_t Len = Utf8Length(S, I);
        if (Len == 0) return true;
        I += Len;
    }
    return false;
}

// The escapes of a quoted text besides \xHH: the byte and the letter after the backslash.
constexpr std::pair<char, char> kEscapes[] = {
    {'\\', '\\'}, {'"', '"'}, {'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}};

// The text as the plain table shows it: as it is, or quoted with the escapes and \xHH for other
// control bytes and bytes that are no UTF-8 when it needs quotes.
std::string PlainText(const std::string& S) {
    if (!NeedsQuotes(S)) return S;
    static const char* const kHex = "0123456789ABCDEF";
    std::string Out = "\"";
    for (size_t I = 0; I < S.size();) {
        const auto B = static_cast<unsigned char>(S[I]);
        const size_t Len = Utf8Length(S, I);
        const auto* Escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                          [&](const auto& E) { return E.first == S[I]; });
        if (Escape != std::end(kEscapes)) {
            Out += '\\';
            Out += Escape->second;
        } else if (B < 0x20 || B == 0x7F || Len == 0) {
            Out += "\\x";
            Out += kHex[B >> 4];
            Out += kHex[B & 0x0F];
        } else {
            Out.append(S, I, Len);
            I += Len;
            continue;
        }
        ++I;
    }
    return Out + "\"";
}

// Reads a quoted text of PlainText at Pos (the opening quote) up to its closing quote; false with
// the reason in English and Russian when it has no closing quote or an escape PlainText does not
// write.
bool ReadQuoted(const std::string& Line, size_t& Pos, std::string& Out, std::string& Why,
                std::string& WhyRu) {
    Out.clear();
    for (++Pos; Pos < Line.size(); ++Pos) {
        const char C = Line[Pos];
        if (C == '"') {
            ++Pos;
            return true;
        }
        if (C != '\\') {
            Out += C;
            continue;
        }
        if (++Pos >= Line.size()) break;
        const char E = Line[Pos];
        const auto* Escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                          [&](const auto& K) { return K.second == E; });
        if (Escape != std::end(kEscapes)) {
            Out += Escape->first;
        } else if (E == 'x' && Pos + 2 < Line.size() && HexDigit(Line[Pos + 1]) >= 0 &&
                   HexDigit(Line[Pos + 2]) >= 0) {
            Out += static_cast<char>(HexDigit(Line[Pos + 1]) * 16 + HexDigit(Line[Pos + 2]));
            Pos += 2;
        } else {
            Why = "a quoted text has an unknown escape (known: \\\\ \\\" \\t \\n \\r \\xHH)";
            WhyRu =
                "неизвестная замена в тексте в кавычках (известны: \\\\ \\\" \\t \\n \\r \\xHH)";
            return false;
        }
    }
    Why = "a quoted text has no closing quote";
    WhyRu = "у текста в кавычках нет закрывающей кавычки";
    return false;
}

std::string DumpJson(const TJson& J) {
    // Texts from the device need not be UTF-8: replace what is not, never fail.
    return J.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
}

bool StartsWith(const std::string& S, const std::string& Prefix) {
    return S.compare(0, Prefix.size(), Prefix) == 0;
}

// The display column at which byte position Pos of Line begins.
size_t ColumnOf(const std::string& Line, size_t Pos) {
    return DisplayWidth(Line.substr(0, Pos));
}

// The line (from 1) of byte position Pos of Text.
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

// ---------------------------------------------------------------------------------------------
// JSON form

// A place in a JSON text: a key of the top object, the element Row of its array and a key of that
// element, as far as they are given.
struct TJsonPath {
    std::string Key;
    std::optional<size_t> Row;
    std::string RowKey;
};

// The byte position in well-formed JSON Text where the first value or key that Path names begins;
// the position of the text's first value when there is none.
size_t JsonPlace(const std::string& Text, const TJsonPath& Path) {
    struct TFrame {
        bool Object;
        bool ExpectKey;
        size_t Index;
        std::string Key;
    };
    std::vector<TFrame> Stack;
    size_t First = std::string::npos;
    // True when a value beginning here is the element Path names.
    const auto IsElement = [&] {
        return Path.Row && Path.RowKey.empty() && Stack.size() == 2 && Stack[0].Key == Path.Key &&
               !Stack[1].Object && Stack[1].Index == *Path.Row;
    };
    for (size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == ':') continue;
        if (First == std::string::npos) First = I;
        if (C == ',') {
            if (!Stack.empty()) {
                Stack.back().ExpectKey = Stack.back().Object;
                ++Stack.back().Index;
            }
            continue;
        }
        if (C == '}' || C == ']') {
            if (!Stack.empty()) Stack.pop_back();
            continue;
        }
        const bool IsKey = !Stack.empty() && Stack.back().Object && Stack.back().ExpectKey;
        if (!IsKey && IsElement()) return I;
        if (C == '{' || C == '[') {
            Stack.push_back({C == '{', C == '{', 0, {}});
            continue;
        }
        size_t End = I + 1;
        if (C == '"') {
            while (End < Text.size() && Text[End] != '"') End += Text[End] == '\\' ? 2 : 1;
            ++End;
        } else {
            while (End < Text.size() &&
                   std::string_view(",]} \t\r\n").find(Text[End]) == std::string_view::npos)
                ++End;
        }
        if (IsKey) {
            std::string Key;
            try {
                Key = TJson::parse(Text.substr(I, End - I)).get<std::string>();
            } catch (const TJson::exception&) {
                Key.clear();
            }
            if (Stack.size() == 1 && !Path.Row && Key == Path.Key) return I;
            if (Stack.size() == 3 && Path.Row && Stack[0].Key == Path.Key &&
                Stack[1].Index == *Path.Row && Key == Path.RowKey)
                return I;
            Stack.back().Key = Key;
            Stack.back().ExpectKey = false;
        }
        I = End - 1;
    }
    return First == std::string::npos ? 0 : First;
}

bool CellFromJson(const TJson& V, const std::string& Row, const char* Key, std::string& Cell,
                  std::string& Error, std::string& ErrorRu) {
    if (V.is_null()) {
        Cell.clear();
    } else if (V.is_string()) {
        Cell = V.get<std::string>();
    } else if (V.is_number_integer()) {
        Cell = V.dump();
    } else {
        Error = "row \"" + Row + "\": \"" + Key + "\" must be a text";
        ErrorRu = "параметр «" + Row + "»: «" + Key + "» должен быть текстом";
        return false;
    }
    return true;
}

bool ParseJson(const std::string& Text, const std::vector<std::string>& RowNames,
               TTableInput& Input, TFormError& Error) {
    const auto LineOf = [&](const TJsonPath& Path) { return LineAt(Text, JsonPlace(Text, Path)); };
    TJson J;
    try {
        J = TJson::parse(Text);
    } catch (const TJson::parse_error& E) {
        std::string What = E.what();
        if (const size_t P = What.find("] "); P != std::string::npos) What.erase(0, P + 2);
        return Fail(Error, LineAt(Text, E.byte > 0 ? E.byte - 1 : 0), "malformed JSON: " + What,
                    "ошибка в записи JSON");
    } catch (const TJson::out_of_range& E) {
        // The message quotes the number: its first place in the text is near enough.
        const std::string What = E.what();
        const size_t Open = What.find('\'');
        const size_t Close = What.rfind('\'');
        size_t Pos = 0;
        if (Open != std::string::npos && Close > Open)
            Pos = Text.find(What.substr(Open + 1, Close - Open - 1));
        return Fail(Error, Pos == std::string::npos ? 0 : LineAt(Text, Pos),
                    "malformed JSON: a number too large for any value",
                    "ошибка в записи JSON: число вне пределов любого значения");
    } catch (const TJson::exception&) {
        return Fail(Error, 0, "malformed JSON", "ошибка в записи JSON");
    }
    if (!J.is_object())
        return Fail(Error, LineOf({}), "the JSON text must be an object with \"rows\"",
                    "текст JSON должен быть объектом с массивом «rows»");
    for (const auto& [Key, Value] : J.items()) {
        if (Key != "id" && Key != "version" && Key != "rows")
            return Fail(Error, LineOf({Key, {}, {}}),
                        "unknown key \"" + Key + "\" (expected \"id\", \"version\", \"rows\")",
                        "неизвестный ключ «" + Key + "» (ожидаются «id», «version», «rows»)");
    }
    if (J.contains("id") && !J["id"].is_null()) {
        const TJson& Id = J["id"];
        if (Id.is_string()) {
            Input.IdText = Id.get<std::string>();
        } else if (Id.is_number_unsigned() &&
                   Id.get<uint64_t>() <= std::numeric_limits<uint32_t>::max()) {
            Input.IdText = std::to_string(Id.get<uint64_t>());
        } else if (Id.is_number_integer() && !Id.is_number_unsigned() &&
                   Id.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                   Id.get<int64_t>() <=
                       static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
            Input.IdText = std::to_string(Id.get<int64_t>());
        } else {
            return Fail(Error, LineOf({"id", {}, {}}),
                        "\"id\" must be a whole number from 0 to 4294967295",
                        "«id» должен быть целым числом от 0 до 4294967295");
        }
    }
    if (!J.contains("rows") || !J["rows"].is_array())
        return Fail(Error, LineOf({J.contains("rows") ? "rows" : "", {}, {}}),
                    "the JSON text has no \"rows\" array", "в тексте JSON нет массива «rows»");
    std::vector<bool> Seen(RowNames.size(), false);
    size_t Entry = 0;
    for (const TJson& Row : J["rows"]) {
        const size_t At = Entry++;
        if (!Row.is_object() || !Row.contains("name") || !Row["name"].is_string())
            return Fail(Error, LineOf({"rows", At, {}}),
                        "every entry of \"rows\" must be an object with a \"name\" text",
                        "каждый элемент «rows» должен быть объектом с текстом «name»");
        const std::string Name = Row["name"].get<std::string>();
        const auto It = std::find(RowNames.begin(), RowNames.end(), Name);
        if (It == RowNames.end())
            return Fail(Error, LineOf({"rows", At, "name"}), "unknown row \"" + Name + "\"",
                        "неизвестный параметр «" + Name + "»");
        const auto Index = static_cast<size_t>(It - RowNames.begin());
        if (Seen[Index])
            return Fail(Error, LineOf({"rows", At, "name"}), "row \"" + Name + "\" is given twice",
                        "параметр «" + Name + "» указан дважды");
        Seen[Index] = true;
        Input.Lines[Index] = LineOf({"rows", At, {}});
        for (const auto& [Key, Value] : Row.items()) {
            if (Key != "name" && Key != "hose1" && Key != "hose2") {
                std::string Text = "row \"" + Name + "\": unknown key \"";
                Text += Key;
                Text += "\" (expected \"name\", \"hose1\", \"hose2\")";
                return Fail(Error, LineOf({"rows", At, Key}), std::move(Text),
                            Cat({"параметр «", Name, "»: неизвестный ключ «", Key,
                                 "» (ожидаются «name», «hose1», «hose2»)"}));
            }
        }
        const char* Keys[2] = {"hose1", "hose2"};
        for (size_t h = 0; h < 2; ++h) {
            const TJson Value = Row.contains(Keys[h]) ? Row[Keys[h]] : TJson();
            std::string Why, WhyRu;
            if (!CellFromJson(Value, Name, Keys[h], Input.Cells[Index][h], Why, WhyRu))
                return Fail(Error, LineOf({"rows", At, Keys[h]}), Why, WhyRu);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Plain form

bool IsGap(const std::string& S, size_t I) {
    return S[I] == '\t' ||
           (S[I] == ' ' && I + 1 < S.size() && (S[I + 1] == ' ' || S[I + 1] == '\t'));
}

bool ParsePlain(const std::string& Text, const std::vector<std::string>& RowNames,
                TTableInput& Input, TFormError& Error) {
    std::optional<size_t> Hose1Column, Hose2Column;
    std::vector<bool> Seen(RowNames.size(), false);
    size_t Start = 0;
    size_t LineNo = 0;
    while (Start <= Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        const std::string Line = TrimRight(Text.substr(Start, End - Start));
        Start = End + 1;
        ++LineNo;
        const std::string Where = "line " + std::to_string(LineNo) + ": ";
        const std::string Trimmed = Trim(Line);
        if (Trimmed.empty() || Trimmed[0] == '#') continue;
        if (StartsWith(Trimmed, kIdLabel)) {
            Input.IdText = Trim(Trimmed.substr(kIdLabel.size()));
            continue;
        }
        if (StartsWith(Trimmed, kVersionLabel)) continue;
        // A row may be indented; the columns of a lone cell still count from the line's start.
        const size_t Indent = Line.find_first_not_of(" \t");
        if (StartsWith(Trimmed, kColumnTitles[0])) {
            const size_t P1 = Line.find(kColumnTitles[1]);
            const size_t P2 = Line.find(kColumnTitles[2]);
            if (P1 != std::string::npos && P2 != std::string::npos && P1 < P2) {
                Hose1Column = ColumnOf(Line, P1);
                Hose2Column = ColumnOf(Line, P2);
                continue;
            }
        }
        // The row's name, the longest that the line begins with as a whole.
        std::optional<size_t> Index;
        for (size_t i = 0; i < RowNames.size(); ++i) {
            const std::string& N = RowNames[i];
            const size_t End = Indent + N.size();
            if (Line.compare(Indent, N.size(), N) == 0 &&
                (Line.size() == End || Line[End] == ' ' || Line[End] == '\t') &&
                (!Index || N.size() > RowNames[*Index].size()))
                Index = i;
        }
        if (!Index)
            return Fail(Error, LineNo, Cat({Where, "unknown row \"", Trimmed, "\""}),
                        "неизвестный параметр «" + Trimmed + "»");
        const std::string& Name = RowNames[*Index];
        if (Seen[*Index])
            return Fail(Error, LineNo, Cat({Where, "row \"", Name, "\" is given twice"}),
                        "параметр «" + Name + "» указан дважды");
        Seen[*Index] = true;
        Input.Lines[*Index] = LineNo;
        const auto RowError = [&](const std::string& What, const std::string& WhatRu) {
            return Fail(Error, LineNo, Cat({Where, "row \"", Name, "\": ", What}),
                        Cat({"параметр «", Name, "»: ", WhatRu}));
        };
        const std::string Separate = " (separate the cells by two or more blanks)";
        const std::string SeparateRu = " (значения разделяются двумя и более пробелами)";
        // The cells: runs of text separated by two or more blanks or a tab.
        std::vector<std::pair<size_t, std::string>> Cells;  // byte position, text
        size_t I = Indent + Name.size();
        while (I < Line.size()) {
            while (I < Line.size() && (Line[I] == ' ' || Line[I] == '\t')) ++I;
            if (I >= Line.size()) break;
            const size_t B = I;
            if (Line[I] == '"') {
                std::string Text, Why, WhyRu;
                if (!ReadQuoted(Line, I, Text, Why, WhyRu)) return RowError(Why, WhyRu);
                if (I < Line.size() && !IsGap(Line, I))
                    return RowError("text after a quoted text" + Separate,
                                    "текст после текста в кавычках" + SeparateRu);
                Cells.emplace_back(B, Text);
                continue;
            }
            while (I < Line.size() && !IsGap(Line, I)) ++I;
            Cells.emplace_back(B, Line.substr(B, I - B));
        }
        auto& Out = Input.Cells[*Index];
        if (Cells.size() > 2)
            return Fail(Error, LineNo,
                        Cat({Where, "row \"", Name, "\" has more than two cells", Separate}),
                        Cat({"у параметра «", Name, "» больше двух значений", SeparateRu}));
        if (Cells.size() == 2) {
            Out = {Cells[0].second, Cells[1].second};
        } else if (Cells.size() == 1) {
            // One cell: the column whose title it stands nearer to.
            size_t Hose = 0;
            if (Hose1Column && Hose2Column) {
                const size_t C = ColumnOf(Line, Cells[0].first);
                const auto D1 = C > *Hose1Column ? C - *Hose1Column : *Hose1Column - C;
                const auto D2 = C > *Hose2Column ? C - *Hose2Column : *Hose2Column - C;
                if (D2 < D1) Hose = 1;
            }
            Out[Hose] = Cells[0].second;
        }
    }
    return true;
}

}  // namespace

size_t DisplayWidth(const std::string& Utf8) {
    size_t W = 0;
    for (size_t I = 0; I < Utf8.size();)
        W += static_cast<size_t>(CodePointWidth(NextCodePoint(Utf8, I).value_or(U'?')));
    return W;
}

std::string FormatIdVersion(uint32_t ID, const std::string& Version, bool Json) {
    if (Json) {
        TJson J;
        J["id"] = ID;
        J["version"] = Version;
        return DumpJson(J);
    }
    const size_t W = std::max(DisplayWidth(kIdLabel), DisplayWidth(kVersionLabel)) + 1;
    return PadRight(kIdLabel, W) + IdFieldText(ID) + "\n" +
           TrimRight(PadRight(kVersionLabel, W) + PlainText(Version)) + "\n";
}

std::string FormatPorts(const std::vector<TPortInfo>& Ports, bool Json) {
    if (Json) {
        TJson List = TJson::array();
        for (const TPortInfo& P : Ports)
            List.push_back({{"name", P.Name}, {"description", P.Description}});
        TJson J;
        J["ports"] = std::move(List);
        return DumpJson(J);
    }
    std::string Text;
    for (const TPortInfo& P : Ports) {
        Text += P.Name;
        if (!P.Description.empty()) {
            std::string Description = P.Description;
            for (char& C : Description)
                if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F) C = ' ';
            Text += "\t" + Description;
        }
        Text += "\n";
    }
    return Text;
}

std::string FormatTable(const TRows& Rows, uint32_t ID, const std::string& Version, bool Json) {
    if (Json) {
        TJson J;
        J["id"] = ID;
        J["version"] = Version;
        J["rows"] = TJson::array();
        for (size_t n = 0; n < Rows.Rows.size(); ++n) {
            TJson Row;
            Row["name"] = Rows.RowText(static_cast<int32_t>(n));
            Row["hose1"] = Rows.Rows[n].Cur[0];
            Row["hose2"] = Rows.Rows[n].Cur[1];
            J["rows"].push_back(Row);
        }
        return DumpJson(J);
    }
    std::vector<std::array<std::string, 3>> Lines;
    Lines.push_back(kColumnTitles);
    for (size_t n = 0; n < Rows.Rows.size(); ++n)
        Lines.push_back({Rows.RowText(static_cast<int32_t>(n)), PlainText(Rows.Rows[n].Cur[0]),
                         PlainText(Rows.Rows[n].Cur[1])});
    std::array<size_t, 3> Widths{};
    for (const auto& L : Lines)
        for (size_t c = 0; c < 3; ++c) Widths[c] = std::max(Widths[c], DisplayWidth(L[c]));
    std::string Out = FormatIdVersion(ID, Version, false) + "\n";
    for (const auto& L : Lines)
        Out +=
            TrimRight(PadRight(L[0], Widths[0]) + "  " + PadRight(L[1], Widths[1]) + "  " + L[2]) +
            "\n";
    return Out;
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
