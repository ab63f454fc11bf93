// The configuration's text forms: the aligned table and JSON, printed and read back.
#include "config/uConfigForms.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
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
            Out += "\\x" + HexText(S.substr(I, 1));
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
        } else if (uint32_t Byte = 0;
                   E == 'x' && Pos + 2 < Line.size() &&
                   TryHexToUInt32(std::string_view(Line).substr(Pos + 1, 2), Byte)) {
            Out += static_cast<char>(Byte);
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

// What the readers of both forms share: the table's row texts, the input they fill, the error
// they give, and the rows the text has given so far.
class TFormReader {
protected:
    TFormReader(const std::vector<std::string>& RowNames, TTableInput& Input, TFormError& Error)
        : RowNames(RowNames), Input(Input), Error(Error), Seen(RowNames.size()) {}

    // Refuses the text Name, at Line, for naming no row; Where leads the English text.
    bool UnknownRow(size_t Line, const std::string& Where, const std::string& Name) {
        return Fail(Error, Line, Cat({Where, "unknown row \"", Name, "\""}),
                    "неизвестный параметр «" + Name + "»");
    }
    // Row Index, given at RowLine; false with Error at Line when the text gave it before.
    bool GiveRow(size_t Index, size_t RowLine, size_t Line, const std::string& Where) {
        const std::string& Name = RowNames[Index];
        if (Seen[Index])
            return Fail(Error, Line, Cat({Where, "row \"", Name, "\" is given twice"}),
                        "параметр «" + Name + "» указан дважды");
        Seen[Index] = true;
        Input.Lines[Index] = RowLine;
        return true;
    }

    const std::vector<std::string>& RowNames;
    TTableInput& Input;
    TFormError& Error;

private:
    std::vector<bool> Seen;
};

// ---------------------------------------------------------------------------------------------
// JSON form

// An iterator over the JSON text that counts the bytes the parser has taken, so that each of its
// parse events knows where the part it reports ends.
class TCountingReader {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TCountingReader(const char* At, size_t* Taken) : At(At), Taken(Taken) {}
    reference operator*() const { return *At; }
    TCountingReader& operator++() {
        ++At;
        ++*Taken;
        return *this;
    }
    TCountingReader operator++(int) {
        TCountingReader Before = *this;
        ++*this;
        return Before;
    }
    bool operator==(const TCountingReader& Other) const { return At == Other.At; }

private:
    const char* At;
    size_t* Taken;
};

// The lines of the parts of a JSON table that a message may name, noted while nlohmann's parser
// reads the text: the first value, the keys of the top object, the elements of its "rows" array
// and the keys of those elements (the first of each when a key is given twice). A part's line is
// that of the last byte but blanks that the parser has taken when it reports the part: no token
// spans lines, and only a number's look-ahead (the byte after it) is taken beyond a token's end.
class TJsonLines {
public:
    explicit TJsonLines(const std::string& Text) : Text(Text) {}

    // Parses the text, noting the places; throws what TJson::parse throws.
    TJson Parse() {
        const auto Note = [this](int /*Depth*/, TJson::parse_event_t Event, TJson& Parsed) {
            Notice(Event, Parsed);
            return true;
        };
        return TJson::parse(TCountingReader(Text.data(), &Taken),
                            TCountingReader(Text.data() + Text.size(), &Taken), Note);
    }

    size_t First() const { return LineOf(FirstPlace); }
    size_t Key(const std::string& K) const { return Find(Keys, K); }
    size_t Row(size_t At) const { return Find(Rows, At); }
    size_t RowKey(size_t At, const std::string& K) const { return Find(RowKeys, {At, K}); }

private:
    // An open object or array: how many entries it has had so far, and its last key.
    struct TOpen {
        bool Object = false;
        size_t Entries = 0;
        std::string Key;
    };

    void Notice(TJson::parse_event_t Event, const TJson& Parsed) {
        using E = TJson::parse_event_t;
        switch (Event) {
            case E::object_start:
            case E::array_start:
                ValueBegins();
                Open.push_back({Event == E::object_start, 0, {}});
                break;
            case E::key:
                KeyMet(Parsed.get<std::string>());
                break;
            case E::value:
                ValueBegins();
                EntryEnds();
                break;
            case E::object_end:
            case E::array_end:
                Open.pop_back();
                EntryEnds();
                break;
        }
    }
    bool InRows() const { return Open.size() >= 2 && Open[0].Key == "rows"; }
    void ValueBegins() {
        if (!FirstPlace) FirstPlace = Taken;
        if (Open.size() == 2 && InRows() && !Open[1].Object) Rows.emplace(Open[1].Entries, Taken);
    }
    void KeyMet(const std::string& K) {
        if (Open.size() == 1) Keys.emplace(K, Taken);
        if (Open.size() == 3 && InRows())
            RowKeys.emplace(std::make_pair(Open[1].Entries, K), Taken);
        Open.back().Key = K;
    }
    void EntryEnds() {
        if (!Open.empty()) ++Open.back().Entries;
    }

    // The line of the last byte but blanks taken before Place; the first value's line for none.
    size_t LineOf(std::optional<size_t> Place) const {
        size_t End = Place.value_or(FirstPlace.value_or(0));
        while (End > 0 && std::string_view(" \t\r\n").find(Text[End - 1]) != std::string_view::npos)
            --End;
        return LineAt(Text, End == 0 ? 0 : End - 1);
    }
    template <class TMap>
    size_t Find(const TMap& Places, const typename TMap::key_type& K) const {
        const auto It = Places.find(K);
        return LineOf(It == Places.end() ? std::nullopt : std::optional<size_t>(It->second));
    }

    const std::string& Text;
    size_t Taken = 0;
    std::vector<TOpen> Open;
    std::optional<size_t> FirstPlace;
    std::map<std::string, size_t> Keys;
    std::map<size_t, size_t> Rows;
    std::map<std::pair<size_t, std::string>, size_t> RowKeys;
};

// Parses Text into J, noting the lines of its parts; false with Error for text that is no JSON.
bool ParseJsonText(const std::string& Text, TJson& J, TJsonLines& Lines, TFormError& Error) {
    try {
        J = Lines.Parse();
        return true;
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
}

// The ID field's text of an "id" value: a text as it is, a whole number in the range of an ID (or
// of a negative 32-bit number, which the ID check refuses later) as its digits.
std::optional<std::string> IdTextOf(const TJson& Id) {
    if (Id.is_string()) return Id.get<std::string>();
    if (Id.is_number_unsigned() && Id.get<uint64_t>() <= std::numeric_limits<uint32_t>::max())
        return std::to_string(Id.get<uint64_t>());
    if (Id.is_number_integer() && !Id.is_number_unsigned() &&
        Id.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
        Id.get<int64_t>() <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
        return std::to_string(Id.get<int64_t>());
    return std::nullopt;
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

// Reads the JSON form's object into the table input, one part after the other.
class TJsonReader : TFormReader {
public:
    TJsonReader(const TJsonLines& Lines, const std::vector<std::string>& RowNames,
                TTableInput& Input, TFormError& Error)
        : TFormReader(RowNames, Input, Error), Lines(Lines) {}

    bool Read(const TJson& J) {
        if (!J.is_object())
            return Fail(Error, Lines.First(), "the JSON text must be an object with \"rows\"",
                        "текст JSON должен быть объектом с массивом «rows»");
        if (!CheckKeys(J) || !ReadId(J)) return false;
        if (!J.contains("rows") || !J["rows"].is_array())
            return Fail(Error, J.contains("rows") ? Lines.Key("rows") : Lines.First(),
                        "the JSON text has no \"rows\" array", "в тексте JSON нет массива «rows»");
        size_t At = 0;
        for (const TJson& Row : J["rows"])
            if (!ReadRow(Row, At++)) return false;
        return true;
    }

private:
    bool CheckKeys(const TJson& J) {
        for (const auto& [Key, Value] : J.items()) {
            if (Key != "id" && Key != "version" && Key != "rows")
                return Fail(Error, Lines.Key(Key),
                            "unknown key \"" + Key + "\" (expected \"id\", \"version\", \"rows\")",
                            "неизвестный ключ «" + Key + "» (ожидаются «id», «version», «rows»)");
        }
        return true;
    }

    bool ReadId(const TJson& J) {
        if (!J.contains("id") || J["id"].is_null()) return true;
        Input.IdText = IdTextOf(J["id"]);
        if (Input.IdText) return true;
        return Fail(Error, Lines.Key("id"), "\"id\" must be a whole number from 0 to 4294967295",
                    "«id» должен быть целым числом от 0 до 4294967295");
    }

    // The entry At of "rows": an object naming a row not given before, with its hoses' cells.
    bool ReadRow(const TJson& Row, size_t At) {
        if (!Row.is_object() || !Row.contains("name") || !Row["name"].is_string())
            return Fail(Error, Lines.Row(At),
                        "every entry of \"rows\" must be an object with a \"name\" text",
                        "каждый элемент «rows» должен быть объектом с текстом «name»");
        const std::string Name = Row["name"].get<std::string>();
        const auto It = std::find(RowNames.begin(), RowNames.end(), Name);
        if (It == RowNames.end()) return UnknownRow(Lines.RowKey(At, "name"), "", Name);
        const auto Index = static_cast<size_t>(It - RowNames.begin());
        return GiveRow(Index, Lines.Row(At), Lines.RowKey(At, "name"), "") &&
               CheckRowKeys(Row, At, Name) && ReadCells(Row, At, Name, Input.Cells[Index]);
    }

    bool CheckRowKeys(const TJson& Row, size_t At, const std::string& Name) {
        for (const auto& [Key, Value] : Row.items()) {
            if (Key == "name" || Key == "hose1" || Key == "hose2") continue;
            std::string Text = "row \"" + Name + "\": unknown key \"";
            Text += Key;
            Text += "\" (expected \"name\", \"hose1\", \"hose2\")";
            return Fail(Error, Lines.RowKey(At, Key), std::move(Text),
                        Cat({"параметр «", Name, "»: неизвестный ключ «", Key,
                             "» (ожидаются «name», «hose1», «hose2»)"}));
        }
        return true;
    }

    bool ReadCells(const TJson& Row, size_t At, const std::string& Name,
                   std::array<std::string, 2>& Cells) {
        const char* Keys[2] = {"hose1", "hose2"};
        for (size_t h = 0; h < 2; ++h) {
            const TJson Value = Row.contains(Keys[h]) ? Row[Keys[h]] : TJson();
            std::string Why, WhyRu;
            if (!CellFromJson(Value, Name, Keys[h], Cells[h], Why, WhyRu))
                return Fail(Error, Lines.RowKey(At, Keys[h]), Why, WhyRu);
        }
        return true;
    }

    const TJsonLines& Lines;
};

bool ParseJson(const std::string& Text, const std::vector<std::string>& RowNames,
               TTableInput& Input, TFormError& Error) {
    TJsonLines Lines(Text);
    TJson J;
    if (!ParseJsonText(Text, J, Lines, Error)) return false;
    return TJsonReader(Lines, RowNames, Input, Error).Read(J);
}

// ---------------------------------------------------------------------------------------------
// Plain form

// A row's indent: blanks and tabs. (A carriage return counts as blank only at a line's end, where
// an editor on Windows leaves it.)
constexpr std::string_view kIndent = " \t";

const std::string kSeparate = " (separate the cells by two or more blanks)";
const std::string kSeparateRu = " (значения разделяются двумя и более пробелами)";

bool IsGap(const std::string& S, size_t I) {
    return S[I] == '\t' ||
           (S[I] == ' ' && I + 1 < S.size() && (S[I + 1] == ' ' || S[I + 1] == '\t'));
}

// A cell of a row line: the byte position where it begins, and its text.
struct TCell {
    size_t Pos = 0;
    std::string Text;
};

// The cells of a row line from byte I on: runs of text separated by two or more blanks or a tab,
// or quoted texts. False with the reason in English and Russian for a broken quoted text or text
// right after one.
bool SplitCells(const std::string& Line, size_t I, std::vector<TCell>& Cells, std::string& Why,
                std::string& WhyRu) {
    while ((I = Line.find_first_not_of(kIndent, I)) != std::string::npos) {
        const size_t B = I;
        if (Line[I] != '"') {
            while (I < Line.size() && !IsGap(Line, I)) ++I;
            Cells.push_back({B, Line.substr(B, I - B)});
            continue;
        }
        std::string Text;
        if (!ReadQuoted(Line, I, Text, Why, WhyRu)) return false;
        if (I < Line.size() && !IsGap(Line, I)) {
            Why = "text after a quoted text" + kSeparate;
            WhyRu = "текст после текста в кавычках" + kSeparateRu;
            return false;
        }
        Cells.push_back({B, std::move(Text)});
    }
    return true;
}

// The row that a line names after its indent: the longest row text that the line begins with as
// a whole (followed by its end, a blank or a tab).
std::optional<size_t> RowOfLine(const std::string& Line, size_t Indent,
                                const std::vector<std::string>& RowNames) {
    std::optional<size_t> Index;
    for (size_t i = 0; i < RowNames.size(); ++i) {
        const std::string& N = RowNames[i];
        const size_t End = Indent + N.size();
        if (Line.compare(Indent, N.size(), N) == 0 &&
            (Line.size() == End || Line[End] == ' ' || Line[End] == '\t') &&
            (!Index || N.size() > RowNames[*Index].size()))
            Index = i;
    }
    return Index;
}

// The display columns of the two hoses' titles.
using TColumns = std::array<size_t, 2>;

// The hose columns of a title line (its trimmed text begins with the first title, and the hoses'
// titles follow in order); none for any other line.
std::optional<TColumns> TitleColumns(const std::string& Line, const std::string& Trimmed) {
    if (!StartsWith(Trimmed, kColumnTitles[0])) return std::nullopt;
    const size_t P1 = Line.find(kColumnTitles[1]);
    const size_t P2 = Line.find(kColumnTitles[2]);
    if (P1 == std::string::npos || P2 == std::string::npos || P1 >= P2) return std::nullopt;
    return TColumns{ColumnOf(Line, P1), ColumnOf(Line, P2)};
}

// The hose of a row's lone cell at byte Pos: the one whose column title it stands nearer to;
// hose 1 when no title line gave the columns.
size_t HoseOfLoneCell(const std::string& Line, size_t Pos, const std::optional<TColumns>& Columns) {
    if (!Columns) return 0;
    const size_t C = ColumnOf(Line, Pos);
    const auto Distance = [C](size_t Column) { return C > Column ? C - Column : Column - C; };
    return Distance((*Columns)[1]) < Distance((*Columns)[0]) ? 1 : 0;
}

// Reads the plain form line by line into the table input.
class TPlainReader : TFormReader {
public:
    TPlainReader(const std::vector<std::string>& RowNames, TTableInput& Input, TFormError& Error)
        : TFormReader(RowNames, Input, Error) {}

    // One line of the text (without its line break); false with Error when it cannot be placed.
    bool ReadLine(const std::string& Text) {
        ++LineNo;
        const std::string Line = TrimRight(Text);
        // Line has no blank at its end, so this trims its start.
        const std::string Trimmed = Trim(Line, kIndent);
        if (Trimmed.empty() || Trimmed[0] == '#') return true;
        if (StartsWith(Trimmed, kIdLabel)) {
            Input.IdText = Trim(Trimmed.substr(kIdLabel.size()), kIndent);
            return true;
        }
        if (StartsWith(Trimmed, kVersionLabel)) return true;
        if (const std::optional<TColumns> Titles = TitleColumns(Line, Trimmed)) {
            Columns = Titles;
            return true;
        }
        return ReadRow(Line, Trimmed);
    }

private:
    // A row line: the row's name, then one or two cells.
    bool ReadRow(const std::string& Line, const std::string& Trimmed) {
        // A row may be indented; the columns of a lone cell still count from the line's start.
        const size_t Indent = Line.find_first_not_of(kIndent);
        const std::optional<size_t> Index = RowOfLine(Line, Indent, RowNames);
        if (!Index) return UnknownRow(LineNo, Where(), Trimmed);
        if (!GiveRow(*Index, LineNo, LineNo, Where())) return false;
        const std::string& Name = RowNames[*Index];
        std::vector<TCell> Cells;
        std::string Why, WhyRu;
        if (!SplitCells(Line, Indent + Name.size(), Cells, Why, WhyRu))
            return Fail(Error, LineNo, Cat({Where(), "row \"", Name, "\": ", Why}),
                        Cat({"параметр «", Name, "»: ", WhyRu}));
        if (Cells.size() > 2)
            return Fail(Error, LineNo,
                        Cat({Where(), "row \"", Name, "\" has more than two cells", kSeparate}),
                        Cat({"у параметра «", Name, "» больше двух значений", kSeparateRu}));
        auto& Out = Input.Cells[*Index];
        if (Cells.size() == 2)
            Out = {Cells[0].Text, Cells[1].Text};
        else if (Cells.size() == 1)
            Out[HoseOfLoneCell(Line, Cells[0].Pos, Columns)] = Cells[0].Text;
        return true;
    }

    std::string Where() const { return "line " + std::to_string(LineNo) + ": "; }

    std::optional<TColumns> Columns;
    size_t LineNo = 0;
};

bool ParsePlain(const std::string& Text, const std::vector<std::string>& RowNames,
                TTableInput& Input, TFormError& Error) {
    TPlainReader Reader(RowNames, Input, Error);
    for (size_t Start = 0; Start <= Text.size();) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        if (!Reader.ReadLine(Text.substr(Start, End - Start))) return false;
        Start = End + 1;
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
