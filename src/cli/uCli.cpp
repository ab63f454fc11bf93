// kvset540-cli: the device commands of the window, run from the command line.
#include "cli/uCli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "channel/uCanal.h"
#include "cli/uStopSignals.h"
#include "commands/uCommands.h"
#include "common/uCommonUtils.h"
#include "config/uConfigFile.h"
#include "device/uRows.h"
#include "history/uHistory.h"
#include "platform/uPortList.h"
#include "platform/uSettingsStore.h"
#include "platform/uSystemPort.h"
#include "protocol/uFrameExplain.h"
#include "sim/uSimPort.h"
#include "sim/uSimulator.h"

namespace kv {

namespace {

const char* const kShortUsage =
    "Использование: kvset540-cli [--port NAME] [--timeout MS] [--echo|--no-echo] [--id N] "
    "[--log]\n"
    "                            [--explain] [--json] [--sim-state FILE] COMMAND [ARG]\n"
    "Команды: ports, read-id, read-version, read-all, write-all [--no-verify] [--no-backup] "
    "FILE,\n"
    "         diff FILE, history [--show ENTRY]\n"
    "Подробно: kvset540-cli --help\n";

// Every message of the tool begins with its name.
const std::string kPrefix = "kvset540-cli: ";

// The reply time-out's bounds: the window's dialog takes any signed 32-bit number, and a
// time-out is not negative.
constexpr int32_t kMaxTimeoutMs = INT32_MAX;

const char* const kFooter = R"(
Without --port the port stored in the window's settings is used when it is still present
(the built-in simulator too, when it is the one stored), else the port the window starts on:
COM1 when it is there, else the first USB serial adapter. With neither (where the window
starts on its simulator) the command fails and asks for --port: a built-in UART such as
/dev/ttyS0 is never used unasked, nor the simulator. --timeout and --echo default to the
stored settings too (400 ms, off).

write-all reads either form that read-all prints:
  -  the aligned table: an optional "ID-номер: N" line, then one line per row beginning with
     the row's name, its two cells separated by two or more blanks; blank lines and lines
     beginning with "#" are skipped; a lone cell belongs to the column whose title it stands
     under; a cell that begins with a double quote ends at the closing one, with the escapes
     \\ \" \t \n \r \xHH (read-all quotes a text only when it would not read back otherwise);
  -  JSON: {"id": N, "rows": [{"name": "Сетевой адрес", "hose1": "5", "hose2": "6"}, ...]}.
Rows are matched by name; a row the file leaves out has empty cells. --id takes precedence
over the file's ID. The table is checked as the window checks it before anything is sent.
The configuration is read back after the write, and every value the device holds otherwise is
named (exit status 1); --no-verify writes without reading back. A write that fails part-way
reads the device back and names what it holds otherwise than the table.

With --log --explain every request and reply line of the log is followed by a line that says
in words what it is, indented and begun with "=": "   = адрес 1: чтение регистров 64, 70",
"   = ответ: 64 = 1, 70 = 6", "   = неверный ответ: контрольный код 48, должен быть 47".

Numbers are decimal: --timeout takes a whole number of milliseconds from 0 to 2147483647,
--id an ID number up to 4294967295 (as the window's ID field: "-1" is 4294967295); any other
text, an empty one too, is a usage error.

Ctrl+C (SIGINT), SIGTERM and SIGHUP stop a running device command between two exchanges, as
the window's "Отмена" does (a wait for an answer ends at once, a frame being sent is sent whole):
the command's report follows on standard error (a write-all stopped part-way reads the device
back and names what it holds otherwise than the table, or names what was written, not
confirmed and not written), and the exit status is 130, 143 or 129 respectively. A second
signal ends the tool at once. On Windows Ctrl+C and Ctrl+Break give 130, closing the console 143.

Exit status: 0 success; 1 a device, port or input failure (its message on standard error),
or a diff that found differences; 2 a usage error; 3 a write-all that the device acknowledged
whole but whose read back could not confirm every value (what was not confirmed on standard
output); 130, 143, 129 a command stopped by SIGINT, SIGTERM, SIGHUP.)";

// The device history's part of the help, after the rest.
std::string HistoryHelp() {
    return R"(

Every configuration read whole (read-all, diff, the read back of a write-all that failed) and
every one written is kept in the device's history, in the form read-all prints, under
$XDG_DATA_HOME/Kvarel/Kvset540/history/<ID>/ (~/.local/share when XDG_DATA_HOME is unset;
%LOCALAPPDATA%\Kvarel\Kvset540\history\<ID>\ on Windows), the newest )" +
           std::to_string(kHistoryLimit) + R"( entries of each
device; a reading the same as the newest entry is kept once. Before writing, write-all reads
and keeps what the device holds (--no-backup: not). A failure to keep history is told on
standard error and changes nothing else. "history" lists the entries (of the device --id names,
else of every device): the entry's name, its time, "считано" (read) or "записано" (written) and
what changed against the entry before; "history --show ENTRY" prints one in the table form, so
that "history --show ENTRY | kvset540-cli write-all -" restores it. "diff FILE" reads the device
and compares it with the table of FILE: exit 0 when they are the same, 1 with every cell that
differs (a cell FILE leaves empty and the litre counter are not compared); nothing is written.)";
}

// The reply time-out's text as a number of milliseconds: the window's rule for it (a signed
// 32-bit decimal), and not negative.
bool TimeoutNumber(const std::string& Text, int32_t& Ms) {
    int32_t Value = 0;
    if (!TryStrToInt(Text, Value) || Value < 0 || Value > kMaxTimeoutMs) return false;
    Ms = Value;
    return true;
}

// What comes after "<name>: " in a message of CLI11 that begins with an option's name, else "".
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

// The arguments as the parser takes them (the last first), with "--timeout=" given as the empty
// value it is, as "--timeout ''" gives it: the parser would take the argument after it instead.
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

// A usage error of the parser in the tool's words.
std::string UsageErrorText(const CLI::App& App, const CLI::ParseError& E) {
    const std::string What = E.what();
    const std::vector<CLI::App*> Parsed = App.get_subcommands();
    const std::string Command = Parsed.empty() ? std::string() : Parsed.front()->get_name() + ": ";
    // What was left over: a mistyped command, an unknown option, an argument too many.
    std::vector<std::string> Left = App.remaining(true);
    if (Parsed.empty() && !Left.empty() && !Left.front().starts_with("-"))
        return "неизвестная команда «" + Left.front() + "»";
    if (dynamic_cast<const CLI::ExtrasError*>(&E) != nullptr && !Left.empty()) {
        const std::string& First = Left.front();
        if (!First.starts_with("-")) return Command + "лишний аргумент «" + First + "»";
        const std::string Name = First.substr(0, First.find('='));
        const std::string Owner = CommandOfOption(App, Name);
        if (!Owner.empty() && Owner + ": " != Command)
            return "параметр «" + Name + "» относится к команде " + Owner;
        return Command + "неизвестный параметр «" + Name + "»";
    }
    if (dynamic_cast<const CLI::RequiredError*>(&E) != nullptr) {
        if (Parsed.empty())
            return "не указана команда (ports, read-id, read-version, read-all, write-all, diff, "
                   "history)";
        if (const size_t P = What.find(" is required"); P != std::string::npos)
            return Command + "не указан аргумент " + What.substr(0, P);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&E) != nullptr) {
        const std::string Name = NamedIn(What);
        if (!Name.empty() && What.find(": At Most ") != std::string::npos)
            return Name + ": указан больше одного раза";
        if (!Name.empty()) return Name + ": не указано значение";
    }
    if (dynamic_cast<const CLI::ConversionError*>(&E) != nullptr) {
        // "Could not convert: --log = abc", or "<name>: ..."
        const std::string Head = "Could not convert: ";
        std::string Name = NamedIn(What);
        if (What.starts_with(Head)) Name = What.substr(Head.size(), What.find(" = ") - Head.size());
        if (Name.starts_with("-")) return Name + ": неверное значение";
    }
    return "неверная командная строка (" + What + ")";
}

// Exchange log lines to a stream, each as soon as it is written; with Explain each data line is
// followed by its explanation, "   = ...".
class TStreamLogLines : public TLogLines {
public:
    TStreamLogLines(std::ostream& S, bool Explain) : S(S), Explain(Explain) {}
    void Add(const std::string& Line) override {
        S << Line << '\n';
        if (Explain) {
            const std::string Words = ExplainLogLine(Line, Requests.Latest());
            if (!Words.empty()) S << "   = " << Words << '\n';
            Requests.See(Line);
        }
        S << std::flush;
    }

private:
    std::ostream& S;
    bool Explain;
    TRequestTracker Requests;  // the replies answer the latest request line
};

struct TOptions {
    std::string Port;
    bool HasPort = false;
    int32_t Timeout = kDefaultTimeoutMs;
    std::string TimeoutText;
    bool HasTimeout = false;
    bool Echo = false;
    bool HasEcho = false;
    std::string IdText;
    bool HasId = false;
    bool Log = false;
    bool Explain = false;  // with Log: each log line explained
    bool Json = false;
    std::string SimState;
    std::string Command;
    std::string File;
    bool Verify = true;  // write-all: read the configuration back
    bool Backup = true;  // write-all: read and keep the device's configuration first
    std::string Show;    // history: the entry to print
};

// A failure of the command: its message and exit status.
struct TFailure {
    std::string Message;
    int Status = kExitFailure;
};

// The window's settings, when they can be read. False when no port was named and none can be
// chosen (ChooseDefaultPort).
bool ApplyStoredSettings(TOptions& O) {
    std::string Stored;
    std::string Other;
    try {
        if (auto Key = OpenSettingsKey(false)) {
            Stored = ReadStringDef(*Key, kSettingPort, "");
            Other = ReadStringDef(*Key, kSettingOtherPort, "");
            if (!O.HasTimeout) O.Timeout = ReadIntegerDef(*Key, kSettingTimeout, kDefaultTimeoutMs);
            if (!O.HasEcho) O.Echo = ReadBoolDef(*Key, kSettingEcho, false);
        }
    } catch (...) {
        // unreadable settings: the defaults hold
    }
    if (O.HasPort) return true;
    std::vector<TPortInfo> Found;
    try {
        Found = ListSerialPorts();
    } catch (...) {
        Found.clear();
    }
    return ChooseDefaultPort(Stored, PortChoices(std::move(Found), Other, "", kSimPortName),
                             O.Port);
}

// The device command of the options, as the window runs it; write-all takes the table read from
// the file, and --id before the file's ID.
TCommandResult RunCommandOf(const TOptions& O, const TTableInput& Input, TDev& Dev, TRows& Rows,
                            TCanal& Canal, const THistoryUse& Keep, TCommandControl& Control) {
    if (O.Command == "read-id") return ReadIDCommand(Dev, Canal, &Control);
    if (O.Command == "read-version") return ReadVersionCommand(Dev, Canal, O.IdText, &Control);
    if (O.Command == "read-all") return ReadAllCommand(Dev, Rows, Canal, O.IdText, &Control, Keep);
    for (size_t n = 0; n < Rows.Rows.size(); ++n) Rows.Rows[n].Cur = Input.Cells[n];
    const std::string IdText = O.HasId ? O.IdText : Input.IdText.value_or("");
    if (O.Command == "diff") return CompareCommand(Dev, Rows, Canal, IdText, &Control, Keep);
    return WriteAllCommand(Dev, Rows, Canal, IdText, O.Verify, &Control, Keep);
}

// A command's status in this tool's words: the advice that names the window's controls names
// this tool's commands and options instead.
std::string InCliWords(std::string Status) {
    const std::pair<const std::string&, std::string> Words[] = {
        {kEchoHint,
         ". Эхо запроса не пришло: возможно, подавление эха нужно выключить (--no-echo)"},
        {kReadIdHint, "Если на линии одно устройство, его ID-номер покажет команда read-id"},
    };
    for (const auto& [Window, Cli] : Words)
        for (size_t At = Status.find(Window); At != std::string::npos;
             At = Status.find(Window, At + Cli.size()))
            Status.replace(At, Window.size(), Cli);
    return Status;
}

// The version as a command left it: its text when the command set it, else empty.
std::string ShownVersion(const TCommandResult& Result) {
    return Result.Version.Change == TFieldChange::fcSet ? Result.Version.Text : std::string();
}

// What a successful device command prints.
std::string OutputOf(const TOptions& O, const TCommandResult& Result, const TRows& Rows) {
    if (O.Command == "read-all") return FormatTable(Rows, Result.ID, ShownVersion(Result), O.Json);
    if (O.Command == "diff") {
        if (O.Json) {
            nlohmann::ordered_json J;
            J["id"] = Result.ID;
            J["differences"] = nlohmann::ordered_json::array();
            for (const TCellDifference& D : Result.Differences)
                J["differences"].push_back({{"name", Rows.RowText(D.Node)},
                                            {"hose", D.Column},
                                            {"file", D.Table},
                                            {"device", D.Device}});
            return J.dump(2) + "\n";
        }
        if (Result.Differences.empty()) return Result.Status + "\n";
        std::string Text;
        for (const TCellDifference& D : Result.Differences)
            Text += ComparisonText(Rows, {D}) + "\n";
        return Text;
    }
    if (O.Command != "write-all") return FormatIdVersion(Result.ID, ShownVersion(Result), O.Json);
    if (!O.Json) return Result.Status + "\n";
    nlohmann::ordered_json J;
    J["id"] = Result.ID;
    J["status"] = Result.Status;
    return J.dump(2) + "\n";
}

// One device command: the input file read before the port is touched, the command run as the
// window runs it; the simulator's state is loaded before and saved after. A stop signal while the
// command runs cancels it as "Отмена" does: its report is printed as for any other end, and the
// exit status is the signal's.
int RunDeviceCommand(const TOptions& O, std::istream& In, std::ostream& Out, std::ostream& Err) {
    const bool UseSim = IsSimPortName(O.Port);
    if (!O.SimState.empty() && !UseSim) {
        Err << kPrefix << "--sim-state: состояние хранит только симулятор (--port sim)\n"
            << kShortUsage;
        return kExitUsage;
    }

    TSimulator Sim;
    std::string Error;
    std::error_code Ec;
    if (UseSim && !O.SimState.empty() && std::filesystem::exists(O.SimState, Ec) &&
        !Sim.LoadState(O.SimState, Error)) {
        Err << kPrefix << Error << "\n";
        return kExitFailure;
    }

    TStreamLogLines LogLines(Err, O.Explain);
    TCanal Canal;
    Canal.ComPort().SetFactory(WithSimulator(SystemPortFactory(), Sim, RealClock(), false));
    Canal.ComPort().Port = O.Port;
    Canal.SetTimeout(O.Timeout);
    Canal.SetEcho(O.Echo);
    if (O.Log) Canal.Log().Lines = &LogLines;
    TDev Dev([&Canal](const TBytes& Request, TBytes& Answer) {
        return Canal.Exchange(Request, Answer);
    });
    TRows Rows(Dev);

    // write-all: the file is read before the port is touched.
    TTableInput Input;
    if (O.Command == "write-all" || O.Command == "diff") {
        TConfigFileError FileError;
        bool Read = false;
        if (O.File == "-") {
            std::ostringstream S;
            S << In.rdbuf();
            Read = ParseConfigText(S.str(), "-", TableRowNames(Rows), Input, FileError);
        } else {
            Read = ReadConfigFile(O.File, TableRowNames(Rows), Input, FileError);
        }
        if (!Read) {
            Err << kPrefix << FileError.TextRu << "\n";
            if (!FileError.Malformed) return kExitFailure;
            Err << kShortUsage;
            return kExitUsage;
        }
        TakeSharedCells(Rows, Input);
    }

    const THistory History = THistory::User();
    TCommandControl Control;
    TStopSignals Stops(Control.Cancel);
    TCommandResult Result =
        RunCommandOf(O, Input, Dev, Rows, Canal, THistoryUse{&History, O.Backup}, Control);
    Result.Status = InCliWords(std::move(Result.Status));
    // From here on a signal has its default action: a second one ends the tool at once.
    const int Stopped = Stops.End();
    if (!Result.HistoryNote.empty()) Err << kPrefix << Result.HistoryNote << "\n";
    if (!Result.Opened) {
        Err << Result.Status << "\n";
        return Stopped != 0 ? Stopped : kExitFailure;
    }
    std::string Output;
    std::optional<TFailure> Failure;
    if (!Result.Ok) {
        Failure = TFailure{Result.Status};
    } else {
        try {
            Output = OutputOf(O, Result, Rows);
        } catch (const std::exception& E) {
            Failure = TFailure{kPrefix + InternalErrorText(E)};
        }
    }

    if (UseSim && !O.SimState.empty()) {
        if (!Sim.SaveState(O.SimState, Error) && !Failure) Failure = TFailure{kPrefix + Error};
    }
    if (Failure) {
        Err << Failure->Message << "\n";
        return Stopped != 0 ? Stopped : Failure->Status;
    }
    Out << Output << std::flush;
    // A signal that came too late to stop anything: the command's answer stands, and the status
    // still tells that the tool was asked to stop.
    if (Stopped != 0) return Stopped;
    if (Result.Unconfirmed) return kExitUnconfirmed;
    // diff: the differences are the answer, and the exit status says whether there are any.
    return O.Command == "diff" && !Result.Differences.empty() ? kExitFailure : kExitOk;
}

// The entry ENTRY names: "ID/NAME" as the list prints it, or NAME of the device --id gives.
std::optional<THistoryEntry> FindEntry(const THistory& History, const TOptions& O) {
    std::string Name = O.Show;
    uint32_t ID = O.HasId ? IdFieldNumber(O.IdText) : 0;
    if (const size_t Slash = Name.find_first_of("/\\"); Slash != std::string::npos) {
        const std::optional<uint32_t> Device = HistoryDeviceOf(Name.substr(0, Slash));
        if (!Device) return std::nullopt;
        ID = *Device;
        Name = Name.substr(Slash + 1);
    }
    if (ID == 0) return std::nullopt;
    for (THistoryEntry& E : History.List(ID))
        if (E.Name == Name) return std::move(E);
    return std::nullopt;
}

// "history": the entries of one device or of all, each with what changed against the one before;
// "history --show ENTRY": the entry in the table form.
int RunHistory(const TOptions& O, std::ostream& Out, std::ostream& Err) {
    const THistory History = THistory::User();
    if (!O.Show.empty()) {
        const std::optional<THistoryEntry> E = FindEntry(History, O);
        if (!E) {
            Err << kPrefix << "history: нет записи «" << O.Show << "» в "
                << PathUtf8(History.Root())
                << " (назовите ее, как ее показывает history: ID/ИМЯ)\n";
            return kExitFailure;
        }
        THistoryTable Table;
        std::string Error;
        if (!ReadHistoryEntry(E->Path, Table, Error)) {
            Err << kPrefix << Error << "\n";
            return kExitFailure;
        }
        if (O.Json) {
            TDev Dev(nullptr);
            TRows Rows(Dev);
            HistoryTableInto(Table, Rows);
            Out << FormatTable(Rows, Table.ID, Table.Version, true);
        } else {
            Out << HistoryEntryText(Table, E->Kind, E->TimeMs);
        }
        return kExitOk;
    }
    std::vector<uint32_t> IDs;
    if (O.HasId && IdFieldNumber(O.IdText) != 0)
        IDs.push_back(IdFieldNumber(O.IdText));
    else
        IDs = History.Devices();
    nlohmann::ordered_json List = nlohmann::ordered_json::array();
    for (const uint32_t ID : IDs) {
        for (const THistoryListed& L : History.Review(ID)) {
            const THistoryEntry& E = L.Entry;
            const bool Read = L.Read;
            const std::vector<std::string> Changes = Read ? L.Changes : std::vector{L.Error};
            const std::string Name = std::to_string(ID) + "/" + E.Name;
            if (O.Json) {
                List.push_back({{"entry", Name},
                                {"id", ID},
                                {"time", HistoryTimeText(E.TimeMs)},
                                {"kind", HistoryKindText(E.Kind)},
                                {"valid", Read},
                                {"changes", Changes}});
                continue;
            }
            std::string Line =
                Name + "  " + HistoryTimeText(E.TimeMs) + "  " + HistoryKindText(E.Kind);
            for (size_t i = 0; i < Changes.size(); ++i) Line += (i == 0 ? "  " : "; ") + Changes[i];
            Out << Line << "\n";
        }
    }
    if (O.Json) {
        nlohmann::ordered_json J;
        J["entries"] = std::move(List);
        Out << J.dump(2) << "\n";
    }
    return kExitOk;
}

}  // namespace

std::string InternalErrorText(const std::exception& E) {
    return std::string("внутренняя ошибка (") + E.what() + ")";
}

bool ChooseDefaultPort(const std::string& Stored, const std::vector<TPortInfo>& Choices,
                       std::string& Port) {
    for (const TPortInfo& P : Choices) {
        if (SameText(P.Name, Stored)) {
            Port = P.Name;
            return true;
        }
    }
    // The window's rule with no stored port; where it would start on the simulator (no COM1, no
    // USB adapter), a command names its port itself.
    const size_t Preferred = PreferredPort(Choices, kSimPortName);
    if (Preferred >= Choices.size() || IsSimPortName(Choices[Preferred].Name)) return false;
    Port = Choices[Preferred].Name;
    return true;
}

int RunCli(int argc, char** argv, std::istream& In, std::ostream& Out, std::ostream& Err) {
    CLI::App App{
        "Kvset540 command-line tool: reads and writes the configuration of the "
        "\"Кварел 540-2\" over a serial port, as the window does.",
        "kvset540-cli"};
    App.footer(kFooter + HistoryHelp());
    App.set_version_flag("--version", "kvset540-cli " KV_VERSION, "print the version and exit");
    App.require_subcommand(1, 1);
    App.fallthrough();

    TOptions O;
    auto* PortOpt = App.add_option("--port", O.Port,
                                   "port name or path (/dev/ttyUSB0, COM3), or \"Симулятор\" / "
                                   "sim for the built-in simulator")
                        ->type_name("NAME");
    auto* TimeoutOpt = App.add_option("--timeout", O.TimeoutText,
                                      "reply time-out in milliseconds (default: the stored "
                                      "setting, " +
                                          std::to_string(kDefaultTimeoutMs) + "), 0 to " +
                                          std::to_string(kMaxTimeoutMs))
                           ->type_name("MS");
    bool NoEcho = false;
    auto* EchoOpt =
        App.add_flag("--echo", O.Echo, "echo suppression on (default: the stored setting, off)");
    auto* NoEchoOpt = App.add_flag("--no-echo", NoEcho, "echo suppression off (wins over --echo)");
    auto* IdOpt = App.add_option("--id", O.IdText,
                                 "the device's ID number; absent or 0: read it from the device "
                                 "(a single device on the line)")
                      ->type_name("N");
    App.add_flag("--log", O.Log, "write every exchange log line to standard error");
    App.add_flag("--explain", O.Explain,
                 "with --log: after each request and reply line what it says in words");
    App.add_flag("--json", O.Json, "print JSON instead of aligned text");
    App.add_option("--sim-state", O.SimState,
                   "simulator state file: loaded before the command, saved after it")
        ->type_name("FILE");

    App.add_subcommand("ports",
                       "the serial ports found, one per line: the name, then a tab and what the "
                       "port is when the system tells");
    App.add_subcommand("read-id",
                       "as the button \"Считать\": the ID number, then the software version");
    App.add_subcommand("read-version", "as the double click on the version field");
    App.add_subcommand("read-all",
                       "as \"Считать все\": ID number, version and the table (parameter, "
                       "\"Рукав 1\", \"Рукав 2\")");
    auto* Write = App.add_subcommand(
        "write-all", "as \"Записать все\": the table read from FILE, checked, then written");
    Write
        ->add_option("FILE", O.File,
                     "the table, in either form read-all prints; - for standard input")
        ->type_name("")
        ->required();
    // Verifying is the default; --verify is still taken, as it was once needed.
    Write->add_flag("--verify,!--no-verify", O.Verify,
                    "read the configuration back after the write (the default): success means "
                    "the device holds every value written; --no-verify writes without it");
    Write->add_flag("!--no-backup", O.Backup,
                    "do not read and keep the device's configuration in its history before the "
                    "write");
    auto* Diff = App.add_subcommand(
        "diff",
        "reads the device and compares it with the table of FILE: exit 0 when the same, "
        "1 with the cells that differ; nothing is written");
    Diff->add_option("FILE", O.File,
                     "the table, in either form read-all prints; - for standard input")
        ->type_name("")
        ->required();
    auto* HistoryCmd =
        App.add_subcommand("history",
                           "the device history kept in the user's data folder: the entries (of the "
                           "device --id names, else of all), each with what changed");
    HistoryCmd
        ->add_option("--show", O.Show,
                     "print the entry ENTRY (ID/NAME as listed) in the table form write-all reads")
        ->type_name("ENTRY");

    try {
        App.parse(ParserArguments(App, argc, argv));
    } catch (const CLI::CallForHelp&) {
        Out << App.help();
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        Out << App.help("", CLI::AppFormatMode::All);
        return kExitOk;
    } catch (const CLI::CallForVersion& E) {
        Out << E.what() << "\n";
        return kExitOk;
    } catch (const CLI::ParseError& E) {
        Err << kPrefix << UsageErrorText(App, E) << "\n" << kShortUsage;
        return kExitUsage;
    }
    O.Command = App.get_subcommands().front()->get_name();
    O.HasPort = PortOpt->count() > 0;
    O.HasTimeout = TimeoutOpt->count() > 0;
    O.HasEcho = EchoOpt->count() > 0 || NoEchoOpt->count() > 0;
    if (NoEcho) O.Echo = false;
    O.HasId = IdOpt->count() > 0;

    if (O.HasTimeout && !TimeoutNumber(O.TimeoutText, O.Timeout)) {
        Err << kPrefix << "--timeout: нужно целое число миллисекунд от 0 до " << kMaxTimeoutMs
            << ", а не «" << O.TimeoutText << "»\n"
            << kShortUsage;
        return kExitUsage;
    }
    // The ID field's own rule, as the window reads the field.
    if (O.HasId && !IsIdFieldNumber(O.IdText)) {
        Err << kPrefix << "--id: нужен ID-номер, целое число от 0 до "
            << std::numeric_limits<uint32_t>::max() << ", а не «" << O.IdText << "»\n"
            << kShortUsage;
        return kExitUsage;
    }
    if (O.Explain && !O.Log) {
        Err << kPrefix << "--explain поясняет строки журнала обмена: нужен и --log\n"
            << kShortUsage;
        return kExitUsage;
    }
    if (O.HasPort && O.Port.empty()) {
        Err << kPrefix << "--port: пустое имя порта\n" << kShortUsage;
        return kExitUsage;
    }

    if (O.Command == "ports") {
        std::vector<TPortInfo> Ports;
        try {
            Ports = ListSerialPorts();
        } catch (const std::exception& E) {
            Err << kPrefix << E.what() << "\n";
            return kExitFailure;
        }
        Out << FormatPorts(Ports, O.Json);
        return kExitOk;
    }

    if (O.Command == "history") return RunHistory(O, Out, Err);

    if (!ApplyStoredSettings(O)) {
        Err << kPrefix
            << "порт не выбран: сохраненного порта нет, нет ни COM1, ни USB-адаптера; укажите "
               "порт параметром --port (порты компьютера перечисляет команда ports; --port sim — "
               "встроенный симулятор)\n";
        return kExitFailure;
    }
    return RunDeviceCommand(O, In, Out, Err);
}

}  // namespace kv
