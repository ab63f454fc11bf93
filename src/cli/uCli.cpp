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
#include <optional>
#include <sstream>

#include "channel/uCanal.h"
#include "cli/uCliHelp.h"
#include "cli/uStopSignals.h"
#include "commands/uCommands.h"
#include "common/uCommonUtils.h"
#include "config/uConfigFile.h"
#include "device/uRows.h"
#include "history/uHistory.h"
#include "options/uOptions.h"
#include "platform/uPortList.h"
#include "platform/uSettingsStore.h"
#include "platform/uStoredSettings.h"
#include "platform/uSystemPort.h"
#include "protocol/uFrameExplain.h"
#include "sim/uSimPort.h"
#include "sim/uSimulator.h"

namespace kv {

using namespace help;

namespace {

// Every message of the tool begins with its name.
const std::string kPrefix = "kvset540-cli: ";

// The reply time-out's bounds: the window's dialog takes any signed 32-bit number, and a
// time-out is not negative.
constexpr int32_t kMaxTimeoutMs = INT32_MAX;

// The reply time-out's text as a number of milliseconds: the window's rule for it (a signed
// 32-bit decimal), and not negative.
bool TimeoutNumber(const std::string& Text, int32_t& Ms) {
    int32_t Value = 0;
    if (!TryStrToInt(Text, Value) || Value < 0 || Value > kMaxTimeoutMs) return false;
    Ms = Value;
    return true;
}

// Exchange log lines to a stream, each as soon as it is written; with Explain each data line is
// followed by its explanation, "   = ...".
class TStreamLogLines : public TLogLines {
public:
    // The stream is held by reference and must outlive this object.
    TStreamLogLines(std::ostream& S, bool Explain) : S(S), Explain(Explain) {}
    void Add(const std::string& Line) override {
        S << Line << '\n';
        if (Explain) {
            // The line is explained against the requests seen before it and handed to the tracker
            // afterwards. With the two calls swapped, the line would already be part of what it is
            // explained by.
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
    bool NoEcho = false;  // --no-echo, stronger than --echo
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
    bool HasVerify = false;
    bool Backup = true;  // write-all: read and keep the device's configuration first
    bool HasBackup = false;
    std::string Show;  // history: the entry to print
};

// A failure of the command: its message and exit status.
struct TFailure {
    // Printed as it stands with a newline added: whoever wants the program's name in front puts it
    // into the text, as the failed save of the simulator state does.
    std::string Message;
    int Status = kExitFailure;
};

// The window's settings the tool shares (uStoredSettings), where the options do not say
// otherwise. False when no port was named and none can be chosen (ChooseDefaultPort).
bool ApplyStoredSettings(TOptions& O) {
    const TStoredSettings S = ReadStoredSettings();
    if (!O.HasTimeout) O.Timeout = S.TimeoutMs;
    if (!O.HasEcho) O.Echo = S.Echo;
    if (!O.HasVerify) O.Verify = S.Verify;
    if (!O.HasBackup) O.Backup = S.Backup;
    if (O.HasPort) return true;
    std::vector<TPortInfo> Found;
    try {
        Found = ListSerialPorts();
    } catch (...) {
        Found.clear();
    }
    const std::string Other = S.OtherPorts.empty() ? std::string() : S.OtherPorts.front();
    return ChooseDefaultPort(S.Port, PortChoices(std::move(Found), Other, "", kSimPortName),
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
    // read-id succeeds even when the version could not be read. Its result then carries fcClear,
    // and the version is shown as empty.
    return Result.Version.Change == TFieldChange::fcSet ? Result.Version.Text : std::string();
}

// What a successful device command prints.
std::string OutputOf(const TOptions& O, const TCommandResult& Result, const TRows& Rows) {
    // Called for a successful result. The version is filled when the command looked for the
    // device's ID itself; with an ID given, read-all leaves it unset and an empty text is passed.
    if (O.Command == "read-all") return FormatTable(Rows, Result.ID, ShownVersion(Result), O.Json);
    if (O.Command == "diff") {
        if (O.Json) {
            // ordered_json keeps the keys in the order they are added, so the output has a fixed
            // layout. No differences give an empty array, not a sentence as in the text form.
            nlohmann::ordered_json J;
            J["id"] = Result.ID;
            J["differences"] = nlohmann::ordered_json::array();
            for (const TCellDifference& D : Result.Differences)
                J["differences"].push_back({{"name", Rows.RowText(D.Node)},
                                            {"hose", D.Column},
                                            {"file", D.Table},
                                            {"device", D.Device}});
            // dump throws on text that is not valid UTF-8; RunDeviceCommand catches that and
            // reports it as a failure of the command.
            return J.dump(2) + "\n";
        }
        if (Result.Differences.empty()) return Result.Status + "\n";
        std::string Text;
        // ComparisonText joins a whole list with "; " on one line. Passing one difference at a
        // time gives each its own line.
        for (const TCellDifference& D : Result.Differences)
            Text += ComparisonText(Rows, {D}) + "\n";
        return Text;
    }
    // What is left after this line is write-all; read-id and read-version share this form.
    if (O.Command != "write-all") return FormatIdVersion(Result.ID, ShownVersion(Result), O.Json);
    if (!O.Json) return Result.Status + "\n";
    nlohmann::ordered_json J;
    J["id"] = Result.ID;
    J["status"] = Result.Status;
    return J.dump(2) + "\n";
}

// The --sim-state file: only the simulator keeps a state, and one that is there is loaded before
// the command. The exit status when the command must not run.
std::optional<int> LoadSimState(const TOptions& O, TSimulator& Sim, std::ostream& Err) {
    if (!O.SimState.empty() && !IsSimPortName(O.Port)) {
        Err << kPrefix << "--sim-state: состояние хранит только симулятор (--port sim)\n"
            << kShortUsage;
        return kExitUsage;
    }
    std::string Error;
    std::error_code Ec;
    if (!O.SimState.empty() && std::filesystem::exists(PathFromUtf8(O.SimState), Ec) &&
        !Sim.LoadState(O.SimState, Error)) {
        Err << kPrefix << Error << "\n";
        return kExitFailure;
    }
    return std::nullopt;
}

// The channel as the options set it: the port (the simulator among the system's), the reply
// time-out, echo suppression and the log.
void SetUpCanal(const TOptions& O, TSimulator& Sim, TLogLines& LogLines, TCanal& Canal) {
    Canal.ComPort().SetFactory(WithSimulator(SystemPortFactory(), Sim, RealClock(), false));
    Canal.ComPort().Port = O.Port;
    Canal.SetTimeout(O.Timeout);
    Canal.SetEcho(O.Echo);
    if (O.Log) Canal.Log().Lines = &LogLines;
}

// write-all and diff: the table of the file ("-": standard input) read before the port is
// touched, its shared cells taken into Rows. The exit status when it cannot be read.
std::optional<int> ReadTableFile(const TOptions& O, std::istream& In, TRows& Rows,
                                 TTableInput& Input, std::ostream& Err) {
    if (O.Command != "write-all" && O.Command != "diff") return std::nullopt;
    TConfigFileError FileError;
    bool Read = false;
    if (O.File == "-") {
        std::ostringstream S;
        S << In.rdbuf();
        Read = ParseConfigText(S.str(), "-", TableRowNames(Rows), Input, FileError);
    } else {
        Read = ReadConfigFile(PathFromUtf8(O.File), TableRowNames(Rows), Input, FileError);
    }
    if (!Read) {
        Err << kPrefix << FileError.TextRu << "\n";
        if (!FileError.Malformed) return kExitFailure;
        Err << kShortUsage;
        return kExitUsage;
    }
    TakeSharedCells(Rows, Input);
    return std::nullopt;
}

// The answer of a command that ran into Output, or the failure told instead: the command's own,
// an answer that could not be made, or the simulator's state that could not be saved (it is
// saved whatever the outcome).
std::optional<TFailure> AnswerOf(const TOptions& O, const TCommandResult& Result, const TRows& Rows,
                                 TSimulator& Sim, std::string& Output) {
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
    std::string Error;
    if (IsSimPortName(O.Port) && !O.SimState.empty()) {
        if (!Sim.SaveState(O.SimState, Error) && !Failure) Failure = TFailure{kPrefix + Error};
    }
    return Failure;
}

// The exit status after a command's answer was printed. A signal that came too late to stop
// anything: the answer stands, and the status still tells that the tool was asked to stop.
int AnsweredStatus(const TOptions& O, const TCommandResult& Result, int Stopped) {
    if (Stopped != 0) return Stopped;
    if (Result.Unconfirmed) return kExitUnconfirmed;
    // diff: the differences are the answer, and the exit status says whether there are any.
    return O.Command == "diff" && !Result.Differences.empty() ? kExitFailure : kExitOk;
}

// One device command: the input file read before the port is touched, the command run as the
// window runs it; the simulator's state is loaded before and saved after. A stop signal while the
// command runs cancels it as "Отмена" does: its report is printed as for any other end, and the
// exit status is the signal's.
int RunDeviceCommand(const TOptions& O, std::istream& In, std::ostream& Out, std::ostream& Err) {
    TSimulator Sim;
    if (const std::optional<int> Exit = LoadSimState(O, Sim, Err)) return *Exit;
    TStreamLogLines LogLines(Err, O.Explain);
    TCanal Canal;
    SetUpCanal(O, Sim, LogLines, Canal);
    TDev Dev([&Canal](const TBytes& Request, TBytes& Answer) {
        return Canal.Exchange(Request, Answer);
    });
    TRows Rows(Dev);
    TTableInput Input;
    if (const std::optional<int> Exit = ReadTableFile(O, In, Rows, Input, Err)) return *Exit;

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
    if (const std::optional<TFailure> Failure = AnswerOf(O, Result, Rows, Sim, Output)) {
        Err << Failure->Message << "\n";
        return Stopped != 0 ? Stopped : Failure->Status;
    }
    Out << Output << std::flush;
    return AnsweredStatus(O, Result, Stopped);
}

// "history --show ENTRY": the entry ("ID/NAME" or "sim-ID/NAME" as the list prints it, or NAME of
// the device ID names) in the table form, or as JSON.
int ShowHistoryEntry(const THistory& History, const TOptions& O, uint32_t ID, std::ostream& Out,
                     std::ostream& Err) {
    const std::optional<THistoryEntry> E = History.Find(O.Show, ID);
    if (!E) {
        Err << kPrefix << "history: нет записи «" << O.Show << "» в " << PathUtf8(History.Root())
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

// The entries history lists: those of the device ID (with the simulator's under that ID), or of
// every folder, the devices' and the simulator's, when ID is 0.
std::vector<THistoryListed> ListedEntries(const THistory& History, uint32_t ID) {
    if (ID != 0) return History.ReviewAll(ID);
    std::vector<THistoryListed> Listed;
    for (const THistoryDevice& Folder : History.Folders())
        for (THistoryListed& L : History.Review(Folder)) Listed.push_back(std::move(L));
    return Listed;
}

// What changed in a listed entry against the one before it, or why it could not be read.
std::vector<std::string> ChangesOf(const THistoryListed& L) {
    return L.Read ? L.Changes : std::vector{L.Error};
}

// A listed entry's line: its name, time, what it is, and what changed.
std::string ListedLine(const THistoryListed& L) {
    const THistoryEntry& E = L.Entry;
    const std::vector<std::string> Changes = ChangesOf(L);
    std::string Line =
        HistoryEntryRef(E) + "  " + HistoryTimeText(E.TimeMs) + "  " + HistoryWhatText(E);
    for (size_t i = 0; i < Changes.size(); ++i) Line += (i == 0 ? "  " : "; ") + Changes[i];
    return Line;
}

// The listed entries as JSON: {"entries": [{"entry": …, "changes": […]}, …]}.
std::string ListedJson(const std::vector<THistoryListed>& Listed) {
    nlohmann::ordered_json List = nlohmann::ordered_json::array();
    for (const THistoryListed& L : Listed) {
        const THistoryEntry& E = L.Entry;
        List.push_back({{"entry", HistoryEntryRef(E)},
                        {"id", E.Device.ID},
                        {"time", HistoryTimeText(E.TimeMs)},
                        {"kind", HistoryKindText(E.Kind)},
                        {"simulator", E.Device.Source == THistorySource::hsSimulator},
                        {"valid", L.Read},
                        {"changes", ChangesOf(L)}});
    }
    nlohmann::ordered_json J;
    J["entries"] = std::move(List);
    return J.dump(2) + "\n";
}

// "history": the entries of the device --id names (with the simulator's under that ID) or of
// every folder, the devices' and the simulator's, each with what changed against the one before
// in its folder; "history --show ENTRY": the entry in the table form.
int RunHistory(const TOptions& O, std::ostream& Out, std::ostream& Err) {
    const THistory History = THistory::User();
    const uint32_t ID = O.HasId ? IdFieldNumber(O.IdText) : 0;
    if (!O.Show.empty()) return ShowHistoryEntry(History, O, ID, Out, Err);
    const std::vector<THistoryListed> Listed = ListedEntries(History, ID);
    if (O.Json) {
        Out << ListedJson(Listed);
        return kExitOk;
    }
    for (const THistoryListed& L : Listed) Out << ListedLine(L) << "\n";
    return kExitOk;
}

// The options whose presence the run asks after the parse, beside their values.
struct TGivenOptions {
    CLI::Option* Port = nullptr;
    CLI::Option* Timeout = nullptr;
    CLI::Option* Echo = nullptr;
    CLI::Option* NoEcho = nullptr;
    CLI::Option* Id = nullptr;
    CLI::Option* Verify = nullptr;
    CLI::Option* Backup = nullptr;
};

// The tool's options and commands with their help, their values bound to O.
TGivenOptions DefineOptions(CLI::App& App, TOptions& O) {
    App.set_version_flag("--version", "kvset540-cli " KV_VERSION, "напечатать версию и выйти");
    App.require_subcommand(1, 1);
    App.fallthrough();

    TGivenOptions Given;
    Given.Port = App.add_option("--port", O.Port,
                                std::string("имя или путь порта (") + kPortExamples +
                                    "), или «Симулятор» / sim — встроенный симулятор")
                     ->type_name("ИМЯ");
    Given.Timeout =
        App.add_option("--timeout", O.TimeoutText,
                       "время ожидания ответа в миллисекундах, от 0 до " +
                           std::to_string(kMaxTimeoutMs) + " (по умолчанию — из настроек, " +
                           std::to_string(kDefaultTimeoutMs) + ")")
            ->type_name("МС");
    Given.Echo = App.add_flag("--echo", O.Echo,
                              "эхоподавление включено (по умолчанию — из настроек, выключено)");
    Given.NoEcho = App.add_flag("--no-echo", O.NoEcho, "эхоподавление выключено (сильнее --echo)");
    Given.Id = App.add_option("--id", O.IdText,
                              "ID-номер устройства; без него или 0 — читается из устройства "
                              "(на линии одно устройство)")
                   ->type_name("N");
    App.add_flag("--log", O.Log, "писать каждую строку лога обмена в стандартный поток ошибок");
    App.add_flag("--explain", O.Explain,
                 "с --log: после каждой строки запроса и ответа — ее смысл словами");
    App.add_flag("--json", O.Json, "печатать JSON вместо выровненного текста");
    App.add_option("--sim-state", O.SimState,
                   "файл состояния симулятора: читается перед командой, сохраняется после нее")
        ->type_name("ФАЙЛ");

    const char* const FileText =
        "таблица в любой из форм, которые печатает read-all; «-» — "
        "стандартный ввод";
    App.add_subcommand("ports",
                       "найденные последовательные порты, по одному в строке: имя, затем "
                       "табуляция и что это за порт, если система говорит");
    App.add_subcommand("read-id", "как кнопка «Считать»: ID-номер, затем версия ПО");
    App.add_subcommand("read-version", "как двойной щелчок по полю версии");
    App.add_subcommand("read-all",
                       "как «Считать все»: ID-номер, версия и таблица (параметр, «Рукав 1», "
                       "«Рукав 2»)");
    auto* Write = App.add_subcommand(
        "write-all", "как «Записать все»: таблица из ФАЙЛА проверяется, затем записывается");
    Write->add_option("ФАЙЛ", O.File, FileText)->type_name("")->required();
    Given.Verify =
        Write->add_flag("--verify,!--no-verify", O.Verify,
                        "прочитать конфигурацию после записи: успех означает, что устройство "
                        "хранит каждое записанное значение; --no-verify — без проверки (по "
                        "умолчанию — из настроек, включено)");
    Given.Backup = Write->add_flag("--backup,!--no-backup", O.Backup,
                                   "прочитать и сохранить в истории конфигурацию устройства "
                                   "перед записью; --no-backup — без этого (по умолчанию — из "
                                   "настроек, включено)");
    Write->footer(Paragraphs({kFileHelp, kWriteHelp, kGuideHelp}));
    auto* Diff = App.add_subcommand(
        "diff",
        "читает устройство и сравнивает с таблицей ФАЙЛА: код 0 — одинаковы, 1 — с "
        "отличающимися ячейками; ничего не записывается");
    Diff->add_option("ФАЙЛ", O.File, FileText)->type_name("")->required();
    Diff->footer(Paragraphs({kFileHelp, kDiffHelp, kGuideHelp}));
    auto* HistoryCmd = App.add_subcommand(
        "history",
        "история устройства в папке данных пользователя: записи (устройства, названного --id, "
        "иначе всех) и что в каждой изменилось");
    HistoryCmd
        ->add_option("--show", O.Show,
                     "напечатать запись ЗАПИСЬ (ID/ИМЯ, как в списке) в форме таблицы, которую "
                     "читает write-all")
        ->type_name("ЗАПИСЬ");
    HistoryCmd->footer(Paragraphs({HistoryHelp(), kGuideHelp}));
    for (CLI::App* Sub : {App.get_subcommand("ports"), App.get_subcommand("read-id"),
                          App.get_subcommand("read-version"), App.get_subcommand("read-all")})
        Sub->footer(kGuideHelp);
    App.footer(Paragraphs({PortHelp(), kFileHelp, kWriteHelp, kDiffHelp, kStopHelp, HistoryHelp(),
                           "Подробно о команде: kvset540-cli КОМАНДА --help.", kGuideHelp}));
    UseRussianHelp(App);
    return Given;
}

// What the parse left to note: the command, and which options were given.
void NoteGiven(const CLI::App& App, const TGivenOptions& Given, TOptions& O) {
    O.Command = App.get_subcommands().front()->get_name();
    O.HasPort = Given.Port->count() > 0;
    O.HasTimeout = Given.Timeout->count() > 0;
    O.HasEcho = Given.Echo->count() > 0 || Given.NoEcho->count() > 0;
    O.HasVerify = Given.Verify->count() > 0;
    O.HasBackup = Given.Backup->count() > 0;
    if (O.NoEcho) O.Echo = false;
    O.HasId = Given.Id->count() > 0;
}

// The values' own rules beyond the parser's, the time-out taken: the usage error, "" when every
// value holds.
std::string UsageFault(TOptions& O) {
    if (O.HasTimeout && !TimeoutNumber(O.TimeoutText, O.Timeout))
        return "--timeout: нужно целое число миллисекунд от 0 до " + std::to_string(kMaxTimeoutMs) +
               ", а не «" + O.TimeoutText + "»";
    // The ID field's own rule, as the window reads the field.
    if (O.HasId && !IsIdFieldNumber(O.IdText))
        return "--id: нужен ID-номер, целое число от 0 до " +
               std::to_string(std::numeric_limits<uint32_t>::max()) + ", а не «" + O.IdText + "»";
    if (O.Explain && !O.Log) return "--explain поясняет строки журнала обмена: нужен и --log";
    if (O.HasPort && O.Port.empty()) return "--port: пустое имя порта";
    return {};
}

// "ports": the system's serial ports.
int RunPorts(const TOptions& O, std::ostream& Out, std::ostream& Err) {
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
        "kvset540-cli — чтение и запись конфигурации «Кварел 540-2» через "
        "последовательный порт",
        "kvset540-cli"};
    TOptions O;
    const TGivenOptions Given = DefineOptions(App, O);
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
    NoteGiven(App, Given, O);
    if (const std::string Fault = UsageFault(O); !Fault.empty()) {
        Err << kPrefix << Fault << "\n" << kShortUsage;
        return kExitUsage;
    }

    if (O.Command == "ports") return RunPorts(O, Out, Err);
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
