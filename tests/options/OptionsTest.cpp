// The tools' help in Russian and their parser's errors in words.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "options/uOptions.h"

namespace kv {
namespace {

size_t Chars(const std::string& Line) {
    size_t N = 0;
    for (const char C : Line) N += (static_cast<unsigned char>(C) & 0xC0) != 0x80 ? 1 : 0;
    return N;
}

std::vector<std::string> LinesOf(const std::string& Text) {
    std::vector<std::string> Lines;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
    return Lines;
}

// The character column at which a help row's description begins (after the name and blanks).
size_t DescriptionColumn(const std::string& Row) {
    const size_t Gap = Row.find("   ", 2);
    const size_t Start = Row.find_first_not_of(' ', Gap);
    return Chars(Row.substr(0, Start));
}

struct TTool {
    CLI::App App{
        "проверка: инструмент с длинным описанием, которое не помещается в одну строку "
        "терминала в восемьдесят столбцов",
        "tool"};
    std::string File, Port;
    bool Check = true;
    TTool() {
        App.add_option("--port", Port, "порт")->type_name("ИМЯ");
        App.add_option("--long-option-name-that-fills", Port, "короткое")->type_name("ПУТЬ");
        auto* Write = App.add_subcommand("write", "записать таблицу из ФАЙЛА");
        Write->add_option("ФАЙЛ", File, "таблица")->type_name("")->required();
        Write->add_flag("--check,!--no-check", Check,
                        "проверить после записи: слово за словом, пока строка не кончится, и "
                        "дальше с отступом до столбца описаний");
        Write->footer(
            "Абзац о записи, длинный настолько, что его придется перенести на "
            "следующую строку.\n\n  -  пункт списка с отступом, который тоже длиннее "
            "строки терминала и\n     продолжается здесь;\n  -  второй пункт.\nПосле "
            "списка.");
        UseRussianHelp(App);
    }
};

// Labels and headings are Russian, a Cyrillic value name keeps the column, nothing is longer
// than a terminal's line, a flag's negated name has no "{false}".
TEST(RussianHelp, ListsAlignedByCharactersInRussianWords) {
    TTool Tool;
    const std::string Top = Tool.App.help();
    const std::string Write = Tool.App.get_subcommand("write")->help("tool");
    for (const std::string& Help : {Top, Write}) {
        for (const char* English : {"Usage", "Options", "Subcommands", "Positionals", "REQUIRED",
                                    "Print this help", "{false}", "TEXT"})
            EXPECT_EQ(Help.find(English), std::string::npos) << English << "\n" << Help;
        for (const std::string& Line : LinesOf(Help)) EXPECT_LE(Chars(Line), 79u) << Line;
        EXPECT_NE(Help.find("  -h,--help"), std::string::npos) << Help;
        EXPECT_NE(Help.find("показать эту справку и выйти"), std::string::npos) << Help;
    }
    EXPECT_NE(Top.find("Использование: tool [ПАРАМЕТРЫ] [КОМАНДА]\n"), std::string::npos) << Top;
    EXPECT_NE(Top.find("\nПараметры:\n"), std::string::npos) << Top;
    EXPECT_NE(Top.find("\nКоманды:\n"), std::string::npos) << Top;
    EXPECT_NE(Write.find("Использование: tool write [ПАРАМЕТРЫ] ФАЙЛ\n"), std::string::npos);
    EXPECT_NE(Write.find("\nАргументы:\n"), std::string::npos) << Write;
    EXPECT_NE(Write.find("  --check,--no-check "), std::string::npos) << Write;

    // Every row's description, and each of its further lines, at the same column; a name as
    // wide as the column puts its description on the next line.
    for (const std::string& Help : {Top, Write}) {
        const std::vector<std::string> Lines = LinesOf(Help);
        for (size_t I = 0; I < Lines.size(); ++I) {
            const std::string& L = Lines[I];
            if (!L.starts_with("  ") || L.starts_with("  -  ") || L.starts_with("     ")) continue;
            if (L.find("--long-option-name-that-fills") != std::string::npos) {
                ASSERT_LT(I + 1, Lines.size());
                EXPECT_EQ(Lines[I + 1], std::string(30, ' ') + "короткое");
                continue;
            }
            EXPECT_EQ(DescriptionColumn(L), 30u) << L;
        }
    }
    EXPECT_NE(Top.find("  --port ИМЯ                  порт\n"), std::string::npos) << Top;
    EXPECT_NE(Write.find("  ФАЙЛ                        таблица\n"), std::string::npos) << Write;
    EXPECT_NE(Write.find("\n" + std::string(30, ' ') + "столбца описаний\n"), std::string::npos)
        << Write;
}

// The footer's paragraphs are wrapped as words; an item of a list keeps its indent, and the
// line after the list begins a paragraph of its own.
TEST(RussianHelp, FooterWrappedByParagraphsAndItems) {
    TTool Tool;
    const std::string Write = Tool.App.get_subcommand("write")->help();
    const std::string Footer = Write.substr(Write.find("Абзац"));
    EXPECT_EQ(Footer,
              "Абзац о записи, длинный настолько, что его придется перенести на следующую\n"
              "строку.\n"
              "\n"
              "  -  пункт списка с отступом, который тоже длиннее строки терминала и\n"
              "     продолжается здесь;\n"
              "  -  второй пункт.\n"
              "После списка.\n");
    // The subcommand has a footer of its own; the tool's has none.
    EXPECT_EQ(Tool.App.help().find("Абзац"), std::string::npos);
}

// The parser's errors, for a tool with commands and one without.
TEST(UsageErrorText, SaysWhatIsWrongInWords) {
    struct TCase {
        bool Commands;
        std::vector<std::string> Args;  // after the program's name
        std::string Message;
    };
    const TCase Cases[] = {
        {true, {"wirte"}, "неизвестная команда «wirte»"},
        {true, {}, "не указана команда (write)"},
        {true, {"write"}, "write: не указан аргумент ФАЙЛ"},
        {true, {"write", "a", "b"}, "write: лишний аргумент «b»"},
        {true, {"write", "a", "--nope"}, "write: неизвестный параметр «--nope»"},
        {true, {"--port"}, "--port: не указано значение"},
        {true, {"--port", "a", "--port", "b", "write", "f"}, "--port: указан больше одного раза"},
        {true, {"write", "--check=x", "f"}, "--check: неверное значение"},
        {false, {"extra"}, "лишний аргумент «extra»"},
        {false, {"--nope=1"}, "неизвестный параметр «--nope»"},
    };
    for (const TCase& C : Cases) {
        CLI::App App{"", "tool"};
        std::string File, Port;
        bool Check = true;
        App.add_option("--port", Port, "");
        if (C.Commands) {
            auto* Write = App.add_subcommand("write", "");
            Write->add_option("ФАЙЛ", File, "")->required();
            Write->add_flag("--check", Check, "");
            App.require_subcommand(1, 1);
            App.fallthrough();
        }
        UseRussianHelp(App);
        std::vector<std::string> Args{"tool"};
        Args.insert(Args.end(), C.Args.begin(), C.Args.end());
        std::vector<char*> Argv;
        for (std::string& A : Args) Argv.push_back(A.data());
        std::string Got = "(разобрано без ошибки)";
        try {
            App.parse(ParserArguments(App, static_cast<int>(Argv.size()), Argv.data()));
        } catch (const CLI::ParseError& E) {
            Got = UsageErrorText(App, E);
        }
        EXPECT_EQ(Got, C.Message) << C.Args.size();
    }
}

// "--name=" is the option with an empty value, not the option taking the next argument.
TEST(ParserArguments, AnEmptyValueAfterTheEqualsSignStaysEmpty) {
    CLI::App App{"", "tool"};
    std::string Port = "x", Id = "y";
    App.add_option("--port", Port, "");
    App.add_option("--id", Id, "");
    std::vector<std::string> Args{"tool", "--port=", "--id", "7"};
    std::vector<char*> Argv;
    for (std::string& A : Args) Argv.push_back(A.data());
    App.parse(ParserArguments(App, static_cast<int>(Argv.size()), Argv.data()));
    EXPECT_EQ(Port, "");
    EXPECT_EQ(Id, "7");
}

}  // namespace
}  // namespace kv
