// kvset540-sim: the device simulator on a pseudo-terminal or on a serial port, for the program or
// any serial client.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "channel/uLineTiming.h"
#include "channel/uSerialPort.h"
#include "common/uCommonUtils.h"
#include "common/uErrorText.h"
#include "options/uOptions.h"
#include "platform/uSystemPort.h"
#include "sim/uSimLine.h"
#include "sim/uSimPty.h"
#include "sim/uSimulator.h"

using namespace kv;

namespace {

std::atomic<bool> Stop{false};

void OnSignal(int) {
    Stop.store(true);
}

void InstallSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);  // its terminal closed: the state is saved all the same
    signal(SIGPIPE, SIG_IGN);
}

// A symlink at Path to Target; an old symlink there is replaced, anything else is left alone.
bool MakeLink(const std::string& Path, const std::string& Target, std::string& Error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto st = fs::symlink_status(Path, ec);
    if (fs::exists(st)) {
        if (!fs::is_symlink(st)) {
            Error = "--link: «" + Path + "» уже есть, и это не символическая ссылка";
            return false;
        }
        fs::remove(Path, ec);
    }
    fs::create_symlink(Target, Path, ec);
    if (ec) {
        Error = "--link: не удалось создать ссылку «" + Path + "»: " + ErrorCodeTextRu(ec);
        return false;
    }
    return true;
}

// Removes the link at Path if it still points at Target.
void RemoveLink(const std::string& Path, const std::string& Target) {
    std::error_code ec;
    if (std::filesystem::is_symlink(Path, ec) && std::filesystem::read_symlink(Path, ec) == Target)
        std::filesystem::remove(Path, ec);
}

// A decimal number of an option in [0, Max]: the same rule as kvset540-cli's (no other base, no
// empty text); false with the message said.
bool OptionNumber(const std::string& Name, const std::string& Text, int64_t Max, int64_t& Value,
                  const std::string& What) {
    if (TryStrToInt64(Text, Value) && Value >= 0 && Value <= Max) return true;
    std::cerr << "kvset540-sim: " << Name << ": нужно " << What << " от 0 до " << Max << ", а не «"
              << Text << "»\n";
    return false;
}

// Serves Sim on the serial port at Path, set as the device's end of the line, until a stop signal
// or until the port fails (the adapter or the far end gone).
int ServePort(TSimulator& Sim, const std::string& Path) {
    const std::unique_ptr<TSerialPort> Port = CreateSystemPort();
    const TPortSettings Line = DeviceLineSettings();
    try {
        Port->Open(Path, Line);
    } catch (const EComPort& E) {
        std::cerr << "kvset540-sim: не удалось открыть порт " << Path << ": "
                  << WithPortErrorCause(E.what(), E.Code, TPortStage::stOpen, E.Group) << "\n";
        return 1;
    }
    // The first line tells a waiting client that the device is on the line.
    std::cout << Path << std::endl;
    const TSimState Started = Sim.Snapshot();
    std::cerr << "kvset540-sim: ID " << Started.ID << " на порту " << Path << ", "
              << BaudRateText(Line.BaudRate) << " бод, битов данных " << DataBitsText(Line.DataBits)
              << ", стоп-битов " << StopBitsText(Line.StopBits) << ", RTS при передаче"
              << (Started.Echo ? ", эхо" : "") << ", сбой " << SimFaultName(Started.Fault) << "\n";
    TSimLineServer Server(Sim, *Port);
    std::string Error;
    const bool Ok = Server.Run(Stop, Error);
    Port->Close();
    if (Ok) return 0;
    std::cerr << "kvset540-sim: отказ порта " << Path << ": " << Error << "\n";
    return 1;
}

// What the command line asks of the simulator.
struct TSimOptions {
    std::string IdText = "12345", BaudText = std::to_string(kDeviceLine.BaudRate);
    bool Echo = false;
    bool HasId = false, HasBaud = false;
    std::string State, Link, Port, Fault = "none";
    uint32_t Id = 0;
    int32_t Baud = 0;
    TSimFault SimFault = TSimFault::sfNone;
};

// The command line into O: -1 to go on, else the exit status (0 after --help or --version).
int ParseOptions(int argc, char** argv, TSimOptions& O) {
    CLI::App app{
        "kvset540-sim — симулятор устройства «Кварел 540-2» на псевдотерминале или "
        "последовательном порту",
        "kvset540-sim"};
    app.add_option("--id", O.IdText,
                   "ID-номер (рукав 2 отвечает под ID + 1), от 0 до 4294967295 (по умолчанию " +
                       O.IdText + ")")
        ->type_name("N");
    app.add_flag("--echo", O.Echo, "отправлять каждый запрос обратно перед ответом");
    app.add_option("--baud", O.BaudText,
                   "темп линии, 11 бит на символ: запрос приходит и ответ уходит в этом темпе; "
                   "0 — без задержек, не больше 1000000 (по умолчанию " +
                       O.BaudText + ")")
        ->type_name("B");
    app.add_option("--state", O.State,
                   "файл состояния: читается при запуске, если он есть, сохраняется при выходе")
        ->type_name("ФАЙЛ");
    app.add_option("--link", O.Link, "создать здесь символическую ссылку на псевдотерминал")
        ->type_name("ПУТЬ");
    app.add_option("--port", O.Port,
                   "работать на этом последовательном порту вместо псевдотерминала, как конец "
                   "линии устройства (4800 бод 7E2, RTS поднят на время ответа)")
        ->type_name("ПУТЬ");
    app.add_option("--fault", O.Fault, "неисправность: none, silence, garbled, truncated или nak")
        ->type_name("ВИД");
    app.set_version_flag("--version", "kvset540-sim " KV_VERSION, "напечатать версию и выйти");
    app.footer(
        R"(Первая строка вывода — путь псевдотерминала (например, /dev/pts/5): его выбирают в окне
через «Другой порт…» или дают kvset540-cli --port ПУТЬ. Состояние (--state) сохраняется при
остановке сигналом (Ctrl+C, SIGTERM, SIGHUP). С --port параметры --baud и --link — ошибка.

Коды завершения: 0 — остановлен сигналом, состояние сохранено; 1 — порт не открылся или
отказал; 2 — ошибка в командной строке.)");
    UseRussianHelp(app);
    try {
        app.parse(ParserArguments(app, argc, argv));
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion& E) {
        std::cout << E.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& E) {
        std::cerr << "kvset540-sim: " << UsageErrorText(app, E) << "\n";
        return 2;
    }
    O.HasId = app.count("--id") > 0;
    O.HasBaud = app.count("--baud") > 0;
    return -1;
}

// The options' values checked and taken as numbers: false (the message said) for a usage error.
bool CheckOptions(TSimOptions& O) {
    int64_t idNumber = 0, baudNumber = 0;
    if (!OptionNumber("--id", O.IdText, UINT32_MAX, idNumber, "целое число") ||
        !OptionNumber("--baud", O.BaudText, 1000000, baudNumber, "целое число бод"))
        return false;
    O.Id = static_cast<uint32_t>(idNumber);
    O.Baud = static_cast<int32_t>(baudNumber);
    if (!O.Port.empty() && (O.HasBaud || !O.Link.empty())) {
        std::cerr << "kvset540-sim: --baud и --link только для псевдотерминала; линию порта "
                     "задает сам порт\n";
        return false;
    }
    if (!ParseSimFault(O.Fault, O.SimFault)) {
        std::cerr << "kvset540-sim: --fault: неизвестный сбой «" << O.Fault
                  << "» (none, silence, garbled, truncated, nak)\n";
        return false;
    }
    return true;
}

// The state file loaded into Sim, the options set over it, and the state saved once now, so that
// a state file that cannot be written is said before the session, not after it when everything
// written to the device would be lost. False (the message said) when the file fails.
bool PrepareState(const TSimOptions& O, TSimulator& Sim) {
    std::string error;
    std::error_code missing;  // a state file that cannot even be looked at is not loaded
    if (!O.State.empty() && std::filesystem::exists(O.State, missing) &&
        !Sim.LoadState(O.State, error)) {
        std::cerr << "kvset540-sim: " << error << "\n";
        return false;
    }
    Sim.WithState([&](TSimState& S) {
        if (O.HasId) S.ID = O.Id;
        S.Echo = O.Echo;
        S.Fault = O.SimFault;
    });
    if (!O.State.empty() && !Sim.SaveState(O.State, error)) {
        std::cerr << "kvset540-sim: " << error << "\n";
        return false;
    }
    return true;
}

// Serves Sim on a pseudo-terminal (with its link) until a signal stops it: the exit status.
int ServePty(TSimulator& Sim, const TSimOptions& O) {
    std::string error;
    TSimPtyServer server(Sim, O.Baud);
    if (!server.Open(error)) {
        std::cerr << "kvset540-sim: " << error << "\n";
        return 1;
    }
    if (!O.Link.empty() && !MakeLink(O.Link, server.SlavePath(), error)) {
        std::cerr << "kvset540-sim: " << error << "\n";
        return 1;
    }
    // The first line tells a waiting client that the terminal (and its link) is ready.
    std::cout << server.SlavePath() << std::endl;
    const TSimState started = Sim.Snapshot();
    std::cerr << "kvset540-sim: ID " << started.ID << " на " << server.SlavePath() << ", "
              << (O.Baud > 0 ? std::to_string(O.Baud) + " бод" : std::string("без задержек линии"))
              << (started.Echo ? ", эхо" : "") << ", сбой " << SimFaultName(started.Fault) << "\n";
    int rc = 0;
    if (!server.Run(Stop, error)) {
        std::cerr << "kvset540-sim: " << error << "\n";
        rc = 1;
    }
    server.Close();
    if (!O.Link.empty()) RemoveLink(O.Link, server.SlavePath());
    return rc;
}

// The simulator's session: the options, the state file, the served terminal or port.
int Serve(int argc, char** argv) {
    TSimOptions O;
    if (const int rc = ParseOptions(argc, argv, O); rc >= 0) return rc;
    if (!CheckOptions(O)) return 2;
    TSimulator sim(O.Id);
    if (!PrepareState(O, sim)) return 2;
    InstallSignals();
    int rc = O.Port.empty() ? ServePty(sim, O) : ServePort(sim, O.Port);
    std::string error;
    if (!O.State.empty() && !sim.SaveState(O.State, error)) {
        std::cerr << "kvset540-sim: " << error << "\n";
        rc = 1;
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Serve(argc, argv);
    } catch (const std::exception& Error) {  // out of memory, a file system that fails
        std::cerr << "kvset540-sim: внутренняя ошибка (" << Error.what() << ")\n";
        return 1;
    }
}
