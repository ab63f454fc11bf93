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
#include "options/uOptions.h"
#include "platform/uPortList.h"
#include "platform/uSettingsStore.h"
#include "platform/uStoredSettings.h"
#include "platform/uSystemPort.h"
#include "protocol/uFrameExplain.h"
#include "sim/uSimPort.h"
#include "sim/uSimulator.h"

namespace kv {

namespace {

const char* const kShortUsage =
    "Использование: kvset540-cli [--port ИМЯ] [--timeout МС] [--echo|--no-echo] [--id N] "
    "[--log]\n"
    "                            [--explain] [--json] [--sim-state ФАЙЛ] КОМАНДА [АРГУМЕНТ]\n"
    "Команды: ports, read-id, read-version, read-all, write-all [--[no-]verify] [--[no-]backup] "
    "ФАЙЛ,\n"
    "         diff ФАЙЛ, history [--show ЗАПИСЬ]\n"
    "Подробно: kvset540-cli --help, kvset540-cli КОМАНДА --help\n";

// Every message of the tool begins with its name.
const std::string kPrefix = "kvset540-cli: ";

// The reply time-out's bounds: the window's dialog takes any signed 32-bit number, and a
// time-out is not negative.
constexpr int32_t kMaxTimeoutMs = INT32_MAX;

// The help's names of the system the tool is built for: ports as it names them, a built-in port
// that is never chosen unasked (on Windows COM1 is chosen, being real hardware there), and the
// device history's folder.
#ifdef _WIN32
const char* const kPortExamples = "COM3";
const char* const kBuiltInPort = "COM2";
const char* const kHistoryFolderHelp = R"(%LOCALAPPDATA%\Kvarel\Kvset540\history\<ID>\)";
#else
const char* const kPortExamples = "/dev/ttyUSB0, COM3";
const char* const kBuiltInPort = "/dev/ttyS0";
const char* const kHistoryFolderHelp =
    R"($XDG_DATA_HOME/Kvarel/Kvset540/history/<ID>/ (~/.local/share, если XDG_DATA_HOME не задан;
на Windows %LOCALAPPDATA%\Kvarel\Kvset540\history\<ID>\))";
#endif

// The help's paragraphs after the lists: the tool's --help has them all, a command's --help
// those about it (joined by Paragraphs).
std::string PortHelp() {
    return std::string(
               R"(Без --port берется порт, сохраненный в настройках окна, если он еще есть (и встроенный
симулятор, если сохранен он), иначе порт, с которого начинает окно: COM1, если он есть, иначе
первый USB-адаптер. Если нет ни того, ни другого, команда завершается ошибкой и просит --port:
встроенный порт вроде )") +
           kBuiltInPort + R"( и симулятор без спроса не выбираются. --timeout и --echo
по умолчанию тоже берутся из настроек (400 мс, выключено), как и для write-all проверка записи
и резервная копия перед ней («Проверять запись», «Резервная копия перед записью»: включены).

Числа десятичные: --timeout — целое число миллисекунд от 0 до 2147483647, --id — ID-номер
до 4294967295 (как в поле окна: «-1» — это 4294967295); любой другой текст, пустой тоже, —
ошибка в командной строке.

С --log --explain после каждой строки запроса и ответа в логе идет строка с ее смыслом,
начатая с отступа и знака «=»: «= адрес 1: чтение регистров 64, 70», «= ответ: 64 = 1, 70 = 6»,
«= неверный ответ: контрольный код 48, должен быть 47».)";
}

const char* const kFileHelp = R"(ФАЙЛ — любая из форм, которые печатает read-all:
  -  выровненная таблица: необязательная строка «ID-номер: N», затем по строке на каждую
     строку таблицы: ее имя и две ячейки, разделенные двумя и более пробелами; пустые строки
     и строки, начатые с «#», пропускаются; одна ячейка относится к столбцу, под заголовком
     которого стоит; ячейка, начатая с двойной кавычки, кончается на закрывающей, с
     экранированием \\ \" \t \n \r \xHH (read-all берет текст в кавычки, только когда иначе
     он не прочитался бы обратно);
  -  JSON: {"id": N, "rows": [{"name": "Сетевой адрес", "hose1": "5", "hose2": "6"}, ...]}.
Строки сопоставляются по имени; строка, которой нет в файле, дает пустые ячейки. --id сильнее
ID-номера из файла.)";

const char* const kWriteHelp =
    R"(write-all проверяет таблицу так же, как окно, до того как что-либо отправить. После записи
конфигурация читается снова, и каждое значение, которое устройство хранит иначе, называется
(код 1); --no-verify пишет без проверки. Перед записью конфигурация устройства читается и
сохраняется в истории (--no-backup — без этого). Без --verify и --no-verify, --backup и
--no-backup действуют настройки окна «Проверять запись» и «Резервная копия перед записью». Запись, прерванная на полпути, читает
устройство снова и называет, что оно хранит иначе, чем таблица.)";

const char* const kDiffHelp =
    R"(diff читает устройство и сравнивает его с таблицей ФАЙЛА: код 0, если они одинаковы, 1 — с
каждой отличающейся ячейкой (пустая в файле ячейка и литровый счетчик не сравниваются).
Ничего не записывается.)";

const char* const kStopHelp =
    R"(Ctrl+C (SIGINT), SIGTERM и SIGHUP останавливают команду между двумя обменами, как кнопка
«Отмена» в окне (ожидание ответа кончается сразу, начатый кадр отправляется целиком): затем
в стандартный поток ошибок выводится отчет команды (прерванный write-all читает устройство
снова и называет, что оно хранит иначе, чем таблица, или что записано, не подтверждено и не
отправлено), код завершения — 130, 143 или 129. Второй сигнал завершает программу сразу.
На Windows Ctrl+C и Ctrl+Break дают 130, закрытие консоли — 143.

Коды завершения: 0 — успех; 1 — ошибка устройства, порта или входных данных (сообщение — в
стандартном потоке ошибок) или diff нашел отличия; 2 — ошибка в командной строке; 3 —
write-all, который устройство подтвердило целиком, но проверка не смогла подтвердить каждое
значение (неподтвержденное — в стандартном выводе); 130, 143, 129 — команда остановлена
сигналом SIGINT, SIGTERM, SIGHUP.)";

// The device history's part of the help.
std::string HistoryHelp() {
    return R"(Каждая конфигурация, считанная целиком (read-all, diff, чтение после сбоя write-all), и каждая
записанная сохраняется в истории устройства в той форме, в какой ее печатает read-all:
)" + std::string(kHistoryFolderHelp) +
           ", последние " + std::to_string(kHistoryLimit) + R"( записей каждого
устройства; чтение, равное последней записи, хранится один раз. Конфигурации встроенного
симулятора хранятся отдельно, в папке sim-<ID> рядом. Ошибка сохранения истории сообщается в
стандартный поток ошибок и больше ни на что не влияет. history перечисляет записи (устройства,
названного --id, и симулятора под тем же ID, иначе всех): имя записи, время, «считано» или
«записано» (у записей симулятора — с пометкой «(симулятор)») и что изменилось по сравнению с
предыдущей записью той же папки; history --show ЗАПИСЬ печатает запись в форме таблицы,
так что «kvset540-cli history --show ЗАПИСЬ | kvset540-cli write-all -» возвращает ее в
устройство.)";
}

// The paragraphs, a blank line between two.
std::string Paragraphs(std::initializer_list<std::string> Texts) {
    std::string Out;
    for (const std::string& Text : Texts) Out += (Out.empty() ? "" : "\n\n") + Text;
    return Out;
}

const char* const kGuideHelp = R"(Все команды и параметры описаны в руководстве пользователя
(в окне: «Справка» → «Руководство пользователя», F1).)";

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
    bool HasVerify = false;
    bool Backup = true;  // write-all: read and keep the device's configuration first
    bool HasBackup = false;
    std::string Show;  // history: the entry to print
};

// A failure of the command: its message and exit status.
struct TFailure {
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
    if (UseSim && !O.SimState.empty() && std::filesystem::exists(PathFromUtf8(O.SimState), Ec) &&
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
            Read = ReadConfigFile(PathFromUtf8(O.File), TableRowNames(Rows), Input, FileError);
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

// "history": the entries of the device --id names (with the simulator's under that ID) or of
// every folder, the devices' and the simulator's, each with what changed against the one before
// in its folder; "history --show ENTRY": the entry in the table form.
int RunHistory(const TOptions& O, std::ostream& Out, std::ostream& Err) {
    const THistory History = THistory::User();
    const uint32_t ID = O.HasId ? IdFieldNumber(O.IdText) : 0;
    if (!O.Show.empty()) {
        // "ID/NAME" or "sim-ID/NAME" as the list prints it, or NAME of the device --id gives.
        const std::optional<THistoryEntry> E = History.Find(O.Show, ID);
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
    std::vector<THistoryListed> Listed;
    if (ID != 0) {
        Listed = History.ReviewAll(ID);
    } else {
        for (const THistoryDevice& Folder : History.Folders())
            for (THistoryListed& L : History.Review(Folder)) Listed.push_back(std::move(L));
    }
    nlohmann::ordered_json List = nlohmann::ordered_json::array();
    for (const THistoryListed& L : Listed) {
        const THistoryEntry& E = L.Entry;
        const bool Read = L.Read;
        const std::vector<std::string> Changes = Read ? L.Changes : std::vector{L.Error};
        const std::string Name = HistoryEntryRef(E);
        if (O.Json) {
            List.push_back({{"entry", Name},
                            {"id", E.Device.ID},
                            {"time", HistoryTimeText(E.TimeMs)},
                            {"kind", HistoryKindText(E.Kind)},
                            {"simulator", E.Device.Source == THistorySource::hsSimulator},
                            {"valid", Read},
                            {"changes", Changes}});
            continue;
        }
        std::string Line = Name + "  " + HistoryTimeText(E.TimeMs) + "  " + HistoryWhatText(E);
        for (size_t i = 0; i < Changes.size(); ++i) Line += (i == 0 ? "  " : "; ") + Changes[i];
        Out << Line << "\n";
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
        "kvset540-cli — чтение и запись конфигурации «Кварел 540-2» через "
        "последовательный порт",
        "kvset540-cli"};
    App.set_version_flag("--version", "kvset540-cli " KV_VERSION, "напечатать версию и выйти");
    App.require_subcommand(1, 1);
    App.fallthrough();

    TOptions O;
    auto* PortOpt = App.add_option("--port", O.Port,
                                   std::string("имя или путь порта (") + kPortExamples +
                                       "), или «Симулятор» / sim — встроенный симулятор")
                        ->type_name("ИМЯ");
    auto* TimeoutOpt =
        App.add_option("--timeout", O.TimeoutText,
                       "время ожидания ответа в миллисекундах, от 0 до " +
                           std::to_string(kMaxTimeoutMs) + " (по умолчанию — из настроек, " +
                           std::to_string(kDefaultTimeoutMs) + ")")
            ->type_name("МС");
    bool NoEcho = false;
    auto* EchoOpt = App.add_flag("--echo", O.Echo,
                                 "эхоподавление включено (по умолчанию — из настроек, выключено)");
    auto* NoEchoOpt = App.add_flag("--no-echo", NoEcho, "эхоподавление выключено (сильнее --echo)");
    auto* IdOpt = App.add_option("--id", O.IdText,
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
    auto* VerifyOpt =
        Write->add_flag("--verify,!--no-verify", O.Verify,
                        "прочитать конфигурацию после записи: успех означает, что устройство "
                        "хранит каждое записанное значение; --no-verify — без проверки (по "
                        "умолчанию — из настроек, включено)");
    auto* BackupOpt = Write->add_flag("--backup,!--no-backup", O.Backup,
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
    O.HasVerify = VerifyOpt->count() > 0;
    O.HasBackup = BackupOpt->count() > 0;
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
