// The aligned form of the configuration: its text widths, quoting and escapes, printed in
// columns, and read back line by line.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "common/uCommonUtils.h"
#include "config/uFormParts.h"

namespace kv {

namespace {

// The code points a terminal shows in other than one column: none (combining marks, the
// zero-width space) or two (wide East Asian scripts, emoji), in ascending order.
struct TWidthRange {
    uint32_t First = 0;
    uint32_t Last = 0;
    int Width = 1;
};
constexpr TWidthRange kWidthRanges[] = {
    {0x0300, 0x036F, 0},    // combining marks
    {0x1100, 0x115F, 2},    // Hangul Jamo
    {0x200B, 0x200B, 0},    // zero-width space
    {0x2E80, 0xA4CF, 2},    // CJK radicals to Yi
    {0xAC00, 0xD7A3, 2},    // Hangul syllables
    {0xF900, 0xFAFF, 2},    // CJK compatibility ideographs
    {0xFE30, 0xFE4F, 2},    // CJK compatibility forms
    {0xFF00, 0xFF60, 2},    // fullwidth forms
    {0xFFE0, 0xFFE6, 2},    // fullwidth signs
    {0x1F300, 0x1FAFF, 2},  // pictographs and emoji
    {0x20000, 0x3FFFD, 2},  // CJK extensions
};

int CodePointWidth(uint32_t Cp) {
    const auto* Range =
        std::find_if(std::begin(kWidthRanges), std::end(kWidthRanges),
                     [Cp](const TWidthRange& R) { return Cp >= R.First && Cp <= R.Last; });
    return Range == std::end(kWidthRanges) ? 1 : Range->Width;
}

}  // namespace

size_t DisplayWidth(const std::string& Utf8) {
    size_t W = 0;
    for (size_t I = 0; I < Utf8.size();)
        W += static_cast<size_t>(CodePointWidth(NextCodePoint(Utf8, I).value_or(U'?')));
    return W;
}

namespace forms {

namespace {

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

// The display column at which byte position Pos of Line begins.
size_t ColumnOf(const std::string& Line, size_t Pos) {
    return DisplayWidth(Line.substr(0, Pos));
}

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

}  // namespace

std::string PlainIdVersion(uint32_t ID, const std::string& Version) {
    const size_t W = std::max(DisplayWidth(kIdLabel), DisplayWidth(kVersionLabel)) + 1;
    return PadRight(kIdLabel, W) + IdFieldText(ID) + "\n" +
           TrimRight(PadRight(kVersionLabel, W) + PlainText(Version)) + "\n";
}

std::string PlainTable(const TRows& Rows, uint32_t ID, const std::string& Version) {
    std::vector<std::array<std::string, 3>> Lines;
    Lines.push_back(kColumnTitles);
    for (size_t n = 0; n < Rows.Rows.size(); ++n)
        Lines.push_back({Rows.RowText(static_cast<int32_t>(n)), PlainText(Rows.Rows[n].Cur[0]),
                         PlainText(Rows.Rows[n].Cur[1])});
    std::array<size_t, 3> Widths{};
    for (const auto& L : Lines)
        for (size_t c = 0; c < 3; ++c) Widths[c] = std::max(Widths[c], DisplayWidth(L[c]));
    std::string Out = PlainIdVersion(ID, Version) + "\n";
    for (const auto& L : Lines)
        Out +=
            TrimRight(PadRight(L[0], Widths[0]) + "  " + PadRight(L[1], Widths[1]) + "  " + L[2]) +
            "\n";
    return Out;
}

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

}  // namespace forms

}  // namespace kv
