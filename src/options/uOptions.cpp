// CLI11 in the tools' words: a formatter with Russian labels that aligns by characters, and the
// parser's errors said in Russian.
#include "options/uOptions.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

namespace kv {

namespace {

const char* const kOptionsGroup = "Параметры";
const char* const kCommandsGroup = "Команды";
constexpr size_t kLineWidth = 79;  // the help's lines, as a terminal of 80 columns shows them

// The characters of a UTF-8 text: its bytes but the continuation bytes.
size_t CharCount(const std::string& Text) {
    return static_cast<size_t>(std::count_if(Text.begin(), Text.end(), [](char C) {
        return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
    }));
}

// CLI11's layout with the names column padded by characters, so that a Cyrillic value name
// (ФАЙЛ, ИМЯ) keeps the descriptions in one column, and a flag's names without the "{false}" of
// its negated form: "--verify,--no-verify".
class TRussianFormatter : public CLI::Formatter {
public:
    TRussianFormatter() {
        label("Usage", "Использование");
        label("OPTIONS", "ПАРАМЕТРЫ");
        label("SUBCOMMAND", "КОМАНДА");
        label("SUBCOMMANDS", "КОМАНДЫ");
        label("Positionals", "Аргументы");
        column_width(30);
    }

    std::string make_option(const CLI::Option* Opt, bool IsPositional) const override {
        return Row(make_option_name(Opt, IsPositional) + make_option_opts(Opt),
                   make_option_desc(Opt));
    }

    std::string make_option_name(const CLI::Option* Opt, bool IsPositional) const override {
        std::string Name = CLI::Formatter::make_option_name(Opt, IsPositional);
        for (size_t Open = Name.find('{'); Open != std::string::npos; Open = Name.find('{')) {
            const size_t Close = Name.find('}', Open);
            Name.erase(Open, Close == std::string::npos ? std::string::npos : Close - Open + 1);
        }
        return Name;
    }

    // The value's name only: a required argument shows as such in the usage line already, and
    // none of our options shows a default here (the description says it).
    std::string make_option_opts(const CLI::Option* Opt) const override {
        if (Opt->get_type_size() == 0 || Opt->get_type_name().empty()) return "";
        return " " + Opt->get_type_name();
    }

    std::string make_description(const CLI::App* App) const override {
        const std::string Description = App->get_description();
        return Description.empty() ? "" : Wrapped("", "", Description) + "\n";
    }

    std::string make_subcommand(const CLI::App* Sub) const override {
        return Row(Sub->get_display_name(true), Sub->get_description());
    }

    // The footer's paragraphs wrapped at kLineWidth; an item "  -  …" keeps its indent.
    std::string make_footer(const CLI::App* App) const override {
        std::string Out;
        std::string Head, Text;  // the paragraph or item being gathered, and its first indent
        auto Flush = [&] {
            if (!Text.empty()) Out += Wrapped(Head, std::string(Head.size(), ' '), Text) + "\n";
            Text.clear();
        };
        std::istringstream Lines(App->get_footer());
        for (std::string Line; std::getline(Lines, Line);) {
            const bool Item = Line.starts_with(kItem);
            const bool Continues =
                !Text.empty() && !Line.empty() && !Item &&
                (Head.empty() || Line.starts_with(std::string(Head.size(), ' ')));
            if (!Continues) Flush();
            if (Line.empty()) {
                Out += "\n";
            } else if (Continues) {
                Text += " " + Line;
            } else {
                Head = Item ? std::string(kItem) : std::string();
                Text = Line.substr(Head.size());
            }
        }
        Flush();
        return Out;
    }

private:
    static constexpr std::string_view kItem = "  -  ";

    // "  NAME" padded to the column, then the description wrapped, its further lines indented
    // to the column.
    std::string Row(const std::string& Name, const std::string& Description) const {
        const size_t Width = get_column_width();
        const std::string Column(Width, ' ');
        std::string Out = "  " + Name;
        if (Description.empty()) return Out + "\n";
        const size_t Used = CharCount(Out);
        if (Used >= Width) return Out + "\n" + Wrapped(Column, Column, Description) + "\n";
        return Wrapped(Out + std::string(Width - Used, ' '), Column, Description) + "\n";
    }

    // Text's words in lines of at most kLineWidth characters (a longer word alone on its line),
    // after Head on the first line and after Indent on the others.
    static std::string Wrapped(const std::string& Head, const std::string& Indent,
                               const std::string& Text) {
        std::string Out = Head;
        size_t Used = CharCount(Head);
        bool LineHasWord = false;
        std::istringstream Words(Text);
        for (std::string Word; Words >> Word;) {
            const size_t Length = CharCount(Word);
            if (LineHasWord && Used + 1 + Length > kLineWidth) {
                Out += "\n" + Indent;
                Used = CharCount(Indent);
            } else if (LineHasWord) {
                Out += ' ';
                ++Used;
            }
            Out += Word;
            Used += Length;
            LineHasWord = true;
        }
        return Out;
    }
};

// What comes before ": " in a message of CLI11 that begins with an option's name, else "".
std::string NamedIn(const std::string& Message) {
    const size_t Colon = Message.find(": ");
    if (!Message.starts_with("-") || Colon == std::string::npos) return "";
    return Message.substr(0, Colon);
}

// Every subcommand, parsed or not.
std::vector<const CLI::App*> AllCommands(const CLI::App& App) {
    return App.get_subcommands(std::function<bool(const CLI::App*)>());
}

// The subcommand, if any, that has an option of this name.
std::string CommandOfOption(const CLI::App& App, const std::string& Name) {
    for (const CLI::App* Sub : AllCommands(App))
        if (Sub->get_option_no_throw(Name) != nullptr) return Sub->get_name();
    return "";
}

// The option of this name, the tool's own or a subcommand's; nullptr for none.
const CLI::Option* OptionNamed(const CLI::App& App, const std::string& Name) {
    if (const CLI::Option* Opt = App.get_option_no_throw(Name)) return Opt;
    for (const CLI::App* Sub : AllCommands(App))
        if (const CLI::Option* Opt = Sub->get_option_no_throw(Name)) return Opt;
    return nullptr;
}

// "ports, read-id, …": the names of the tool's commands.
std::string CommandNames(const CLI::App& App) {
    std::string Names;
    for (const CLI::App* Sub : AllCommands(App))
        Names += (Names.empty() ? "" : ", ") + Sub->get_name();
    return Names;
}

// An argument the parser left over: one too many, an option of another command, an unknown one.
std::string LeftOverText(const CLI::App& App, const std::string& Command,
                         const std::string& First) {
    if (!First.starts_with("-")) return Command + "лишний аргумент «" + First + "»";
    const std::string Name = First.substr(0, First.find('='));
    const std::string Owner = CommandOfOption(App, Name);
    if (!Owner.empty() && Owner + ": " != Command)
        return "параметр «" + Name + "» относится к команде " + Owner;
    return Command + "неизвестный параметр «" + Name + "»";
}

// "FILE is required": an argument not given; "" for another message.
std::string MissingText(const std::string& Command, const std::string& What) {
    const size_t P = What.find(" is required");
    return P == std::string::npos ? "" : Command + "не указан аргумент " + What.substr(0, P);
}

// An option given without its value, or twice; "" for another message.
std::string MismatchText(const std::string& What) {
    const std::string Name = NamedIn(What);
    if (Name.empty()) return "";
    if (What.find(": At Most ") != std::string::npos) return Name + ": указан больше одного раза";
    return Name + ": не указано значение";
}

// A flag given a value it does not take: "Could not convert: --log = abc", or "<name>: ...";
// "" for another message.
std::string ConversionText(const std::string& What) {
    const std::string Head = "Could not convert: ";
    std::string Name = NamedIn(What);
    if (What.starts_with(Head)) Name = What.substr(Head.size(), What.find(" = ") - Head.size());
    return Name.starts_with("-") ? Name + ": неверное значение" : "";
}

}  // namespace

void UseRussianHelp(CLI::App& App) {
    App.formatter(std::make_shared<TRussianFormatter>());
    if (CLI::Option* Help = App.get_help_ptr()) Help->description("показать эту справку и выйти");
    for (CLI::Option* Opt : App.get_options()) Opt->group(kOptionsGroup);
    for (CLI::App* Sub : App.get_subcommands(std::function<bool(CLI::App*)>())) {
        Sub->group(kCommandsGroup);
        UseRussianHelp(*Sub);
    }
}

std::vector<std::string> ParserArguments(const CLI::App& App, int argc, char** argv) {
    std::vector<std::string> Out;
    bool Options = true;  // until "--"
    for (int i = 1; i < argc; ++i) {
        const std::string Arg = argv[i];
        if (Arg == "--") Options = false;
        const std::string Name = Arg.substr(0, Arg.size() - 1);
        const CLI::Option* Opt = nullptr;
        if (Options && Arg.size() > 3 && Arg.starts_with("--") && Arg.ends_with("="))
            Opt = OptionNamed(App, Name);
        if (Opt != nullptr && Opt->get_expected_min() > 0) {
            Out.push_back(Name);
            Out.emplace_back();
        } else {
            Out.push_back(Arg);
        }
    }
    std::reverse(Out.begin(), Out.end());
    return Out;
}

std::string UsageErrorText(const CLI::App& App, const CLI::ParseError& E) {
    const std::string What = E.what();
    const bool HasCommands = !AllCommands(App).empty();
    const std::vector<CLI::App*> Parsed = App.get_subcommands();
    // "write-all: " before what concerns the command given.
    const std::string Command = Parsed.empty() ? std::string() : Parsed.front()->get_name() + ": ";
    const std::vector<std::string> Left = App.remaining(true);
    std::string Text;
    if (HasCommands && Parsed.empty() && !Left.empty() && !Left.front().starts_with("-"))
        Text = "неизвестная команда «" + Left.front() + "»";
    else if (dynamic_cast<const CLI::ExtrasError*>(&E) != nullptr && !Left.empty())
        Text = LeftOverText(App, Command, Left.front());
    else if (dynamic_cast<const CLI::RequiredError*>(&E) != nullptr)
        Text = HasCommands && Parsed.empty() ? "не указана команда (" + CommandNames(App) + ")"
                                             : MissingText(Command, What);
    else if (dynamic_cast<const CLI::ArgumentMismatch*>(&E) != nullptr)
        Text = MismatchText(What);
    else if (dynamic_cast<const CLI::ConversionError*>(&E) != nullptr)
        Text = ConversionText(What);
    return Text.empty() ? "неверная командная строка (" + What + ")" : Text;
}

}  // namespace kv
