// The configuration's text forms: alignment by display width, both forms read back, and the line
// of every fault.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/uConfigForms.h"

using namespace kv;  // the program's names

namespace {

class Forms : public ::testing::Test {
protected:
    // Dev is built before Rows, which takes it. Names is in row order, so Names[n], Cells[n] and
    // Lines[n] of a parsed table all speak of row n.
    Forms() : Dev(nullptr), Rows(Dev) {
        for (size_t n = 0; n < Rows.Rows.size(); ++n)
            Names.push_back(Rows.RowText(static_cast<int32_t>(n)));
    }
    // Sets the rows from the top and leaves those beyond Cells as they were. Cells must not be
    // longer than Rows.Rows, since the index is not checked.
    void Fill(const std::vector<std::array<std::string, 2>>& Cells) {
        for (size_t n = 0; n < Cells.size(); ++n) Rows.Rows[n].Cur = Cells[n];
    }
    // EXPECT is used because the ASSERT macros need a function that returns void. After a failure
    // the test goes on with whatever was parsed, and the message shows the text that was refused.
    TTableInput Parse(const std::string& Text) {
        TTableInput In;
        std::string Error;
        EXPECT_TRUE(ParseTableInput(Text, Names, In, Error)) << Error << "\n" << Text;
        return In;
    }
    // The reverse of Parse: the text must be refused, and the English message is handed back for
    // the test to compare.
    std::string ParseError(const std::string& Text) {
        TTableInput In;
        std::string Error;
        EXPECT_FALSE(ParseTableInput(Text, Names, In, Error)) << Text;
        return Error;
    }
    TDev Dev;
    TRows Rows;
    std::vector<std::string> Names;
};

TEST(PortsForm, NameThenTabAndDescriptionOrJson) {
    // The third description holds a tab and a line break. In the plain form these are the
    // separators, so each becomes a blank and the port stays on one line, while JSON escapes them
    // and keeps them.
    const std::vector<TPortInfo> Ports = {
        {"/dev/ttyS0", ""},
        {"/dev/ttyUSB0", "FT232R USB UART"},
        {"/dev/ttyUSB1", "Two\tline\nadapter"},
    };
    // A port without a description gets no tab, so its line is the bare name.
    EXPECT_EQ(FormatPorts(Ports, false),
              "/dev/ttyS0\n/dev/ttyUSB0\tFT232R USB UART\n/dev/ttyUSB1\tTwo line adapter\n");
    // Both sides are parsed before they are compared, so that indentation and the order of keys
    // don't matter.
    EXPECT_EQ(nlohmann::json::parse(FormatPorts(Ports, true)), nlohmann::json::parse(R"({"ports": [
                  {"name": "/dev/ttyS0", "description": ""},
                  {"name": "/dev/ttyUSB0", "description": "FT232R USB UART"},
                  {"name": "/dev/ttyUSB1", "description": "Two\tline\nadapter"}]})"));
    EXPECT_EQ(FormatPorts({}, false), "");
    EXPECT_EQ(nlohmann::json::parse(FormatPorts({}, true)),
              nlohmann::json::parse(R"({"ports": []})"));
}

TEST(DisplayWidth, CountsColumnsNotBytes) {
    EXPECT_EQ(DisplayWidth(""), 0u);
    EXPECT_EQ(DisplayWidth("abc"), 3u);
    // Five Cyrillic letters of two bytes each, a blank and a digit make 12 bytes but 7 columns.
    // Padding by bytes would shift rows against each other.
    EXPECT_EQ(DisplayWidth("Рукав 1"), 7u);
    EXPECT_EQ(DisplayWidth("недоступно"), 10u);
    // These characters are twice as wide as a letter on a terminal, so two of them take 4 columns,
    // though they are 6 bytes.
    EXPECT_EQ(DisplayWidth("日本"), 4u);
    EXPECT_EQ(DisplayWidth("e\xCC\x81"), 1u);  // a combining accent
    EXPECT_EQ(DisplayWidth("\xFF\xD0"), 2u);   // bytes that are no UTF-8 count one each
}

TEST_F(Forms, PlainTableAlignsEveryColumnByDisplayWidth) {
    // The rows mix short and long cells, and the last one has the widest cell of hose 1, which
    // decides where hose 2 begins.
    Fill({{"5", "255"},
          {"включен", "отключен"},
          {"123.45", "недоступно"},
          {"---", "2 табло"},
          {"сумма 5/1, цена 2/2", "RAW(x)"}});
    const std::string Out = FormatTable(Rows, 4294967295u, "1.02", false);
    std::vector<std::string> Lines;
    // Takes only lines closed by a line feed. A last line without one would be missing, and the
    // count below would fail.
    for (size_t B = 0, E; (E = Out.find('\n', B)) != std::string::npos; B = E + 1)
        Lines.push_back(Out.substr(B, E - B));
    // Two lines of ID and version, an empty one, the heading and five rows.
    ASSERT_EQ(Lines.size(), 9u);
    EXPECT_EQ(Lines[0], "ID-номер:  4294967295");
    EXPECT_EQ(Lines[1], "Версия ПО: 1.02");
    EXPECT_EQ(Lines[2], "");
    // Each column begins at the same display column on every line of the table.
    const std::string Hose1[] = {"Рукав 1", "5", "включен", "123.45", "---", "сумма 5/1, цена 2/2"};
    const std::string Hose2[] = {"Рукав 2", "255", "отключен", "недоступно", "2 табло", "RAW(x)"};
    for (size_t i = 0; i < 6; ++i) {
        const std::string& L = Lines[3 + i];
        // The longest row name is 40 columns wide and two blanks follow it, so hose 1 begins at
        // 42. The search goes from the left because "5" looked for from the right would be found
        // inside "255".
        EXPECT_EQ(DisplayWidth(L.substr(0, L.find(Hose1[i]))), 42u) << L;
        // The widest cell of hose 1, "сумма 5/1, цена 2/2", takes 19 columns: 42 + 19 + 2 = 63.
        EXPECT_EQ(DisplayWidth(L.substr(0, L.rfind(Hose2[i]))), 63u) << L;
        // The last column is not padded, so no line ends in blanks.
        EXPECT_NE(L.back(), ' ');
    }
}

TEST_F(Forms, PlainTableReadsBackAsPrinted) {
    // Rows three and four each have one empty cell, on opposite sides. Reading back must keep the
    // remaining text under its own hose and not move it into the first free place.
    const std::vector<std::array<std::string, 2>> Cells = {
        {"5", "6"},
        {"включен", "отключен"},
        {"", "недоступно"},
        {"---", ""},
        {"сумма 4/2, цена 2/2", "сумма 4/2, цена 2/2"}};
    Fill(Cells);
    const TTableInput In = Parse(FormatTable(Rows, 12345, "", false));
    EXPECT_EQ(In.IdText, "12345");
    EXPECT_EQ(In.Cells, Cells);
}

TEST_F(Forms, PlainTableToleratesHandEditing) {
    // The heading tells where the columns are. A lone cell under "Рукав 2" therefore goes to hose
    // 2, while two cells are taken in order wherever they stand. A single blank or a tab is enough
    // after the row name, and a name with nothing after it gives two empty cells.
    const TTableInput In = Parse(
        "# a comment\r\n"
        "ID-номер: 77\r\n"
        "\r\n"
        "Параметр                                  Рукав 1              Рукав 2\r\n"
        "Режим работы                                                 включен\r\n"  // under "Рукав
                                                                                    // 2"
        " \t Сетевой адрес 9  10 \r\n"  // indented
        "Количество табло на сторону\t2 табло\r\n"
        "Формат отображения суммы к оплате и цены\r\n");
    EXPECT_EQ(In.IdText, "77");
    EXPECT_EQ(In.Cells[0], (std::array<std::string, 2>{"9", "10"}));
    EXPECT_EQ(In.Cells[1], (std::array<std::string, 2>{"", "включен"}));
    EXPECT_EQ(In.Cells[2], (std::array<std::string, 2>{"", ""}));  // not given
    // The lone cell follows its name closely, far to the left of the "Рукав 2" heading, so it
    // belongs to hose 1.
    EXPECT_EQ(In.Cells[3], (std::array<std::string, 2>{"2 табло", ""}));
    EXPECT_EQ(In.Cells[4], (std::array<std::string, 2>{"", ""}));
}

TEST_F(Forms, PlainTableRefusesWhatItCannotPlace) {
    // A row is known by its full name. "Адрес" is only a part of "Сетевой адрес", so it is
    // refused, and the message repeats the entire line because there is no telling where the name
    // ends.
    EXPECT_EQ(ParseError("Сетевой адрес  1  2\nАдрес  1  2\n"),
              "line 2: unknown row \"Адрес  1  2\"");
    // Beginning with a known name is not enough: the extra letter makes it another word, not a
    // value placed directly after the name.
    EXPECT_EQ(ParseError("Сетевой адресс  1  2\n"), "line 1: unknown row \"Сетевой адресс  1  2\"");
    EXPECT_EQ(ParseError("Сетевой адрес  1  2  3\n").find("line 1: row \"Сетевой адрес\" has more"),
              0u);
    // A second line for the same row is a fault and doesn't replace the first, so no value is lost
    // silently.
    EXPECT_EQ(ParseError("Сетевой адрес  1  2\nСетевой адрес  3  4\n"),
              "line 2: row \"Сетевой адрес\" is given twice");
}

TEST_F(Forms, PlainTableQuotesOnlyTextsThatWouldNotReadBack) {
    // Texts a correct device gives, and others that read back as they are, stay unquoted.
    for (const std::string Text :
         {"5", "123.45", "сумма 5/1, цена 2/2", "RAW(x)", "a\\b", "5\"", "a b", "日本"}) {
        // A quote or backslash inside a text needs no quoting as long as the text doesn't begin
        // with a quote. That is why 5" and a\b are among these.
        Fill({{Text, "1"}, {}, {}, {}, {}});
        const std::string Out = FormatTable(Rows, 1, "1.02", false);
        // The name is 13 columns wide, so 29 blanks bring the cell to column 42. The two blanks
        // after the text show that no closing quote was added.
        EXPECT_NE(Out.find("\nСетевой адрес" + std::string(29, ' ') + Text + "  "),
                  std::string::npos)
            << Out;
    }
    // Texts that would break the table: two blanks (a garbled counter), a line break, blanks at
    // an end, a leading quote, control characters, bytes that are no UTF-8.
    const std::pair<std::string, std::string> Cases[] = {
        {"  12.34", R"("  12.34")"},
        {"1  2", R"("1  2")"},
        {"1.0\n2", R"("1.0\n2")"},
        {" x", R"(" x")"},
        {"x ", R"("x ")"},
        {"\"q\"", R"("\"q\"")"},
        {"a\tb\r", R"("a\tb\r")"},
        {std::string("\x01\x7F\0", 3), R"("\x01\x7F\x00")"},
        {"\xFF\xD0я\\", R"("\xFF\xD0я\\")"},
        {"\xC0\x80\xED\xA0\x80", R"("\xC0\x80\xED\xA0\x80")"},  // overlong, surrogate
    };
    // Inside quotes a backslash is doubled and bytes that are no UTF-8 become \x with two digits,
    // while a valid letter such as я stays readable. The case with the zero byte gives its length
    // of 3, since a plain literal would end at that byte.
    for (const auto& [Text, Shown] : Cases) {
        // The text stands in both hoses, in either one beside an empty cell, and beside an
        // ordinary text, so a mistake in where a quoted cell ends would move its neighbour.
        const std::vector<std::array<std::string, 2>> Cells = {
            {Text, Text}, {"", Text}, {Text, ""}, {"включен", "включен"}, {Text, "x"}};
        Fill(Cells);
        // The same text also serves as the version. Its line break or blanks must not disturb the
        // rows below it.
        const std::string Out = FormatTable(Rows, 7, Text, false);
        EXPECT_NE(Out.find("Версия ПО: " + Shown + "\n"), std::string::npos) << Out;
        EXPECT_NE(Out.find("  " + Shown + "  "), std::string::npos) << Out;
        const TTableInput In = Parse(Out);
        EXPECT_EQ(In.IdText, "7");
        EXPECT_EQ(In.Cells, Cells) << Out;
    }
}

TEST_F(Forms, PlainTableRefusesBrokenQuotedTexts) {
    // A closing quote must be followed by the end of the line or by a real gap. In "1" 2 the
    // single blank doesn't count as one, and \x needs two digits, so \x4 is refused as well.
    const std::pair<std::string, std::string> Cases[] = {
        {"Сетевой адрес  \"12\n", "line 1: row \"Сетевой адрес\": a quoted text has no closing"},
        {"Сетевой адрес  \"1\\q\"\n",
         "line 1: row \"Сетевой адрес\": a quoted text has an unknown"},
        {"Сетевой адрес  \"\\x4\"\n",
         "line 1: row \"Сетевой адрес\": a quoted text has an unknown"},
        {"Сетевой адрес  \"1\" 2\n", "line 1: row \"Сетевой адрес\": text after a quoted text"},
        {"Сетевой адрес  \"1\"2  3\n", "line 1: row \"Сетевой адрес\": text after a quoted text"},
    };
    for (const auto& [Text, Start] : Cases)
        EXPECT_EQ(ParseError(Text).rfind(Start, 0), 0u) << Text << "\n" << ParseError(Text);
    // A hand-written quoted cell, next to an unquoted one.
    EXPECT_EQ(Parse("Сетевой адрес \t\"1\\x32\"  \"\"\n").Cells[0],
              (std::array<std::string, 2>{"12", ""}));
}

TEST_F(Forms, IdAndVersionForms) {
    // The ID has one blank more than the version because its label is a character shorter, so both
    // values start in the same column.
    EXPECT_EQ(FormatIdVersion(12345, "1.02", false), "ID-номер:  12345\nВерсия ПО: 1.02\n");
    // Without a version the label stands alone, with no blank after it.
    EXPECT_EQ(FormatIdVersion(12345, "", false), "ID-номер:  12345\nВерсия ПО:\n");
    EXPECT_EQ(nlohmann::json::parse(FormatIdVersion(4294967295u, "1.2", true)),
              nlohmann::json::parse(R"({"id": 4294967295, "version": "1.2"})"));
}

TEST_F(Forms, JsonTableReadsBackAsPrinted) {
    const std::vector<std::array<std::string, 2>> Cells = {
        {"5", "6"}, {"включен", "включен"}, {"1.00", "2.00"}, {"1 табло", "RAW(7)"}, {"", "---"}};
    Fill(Cells);
    const std::string Out = FormatTable(Rows, 12345, "1.02", true);
    const auto J = nlohmann::json::parse(Out);
    EXPECT_EQ(J["rows"][0],
              nlohmann::json::parse(R"({"name": "Сетевой адрес", "hose1": "5", "hose2": "6"})"));
    // The same call as for the plain form: the parser tells the two apart by the text itself and
    // not by a flag.
    const TTableInput In = Parse(Out);
    EXPECT_EQ(In.IdText, "12345");
    EXPECT_EQ(In.Cells, Cells);
}

TEST_F(Forms, JsonTableNeverFailsOnDeviceBytes) {
    // Neither the cell nor the version below is valid UTF-8. The JSON library throws on such text
    // by default, so the formatter has to replace the bytes for the output to be written at all.
    Fill({{"1", "2"}, {"", ""}, {"\xFF\xFE", ""}, {"", ""}, {"", ""}});
    const auto J = nlohmann::json::parse(FormatTable(Rows, 1, "\x80", true));
    // Each bad byte becomes one U+FFFD, so two bytes give two. Unlike the plain form, this one
    // doesn't bring the original bytes back.
    EXPECT_EQ(J["rows"][2]["hose1"], "\xEF\xBF\xBD\xEF\xBF\xBD");  // replacement characters
}

TEST_F(Forms, JsonTableTakesRowsByNameAndMissingRowsAsEmpty) {
    // The rows come in another order and two of them with gaps. A number is taken as its text,
    // null and a missing key as empty, and blanks before the brace don't keep the text from being
    // recognised as JSON.
    const TTableInput In = Parse(R"(  {"rows": [
        {"name": "Формат отображения суммы к оплате и цены", "hose1": "сумма 4/2, цена 2/2"},
        {"name": "Сетевой адрес", "hose1": 5, "hose2": null}], "version": "1.02"})");
    EXPECT_FALSE(In.IdText.has_value());
    EXPECT_EQ(In.Cells[0], (std::array<std::string, 2>{"5", ""}));
    EXPECT_EQ(In.Cells[1], (std::array<std::string, 2>{"", ""}));
    EXPECT_EQ(In.Cells[4], (std::array<std::string, 2>{"сумма 4/2, цена 2/2", ""}));

    // The ID is handed on as text, with a sign or even letters.
    const std::pair<std::string, std::string> Ids[] = {
        {"-1", "-1"}, {"4294967295", "4294967295"}, {"\"abc\"", "abc"}, {"0", "0"}};
    for (const auto& [Json, Text] : Ids)
        EXPECT_EQ(Parse(R"({"id": )" + Json + R"(, "rows": []})").IdText, Text) << Json;
}

TEST_F(Forms, JsonTableRefusesWhatItCannotUse) {
    // The two whole numbers lie just past what is taken: 4294967296 is one above the largest
    // unsigned 32-bit number and -2147483649 one below the smallest signed one. Unknown keys are
    // refused at both levels, so a misspelt "row" or "hose 1" doesn't pass for a missing value. An
    // entry without a name gets the same message as one that is no object.
    const std::pair<std::string, std::string> Cases[] = {
        {R"({"rows": [)", "malformed JSON: "},
        {R"({"rows": [], "id": 1e999})", "malformed JSON: a number too large"},
        {R"({"rows": [{"name": "Сетевой адрес", "hose1": -1e400}]})",
         "malformed JSON: a number too large"},
        {R"([])", "the JSON text must be an object"},
        {R"({"id": 1})", "the JSON text has no \"rows\" array"},
        {R"({"rows": {}})", "the JSON text has no \"rows\" array"},
        {R"({"row": []})", "unknown key \"row\""},
        {R"({"id": 4294967296, "rows": []})", "\"id\" must be a whole number"},
        {R"({"id": -2147483649, "rows": []})", "\"id\" must be a whole number"},
        {R"({"id": 1.5, "rows": []})", "\"id\" must be a whole number"},
        {R"({"rows": ["Сетевой адрес"]})", "every entry of \"rows\" must be an object"},
        {R"({"rows": [{"hose1": "1"}]})", "every entry of \"rows\" must be an object"},
        {R"({"rows": [{"name": "сетевой адрес"}]})", "unknown row \"сетевой адрес\""},
        {R"({"rows": [{"name": "Режим работы"}, {"name": "Режим работы"}]})",
         "row \"Режим работы\" is given twice"},
        {R"({"rows": [{"name": "Режим работы", "hose 1": "включен"}]})",
         "row \"Режим работы\": unknown key \"hose 1\""},
        {R"({"rows": [{"name": "Режим работы", "hose1": true}]})",
         "row \"Режим работы\": \"hose1\" must be a text"},
    };
    for (const auto& [Json, Start] : Cases)
        EXPECT_EQ(ParseError(Json).rfind(Start, 0), 0u) << Json << "\n" << ParseError(Json);
}

// Every fault of either form names its line, in English and in Russian.
TEST_F(Forms, EveryFaultNamesItsLine) {
    // Line counts from 1. TextRu is only the beginning of the expected message.
    struct TCase {
        std::string Text;
        size_t Line;
        std::string TextRu;
    };
    const TCase Cases[] = {
        {"# comment\n\nСетевой адрес  1  2\nАдрес  1\n", 4, "неизвестный параметр «Адрес  1»"},
        {"Сетевой адрес  1  2\r\nРежим работы  a  b  c\r\n", 2,
         "у параметра «Режим работы» больше двух значений"},
        {"Режим работы  1\n\nРежим работы  2\n", 3, "параметр «Режим работы» указан дважды"},
        {"\n\nСетевой адрес  \"1\n", 3, "параметр «Сетевой адрес»: у текста в кавычках нет"},
        {"Сетевой адрес  \"\\q\"\n", 1, "параметр «Сетевой адрес»: неизвестная замена"},
        {"Сетевой адрес  \"1\"2\n", 1, "параметр «Сетевой адрес»: текст после текста"},
        {"{\n  \"rows\": [\n    {\"name\": \"Сетевой адрес\",\n     \"hose1\": \"1\",,\n", 4,
         "ошибка в записи JSON"},
        {"{\"rows\": [\n\n", 3, "ошибка в записи JSON"},
        {"{\"rows\": [],\n \"id\":\n 1e999}", 3, "ошибка в записи JSON: число вне пределов"},
        {"\n\n[]", 3, "текст JSON должен быть объектом"},
        {"{\"id\": 1,\n \"row\": []}", 2, "неизвестный ключ «row»"},
        {"{\"rows\": [],\n\n \"id\": 1.5}", 3, "«id» должен быть целым числом"},
        {"{\"id\": 1}", 1, "в тексте JSON нет массива «rows»"},
        {"{\"id\": 1,\n \"rows\": {}}", 2, "в тексте JSON нет массива «rows»"},
        {"{\"rows\": [\n {\"name\": \"Режим работы\"},\n \"Сетевой адрес\"]}", 3,
         "каждый элемент «rows» должен быть объектом"},
        {"{\"rows\": [{\"name\": \"Режим работы\", \"hose1\": \"[,]{\\\"\"},\n"
         " {\"hose1\": \"1\",\n  \"name\": \"Адрес\"}]}",
         3, "неизвестный параметр «Адрес»"},
        {"{\"rows\": [{\"name\": \"Режим работы\"},\n {\"name\": \"Режим работы\"}]}", 2,
         "параметр «Режим работы» указан дважды"},
        {"{\"rows\": [{\"name\": \"Режим работы\",\n \"hose 1\": \"включен\"}]}", 2,
         "параметр «Режим работы»: неизвестный ключ «hose 1»"},
        {"{\"rows\": [{\"name\": \"Режим работы\",\n\"hose1\": \"1\",\n\"hose2\": true}]}", 3,
         "параметр «Режим работы»: «hose2» должен быть текстом"},
    };
    for (const auto& C : Cases) {
        TTableInput In;
        TFormError E;
        ASSERT_FALSE(ParseTableInput(C.Text, Names, In, E)) << C.Text;
        EXPECT_EQ(E.Line, C.Line) << C.Text << "\n" << E.Text;
        EXPECT_EQ(E.TextRu.rfind(C.TextRu, 0), 0u) << C.Text << "\n" << E.TextRu;
        // The English text is the one the command-line tool has always printed.
        std::string Error;
        // The overload with a plain string must give the same English message as the one that also
        // reports the line.
        EXPECT_FALSE(ParseTableInput(C.Text, Names, In, Error));
        EXPECT_EQ(Error, E.Text);
    }
}

// The JSON form's lines are those of the parser's own reading: a number or literal at the end of
// its line stays on it, an empty key is a key like any other, and nothing after the end of the
// JSON text (a zero byte) counts.
TEST_F(Forms, JsonFaultLinesAreWhereTheParserMetThePart) {
    const std::pair<std::string, size_t> Cases[] = {
        {"{\"rows\": [\n 5\n,\n 6]}", 2},
        {"{\"rows\": [\n\n true\r\n]}", 3},
        {"{\"rows\": [{\"name\": \"Режим работы\"},\n   -12\n]}", 2},
        {"{\"rows\": [{\"name\": \"Режим работы\",\r\n\r\n \"x\": 1}]}", 3},
        {"{\"rows\": [],\n \"id\":\n\n 2.5\n}", 2},
        {"{\"rows\": [],\n \"other\"\n: 1}", 2},
        {"{\"rows\": [{\"name\": \"Режим работы\",\n \"\": \"1\"}]}", 2},
        {std::string("{\"id\": 1}\0\n{\"x\":\n 1}", 20), 1},
    };
    for (const auto& [Text, Line] : Cases) {
        TTableInput In;
        TFormError E;
        ASSERT_FALSE(ParseTableInput(Text, Names, In, E)) << Text;
        EXPECT_EQ(E.Line, Line) << Text << "\n" << E.Text;
    }
}

TEST_F(Forms, EachRowKeepsTheLineThatGivesIt) {
    const TTableInput Plain =
        Parse("ID-номер: 1\n\nРежим работы  включен  включен\n# x\nСетевой адрес  1  2\n");
    EXPECT_EQ(Plain.Lines, (std::vector<size_t>{5, 3, 0, 0, 0}));
    const TTableInput Json = Parse(
        "{\"id\": 1, \"rows\": [\n  {\"name\": \"Режим работы\"},\n\n  {\"hose1\": \"{\", "
        "\"name\": \"Формат отображения суммы к оплате и цены\"}]}");
    EXPECT_EQ(Json.Lines, (std::vector<size_t>{0, 2, 0, 0, 4}));
}

}  // namespace
