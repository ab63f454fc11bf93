// kvset540-cli as a user runs it: over a pseudo-terminal against kvset540-sim, and on the
// built-in simulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Processes.h"
#include "channel/uSerialPort.h"
#include "platform/uSettingsStore.h"
#include "platform/uSystemPort.h"
#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimulator.h"

using namespace kv;  // the program's names

namespace {

using e2e::TRun;

const std::string kCli = KV_CLI_PATH;
const std::string kSim = KV_SIM_PATH;

// What read-all prints for the simulator's first state.
const std::string kFreshTable =
    "ID-номер:  12345\n"
    "Версия ПО: 1.02\n"
    "\n"
    "Параметр                                  Рукав 1              Рукав 2\n"
    "Сетевой адрес                             1                    2\n"
    "Режим работы                              включен              включен\n"
    "Суммарный литровый счетчик                0.00                 0.00\n"
    "Количество табло на сторону               1 табло              1 табло\n"
    "Формат отображения суммы к оплате и цены  сумма 5/1, цена 2/2  сумма 5/1, цена 2/2\n";

const std::string kCount = "Количество табло на сторону";
const std::string kFormat = "Формат отображения суммы к оплате и цены";

// The requests of an exchange log: its "<time> >> <bytes>" lines without their times.
std::vector<std::string> Requests(const std::string& Log) {
    std::vector<std::string> Lines;
    std::istringstream S(Log);
    for (std::string Line; std::getline(S, Line);)
        if (const size_t P = Line.find(" >> "); P != std::string::npos)
            Lines.push_back(Line.substr(P));
    return Lines;
}

std::string Replace(std::string S, const std::string& From, const std::string& To) {
    const size_t P = S.find(From);
    EXPECT_NE(P, std::string::npos) << From;
    if (P != std::string::npos) S.replace(P, From.size(), To);
    return S;
}

// Every test runs with its own empty settings and data folders, so that no stored setting of
// the user who runs them takes part and the device history is the test's own.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Dir.Path.empty());
        setenv("XDG_CONFIG_HOME", Dir.Path.c_str(), 1);
        setenv("XDG_DATA_HOME", (Dir.Path / "data").c_str(), 1);
        setenv("HOME", Dir.Path.c_str(), 1);
    }
    TRun RunCli(std::vector<std::string> Args, const std::string& Stdin = "") {
        return e2e::Run(kCli, std::move(Args), Stdin);
    }
    std::string File(const std::string& Name, const std::string& Text) {
        const auto P = Dir.Path / Name;
        e2e::WriteFile(P, Text);
        return P.string();
    }
    e2e::TTempDir Dir;
};

// The simulator on a pseudo-terminal, with a state file that it saves when it is stopped.
class OverPty : public Cli {
protected:
    void StartSim(std::vector<std::string> Args = {}) {
        Args.insert(Args.end(), {"--state", State()});
        Sim = std::make_unique<e2e::TSimProcess>(kSim, Args);
        ASSERT_FALSE(Sim->PtyPath.empty()) << "kvset540-sim did not start";
    }
    std::string State() const { return (Dir.Path / "sim-state.txt").string(); }
    std::unique_ptr<e2e::TSimProcess> Sim;
};

TEST_F(OverPty, ReadAllPrintsTheAlignedTable) {
    StartSim();
    const TRun R = RunCli({"--port", Sim->PtyPath, "read-all"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, kFreshTable);
    EXPECT_EQ(R.Err, "");
}

TEST_F(OverPty, ReadAllPrintsJson) {
    StartSim();
    const TRun R = RunCli({"--port", Sim->PtyPath, "--json", "read-all"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    const auto J = nlohmann::json::parse(R.Out);
    EXPECT_EQ(J["id"], 12345);
    EXPECT_EQ(J["version"], "1.02");
    const nlohmann::json Rows = nlohmann::json::parse(R"([
        {"name": "Сетевой адрес", "hose1": "1", "hose2": "2"},
        {"name": "Режим работы", "hose1": "включен", "hose2": "включен"},
        {"name": "Суммарный литровый счетчик", "hose1": "0.00", "hose2": "0.00"},
        {"name": "Количество табло на сторону", "hose1": "1 табло", "hose2": "1 табло"},
        {"name": "Формат отображения суммы к оплате и цены",
         "hose1": "сумма 5/1, цена 2/2", "hose2": "сумма 5/1, цена 2/2"}])");
    EXPECT_EQ(J["rows"], Rows);
}

TEST_F(OverPty, ReadIdAndReadVersion) {
    StartSim({"--id", "4000000000"});
    TRun R = RunCli({"--port", Sim->PtyPath, "read-id"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, "ID-номер:  4000000000\nВерсия ПО: 1.02\n");
    // The ID as the tool shows it is taken back as the same ID.
    R = RunCli({"--port", Sim->PtyPath, "--id", "4000000000", "--json", "read-version"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(nlohmann::json::parse(R.Out),
              nlohmann::json::parse(R"({"id": 4000000000, "version": "1.02"})"));
}

TEST_F(OverPty, WriteAllOfAnEditedTableIsReadBackAndKeptByTheDevice) {
    StartSim();
    const TRun Read = RunCli({"--port", Sim->PtyPath, "read-all"});
    ASSERT_EQ(Read.Status, 0) << Read.Err;
    std::string Table = Read.Out;
    Table = Replace(Table, "Сетевой адрес                             1 ",
                    "Сетевой адрес                             17");
    Table = Replace(Table, "1 табло              1 табло", "1 табло              2 табло");
    const std::string Path = File("table.txt", Table);

    const TRun W = RunCli({"--port", Sim->PtyPath, "write-all", Path});
    EXPECT_EQ(W.Status, 0) << W.Err;
    EXPECT_EQ(W.Out, "Конфигурация записана и проверена\n");

    const TRun Again = RunCli({"--port", Sim->PtyPath, "read-all"});
    EXPECT_EQ(Again.Status, 0) << Again.Err;
    EXPECT_EQ(Again.Out, Table);

    ASSERT_EQ(Sim->Stop(), 0);
    TSimulator Saved;
    std::string Error;
    ASSERT_TRUE(Saved.LoadState(State(), Error)) << Error;
    EXPECT_EQ(Saved.Snapshot().Hoses[0].Addr, 17);
    EXPECT_EQ(Saved.Snapshot().Hoses[1].Addr, 2);
    EXPECT_EQ(Saved.Snapshot().Hoses[0].Regs[64], "1");
    EXPECT_EQ(Saved.Snapshot().Hoses[1].Regs[64], "2");
}

TEST_F(OverPty, WriteAllFromJsonOnStandardInput) {
    StartSim();
    const std::string Json = R"({"id": 12345, "rows": [
        {"name": "Сетевой адрес", "hose1": "5", "hose2": 6},
        {"name": "Режим работы", "hose1": "включен", "hose2": "отключен"},
        {"name": "Формат отображения суммы к оплате и цены",
         "hose1": "сумма 4/2, цена 2/2", "hose2": "сумма 4/2, цена 2/2"}]})";
    const TRun W = RunCli({"--port", Sim->PtyPath, "--log", "write-all", "-"}, Json);
    EXPECT_EQ(W.Status, 0) << W.Err;
    EXPECT_NE(W.Err.find(">> "), std::string::npos);  // the exchange log went to stderr

    const TRun R = RunCli({"--port", Sim->PtyPath, "--id", "12345", "--json", "read-all"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    const auto J = nlohmann::json::parse(R.Out);
    EXPECT_EQ(J["rows"][0]["hose1"], "5");
    EXPECT_EQ(J["rows"][0]["hose2"], "6");
    EXPECT_EQ(J["rows"][1]["hose2"], "отключен");
    EXPECT_EQ(J["rows"][2]["hose2"], "недоступно");
    EXPECT_EQ(J["rows"][3]["hose1"], "1 табло");  // a row left out is not written
    EXPECT_EQ(J["rows"][4]["hose1"], "сумма 4/2, цена 2/2");
    EXPECT_EQ(J["rows"][4]["hose2"], "недоступно");
    EXPECT_EQ(J["version"], "");  // the ID was given: the read did not look for the version
}

// An adapter that hears itself on a line with no device: every request comes back whole, a valid
// frame, and still no write is ever reported done, verified or not; with echo suppression on the
// echo is dropped as before and the same holds.
TEST_F(OverPty, AnEchoAloneNeverConfirmsAWrite) {
    StartSim({"--echo", "--fault", "silence"});
    const std::string Path = File("t.txt", kFreshTable);
    for (const char* Echo : {"--no-echo", "--echo"}) {
        for (const char* Verify : {"--verify", "--no-verify"}) {
            SCOPED_TRACE(std::string(Echo) + " " + Verify);
            const TRun W = RunCli({"--port", Sim->PtyPath, "--timeout", "100", Echo, "--log",
                                   "write-all", Verify, Path});
            EXPECT_EQ(W.Status, 1);
            EXPECT_EQ(W.Out, "");
            EXPECT_EQ(W.Err.find("Конфигурация записана"), std::string::npos) << W.Err;
            EXPECT_NE(W.Err.find("Устройство не отвечает"), std::string::npos) << W.Err;
            EXPECT_EQ(W.Err.find("Записано"), std::string::npos) << W.Err;
            if (std::string(Echo) == "--no-echo") {
                EXPECT_NE(W.Err.find("(эхо запроса)"), std::string::npos) << W.Err;
            }
        }
    }
}

TEST_F(OverPty, NoReplyIsReportedAsTheWindowWould) {
    StartSim({"--fault", "silence"});
    for (const char* Command : {"read-all", "read-id", "read-version"}) {
        const TRun R = RunCli({"--port", Sim->PtyPath, "--timeout", "100", Command});
        EXPECT_EQ(R.Status, 1) << Command;
        EXPECT_EQ(R.Err, "Устройство не отвечает\n") << Command;
        EXPECT_EQ(R.Out, "") << Command;
    }
    const std::string Path = File("t.txt", kFreshTable);
    const TRun W = RunCli({"--port", Sim->PtyPath, "--timeout", "100", "write-all", Path});
    EXPECT_EQ(W.Status, 1);
    // The backup read before it went unanswered, which is told and stops nothing; the first
    // write went unanswered and the device could not be read back: it may have taken it, and
    // nothing else was sent.
    EXPECT_EQ(
        W.Err,
        "kvset540-cli: История устройства не сохранена: конфигурация до записи не считана: "
        "Устройство не отвечает\n"
        "Устройство с ID-номером 12345 не отвечает. Если на линии одно устройство, его ID-номер "
        "покажет команда read-id. Считать конфигурацию после сбоя не удалось. Не "
        "подтверждено: Рукав 1 — Сетевой адрес. Не отправлено: Рукав 1 — Режим работы, " +
            kCount + ", " + kFormat + "; Рукав 2 — Сетевой адрес, Режим работы, " + kCount + ", " +
            kFormat + "\n");
}

// The parts of Text between the separators Sep that stand outside «…».
std::vector<std::string> SplitOutsideQuotes(const std::string& Text, const std::string& Sep) {
    std::vector<std::string> Parts(1);
    int Depth = 0;
    for (size_t i = 0; i < Text.size();) {
        if (Text.compare(i, 2, "«") == 0) ++Depth;
        if (Text.compare(i, 2, "»") == 0) --Depth;
        if (Depth == 0 && Text.compare(i, Sep.size(), Sep) == 0) {
            Parts.emplace_back();
            i += Sep.size();
            continue;
        }
        Parts.back() += Text[i++];
    }
    return Parts;
}

// What a write's report says of a cell it names: the title it stands under ("Записано", "Не
// подтверждено", "Не записано", "Не считано") and, read back, the device's text.
struct TNamedCell {
    std::string Title;
    std::string Held;
};
// By hose (1, 2) and row name.
using TWriteReport = std::map<std::pair<int, std::string>, TNamedCell>;

// The cells a write's report names: "…. Записано: Рукав 1 — Сетевой адрес, Режим работы; Рукав 2
// — …. Не записано: …", or "…. Считано из устройства. Не записано: Рукав 2 — Сетевой адрес (в
// устройстве «2»)". ReadBack tells which of the two it is.
TWriteReport ParseWriteReport(const std::string& Status, bool& ReadBack) {
    TWriteReport Report;
    ReadBack = false;
    const std::string Held = " (в устройстве «";
    for (const std::string& Part : SplitOutsideQuotes(Status, ". ")) {
        if (Part == "Считано из устройства") ReadBack = true;
        const size_t Colon = Part.find(": ");
        if (Colon == std::string::npos) continue;
        const std::string Title = Part.substr(0, Colon);
        for (const std::string& Hose : SplitOutsideQuotes(Part.substr(Colon + 2), "; ")) {
            int Number = 0;
            if (Hose.starts_with("Рукав 1 — ")) Number = 1;
            if (Hose.starts_with("Рукав 2 — ")) Number = 2;
            if (Number == 0) continue;
            const std::string Cells = Hose.substr(std::string("Рукав 1 — ").size());
            for (const std::string& Cell : SplitOutsideQuotes(Cells, ", ")) {
                TNamedCell Named{Title, ""};
                std::string Row = Cell;
                if (const size_t P = Cell.find(Held);
                    P != std::string::npos && Cell.ends_with("»)")) {
                    Row = Cell.substr(0, P);
                    Named.Held = Cell.substr(P + Held.size(), Cell.size() - P - Held.size() - 3);
                }
                Report[{Number, Row}] = Named;
            }
        }
    }
    return Report;
}

// Ctrl+C, SIGTERM and SIGHUP in the middle of write-all stop it as "Отмена" does: the tool reports
// what the device holds and exits with the signal's status, and the device then holds exactly
// what the report says. The simulator is paused once the second write request is on its way, so
// the write cannot end before the signal comes; it goes on once the tool has written again (the
// wait it broke off, a read back's request, or its report).
TEST_F(OverPty, AStopSignalEndsAWriteWithWhatTheDeviceHolds) {
    struct TCell {
        std::string Row, Old1, New1, Old2, New2;
    };
    const std::vector<TCell> Cells = {
        {"Сетевой адрес", "1", "17", "2", "18"},
        {"Режим работы", "включен", "включен", "включен", "включен"},
        {kCount, "1 табло", "2 табло", "1 табло", "2 табло"},
        {kFormat, "сумма 5/1, цена 2/2", "сумма 4/2, цена 2/2", "сумма 5/1, цена 2/2",
         "сумма 4/2, цена 2/2"},
    };
    std::string Table = Replace(kFreshTable, "Сетевой адрес                             1 ",
                                "Сетевой адрес                             17");
    Table = Replace(Table, "2\nРежим", "18\nРежим");
    Table = Replace(Table, "1 табло              1 табло", "2 табло              2 табло");
    Table = Replace(Table, "сумма 5/1, цена 2/2  сумма 5/1, цена 2/2",
                    "сумма 4/2, цена 2/2  сумма 4/2, цена 2/2");
    const std::string Path = File("table.txt", Table);
    struct TCase {
        int Signal;
        int Status;
    };
    for (const TCase C : {TCase{SIGINT, 130}, TCase{SIGTERM, 143}, TCase{SIGHUP, 129}}) {
        SCOPED_TRACE(strsignal(C.Signal));
        std::filesystem::remove(State());
        StartSim();
        e2e::TLiveRun Cli(kCli, {"--port", Sim->PtyPath, "--timeout", "60000", "--log", "write-all",
                                 "--no-backup", Path});
        ASSERT_TRUE(Cli.Started());
        std::string Line;
        int Sent = 0;
        while (Sent < 2 && Cli.NextErrLine(Line))
            if (Line.find(" >> ") != std::string::npos) ++Sent;
        ASSERT_EQ(Sent, 2) << Cli.Err;
        ASSERT_TRUE(Sim->Pause());
        ASSERT_TRUE(Cli.Signal(C.Signal));
        EXPECT_TRUE(Cli.NextErrLine(Line)) << Cli.Err;
        Sim->Resume();
        const TRun R = Cli.Wait();
        ASSERT_EQ(Sim->Stop(), 0);

        EXPECT_EQ(R.Status, C.Status) << R.Err;
        EXPECT_EQ(R.Out, "");
        // The report is the last line, after the log.
        std::string Status = R.Err.substr(0, R.Err.size() - 1);
        Status = Status.substr(Status.rfind('\n') + 1);
        EXPECT_TRUE(Status.starts_with("Прервано пользователем. ")) << R.Err;
        bool ReadBack = false;
        const TWriteReport Report = ParseWriteReport(Status, ReadBack);

        // What the device holds, read from the state the simulator saved.
        const TRun Held = RunCli({"--port", "sim", "--sim-state", State(), "--json", "read-all"});
        ASSERT_EQ(Held.Status, 0) << Held.Err;
        const auto Rows = nlohmann::json::parse(Held.Out)["rows"];
        const auto Device = [&](const std::string& Row, int Hose) {
            for (const auto& J : Rows)
                if (J["name"] == Row) return J[Hose == 1 ? "hose1" : "hose2"].get<std::string>();
            return std::string("(no row)");
        };
        int NotWritten = 0;
        for (const TCell& Cell : Cells) {
            for (const int Hose : {1, 2}) {
                SCOPED_TRACE(Cell.Row + ", hose " + std::to_string(Hose));
                const std::string& Old = Hose == 1 ? Cell.Old1 : Cell.Old2;
                const std::string& New = Hose == 1 ? Cell.New1 : Cell.New2;
                const std::string Now = Device(Cell.Row, Hose);
                const auto It = Report.find({Hose, Cell.Row});
                if (It != Report.end() &&
                    (It->second.Title == "Не записано" || It->second.Title == "Не отправлено"))
                    ++NotWritten;
                if (ReadBack) {
                    // Named as not written with the device's text, or not named: written.
                    if (It == Report.end()) {
                        EXPECT_EQ(Now, New) << Status;
                    } else if (It->second.Title == "Не записано") {
                        EXPECT_EQ(Now, It->second.Held) << Status;
                        EXPECT_NE(Now, New) << Status;
                    } else {
                        EXPECT_EQ(It->second.Title, "Не считано") << Status;
                    }
                    continue;
                }
                // From the answers every cell is named.
                ASSERT_NE(It, Report.end()) << Status;
                if (It->second.Title == "Записано") {
                    EXPECT_EQ(Now, New) << Status;
                } else if (It->second.Title == "Не отправлено") {
                    EXPECT_EQ(Now, Old) << Status;
                } else {
                    EXPECT_EQ(It->second.Title, "Не подтверждено") << Status;
                    EXPECT_TRUE(Now == Old || Now == New) << Now << "\n" << Status;
                }
            }
        }
        // Stopped part-way: the first request was answered before the second went out, and what
        // had not been sent was not written.
        EXPECT_GT(NotWritten, 0) << Status;
        if (!ReadBack) {
            EXPECT_EQ(Report.at({1, "Сетевой адрес"}).Title, "Записано") << Status;
        }
        Sim.reset();
    }
}

// A log with its times cut off; Explained: only the explanation lines, else only the others.
std::vector<std::string> LogLines(const std::string& Log, bool Explained) {
    std::vector<std::string> Lines;
    std::istringstream S(Log);
    for (std::string Line; std::getline(S, Line);) {
        const bool Words = Line.starts_with("   = ");
        if (Words != Explained) continue;
        const size_t P = Line.find(' ');
        Lines.push_back(Words || P == std::string::npos ? Line : Line.substr(P));
    }
    return Lines;
}

// --explain: each request and reply line followed by its explanation; the log itself unchanged.
TEST_F(Cli, ExplainedLogSaysWhatEachFrameIs) {
    const TRun Plain = RunCli({"--port", "sim", "--log", "read-all"});
    const TRun R = RunCli({"--port", "sim", "--log", "--explain", "read-all"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, Plain.Out);
    EXPECT_EQ(LogLines(R.Err, false), LogLines(Plain.Err, false));
    EXPECT_TRUE(LogLines(Plain.Err, true).empty());
    const std::vector<std::string> Hose2 = {
        "   = без адреса: чтение сетевого адреса и режима, ID-номер 12346",
        "   = ответ: сетевой адрес 2, режим 1",
        "   = адрес 2: чтение суммарных счетчиков",
        "   = ответ: суммарные счетчики 0.00, 0.00",
        "   = адрес 2: чтение регистров 64, 70",
        "   = ответ: 64 = 1, 70 = 6",
    };
    const std::vector<std::string> Words = LogLines(R.Err, true);
    ASSERT_EQ(Words.size(), 18u) << R.Err;
    EXPECT_EQ(Words[0], "   = без адреса: чтение ID-номера");
    EXPECT_EQ(Words[1], "   = ответ: ID-номер 12345");
    EXPECT_EQ(Words[4], "   = адрес 1: чтение регистра 67");
    EXPECT_EQ(Words[5], "   = ответ: 67 = 102");
    EXPECT_EQ(std::vector<std::string>(Words.begin() + 12, Words.end()), Hose2);
    // Each explanation follows the data line it explains.
    std::istringstream S(R.Err);
    std::string Before;
    for (std::string Line; std::getline(S, Line); Before = Line) {
        if (!Line.starts_with("   = ")) continue;
        EXPECT_TRUE(Before.find(" >> ") != std::string::npos ||
                    Before.find(" << ") != std::string::npos)
            << Before;
    }
}

TEST_F(OverPty, ExplainedLogOfASilentDevice) {
    StartSim({"--fault", "silence"});
    const TRun R =
        RunCli({"--port", Sim->PtyPath, "--timeout", "100", "--log", "--explain", "read-id"});
    EXPECT_EQ(R.Status, 1);
    const std::vector<std::string> Words = LogLines(R.Err, true);
    ASSERT_FALSE(Words.empty()) << R.Err;
    for (size_t n = 0; n < Words.size(); ++n)
        EXPECT_EQ(Words[n], n % 2 == 0 ? "   = без адреса: чтение ID-номера" : "   = нет ответа");
}

// write-all over a pseudo-terminal: verified unless told otherwise, with the write's own requests
// unchanged, then a read of everything; success prints that the write was checked.
TEST_F(OverPty, VerifiedWriteReadsTheConfigurationBack) {
    StartSim();
    const std::string Path = File("t.txt", Replace(kFreshTable, "1 табло              1 табло",
                                                   "1 табло              2 табло"));
    const TRun Plain =
        RunCli({"--port", Sim->PtyPath, "--log", "write-all", "--no-verify", "--no-backup", Path});
    ASSERT_EQ(Plain.Status, 0) << Plain.Err;
    EXPECT_EQ(Plain.Out, "Конфигурация записана\n");
    // By default the device's configuration is read and kept first: the read of the ID's
    // device, then the write's own requests, then the same read again to verify.
    const TRun V = RunCli({"--port", Sim->PtyPath, "--log", "write-all", "--verify", Path});
    ASSERT_EQ(V.Status, 0) << V.Err;
    EXPECT_EQ(V.Out, "Конфигурация записана и проверена\n");
    const std::vector<std::string> Written = Requests(Plain.Err), Checked = Requests(V.Err);
    ASSERT_EQ(Written.size(), 8u);
    ASSERT_EQ(Checked.size(), 6 + Written.size() + 6);
    EXPECT_EQ(std::vector<std::string>(Checked.begin() + 6, Checked.begin() + 14), Written);
    EXPECT_EQ(std::vector<std::string>(Checked.begin(), Checked.begin() + 6),
              std::vector<std::string>(Checked.begin() + 14, Checked.end()));
    const TRun J = RunCli({"--port", Sim->PtyPath, "--json", "write-all", Path, "--verify"});
    ASSERT_EQ(J.Status, 0) << J.Err;
    EXPECT_EQ(
        nlohmann::json::parse(J.Out),
        nlohmann::json::parse(R"({"id": 12345, "status": "Конфигурация записана и проверена"})"));
}

// The history end to end on the built-in simulator: a read and a write of a changed table keep
// the configuration before and after; the entry before, shown and written back, brings the
// device back exactly; diff tells a file from the device by its exit status.
TEST_F(Cli, TheHistoryKeepsBeforeAndAfterAndRestoresTheDeviceExactly) {
    const std::string State = (Dir.Path / "sim.txt").string();
    const std::vector<std::string> Sim = {"--port", "sim", "--sim-state", State};
    const auto Cmd = [&](std::vector<std::string> Args, const std::string& Stdin = "") {
        Args.insert(Args.begin(), Sim.begin(), Sim.end());
        return RunCli(std::move(Args), Stdin);
    };
    TRun R = Cmd({"read-all"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    ASSERT_EQ(R.Out, kFreshTable);
    const std::string Fresh = e2e::ReadFile(State);
    const std::string Changed =
        Replace(Replace(kFreshTable, "1                    2\n", "1                    7\n"),
                "1 табло              1 табло", "1 табло              2 табло");
    const std::string ChangedPath = File("changed.txt", Changed);
    R = Cmd({"diff", ChangedPath});
    EXPECT_EQ(R.Status, 1) << R.Err;
    EXPECT_EQ(R.Out, "Рукав 2 — Сетевой адрес: в таблице «7», в устройстве «2»\nРукав 2 — " +
                         kCount + ": в таблице «2 табло», в устройстве «1 табло»\n");
    R = Cmd({"write-all", ChangedPath});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    R = Cmd({"diff", ChangedPath});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, "Таблица совпадает с устройством\n");

    // One reading (the backup read and the diff found the same configuration), then the write.
    R = RunCli({"history"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    std::vector<std::string> Lines;
    std::istringstream S(R.Out);
    for (std::string Line; std::getline(S, Line);) Lines.push_back(Line);
    ASSERT_EQ(Lines.size(), 2U) << R.Out;
    EXPECT_NE(Lines[0].find("  считано (симулятор)"), std::string::npos) << Lines[0];
    EXPECT_EQ(Lines[0].find(" → "), std::string::npos) << Lines[0];
    EXPECT_NE(Lines[1].find("  записано (симулятор)  Рукав 2: Сетевой адрес 2 → 7; Рукав 2: " +
                            kCount + " 1 табло → 2 табло"),
              std::string::npos)
        << Lines[1];
    EXPECT_EQ(RunCli({"--id", "12345", "history"}).Out, R.Out);
    EXPECT_EQ(RunCli({"--id", "54321", "history"}).Out, "");
    // The simulator's entries are kept apart from a device's of the same ID.
    const std::string Before = Lines[0].substr(0, Lines[0].find(' '));
    EXPECT_EQ(Before.rfind("sim-12345/", 0), 0U);
    const std::string BeforeName = Before.substr(Before.find('/') + 1);
    const nlohmann::json Listed = nlohmann::json::parse(RunCli({"--json", "history"}).Out);
    ASSERT_EQ(Listed["entries"].size(), 2U) << Listed.dump();
    EXPECT_EQ(Listed["entries"][0]["entry"], Before);
    EXPECT_EQ(Listed["entries"][0]["id"], 12345);
    EXPECT_EQ(Listed["entries"][0]["kind"], "считано");
    EXPECT_EQ(Listed["entries"][0]["simulator"], true);

    // The entry before is the table read-all printed, after its comment line.
    const TRun Shown = RunCli({"history", "--show", Before});
    ASSERT_EQ(Shown.Status, 0) << Shown.Err;
    EXPECT_EQ(Shown.Out.substr(Shown.Out.find('\n') + 1), kFreshTable);
    EXPECT_EQ(RunCli({"--id", "12345", "history", "--show", BeforeName}).Out, Shown.Out);
    R = Cmd({"write-all", "-"}, Shown.Out);
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(e2e::ReadFile(State), Fresh);
    EXPECT_EQ(Cmd({"read-all"}).Out, kFreshTable);

    for (const std::string& Bad : {std::string("12345/nothing.txt"), std::string("x/y"), BeforeName,
                                   "12345/" + BeforeName}) {
        R = RunCli({"history", "--show", Bad});
        EXPECT_EQ(R.Status, 1) << Bad;
        EXPECT_NE(R.Err.find("kvset540-cli: history: нет записи «" + Bad + "»"), std::string::npos)
            << R.Err;
    }
}

// A history that cannot be kept is said on standard error; the command succeeds all the same.
TEST_F(Cli, AHistoryThatCannotBeKeptIsToldAndChangesNothingElse) {
    e2e::WriteFile(Dir.Path / "data", "not a folder");
    const TRun R = RunCli({"--port", "sim", "read-all"});
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out, kFreshTable);
    EXPECT_EQ(R.Err.rfind("kvset540-cli: История устройства не сохранена: папка «", 0), 0U)
        << R.Err;
}

// "Формат отображения суммы к оплате и цены" is written as the file gives it, as in the window: two
// texts (a device may hold two, and read-all prints both) each to its hose; a cell the file
// leaves empty takes the other's.
TEST_F(Cli, TheLinkedRowIsWrittenAsTheFileGivesIt) {
    const std::string State = (Dir.Path / "state.txt").string();
    const std::string Both = "сумма 5/1, цена 2/2  сумма 5/1, цена 2/2";
    const struct {
        const char* Name;
        std::string Cells;
        std::string Hose1, Hose2;  // the register the device then holds
    } Cases[] = {
        {"two.txt", "сумма 5/1, цена 2/2  сумма 4/2, цена 2/2", "6", "7"},
        {"one.txt", "                     сумма 4/2, цена 2/2", "7", "7"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TRun R = RunCli({"--port", "sim", "--sim-state", State, "write-all",
                               File(C.Name, Replace(kFreshTable, Both, C.Cells))});
        EXPECT_EQ(R.Status, 0) << R.Err;
        TSimulator Saved;
        std::string Error;
        ASSERT_TRUE(Saved.LoadState(State, Error)) << Error;
        EXPECT_EQ(Saved.Snapshot().Hoses[0].Regs[kvp::RegPriceFormat], C.Hose1);
        EXPECT_EQ(Saved.Snapshot().Hoses[1].Regs[kvp::RegPriceFormat], C.Hose2);
    }
}

// Two hoses given one address: every write is taken, and only the read back finds that the first
// hose holds the second one's value.
TEST_F(Cli, VerifiedWriteFailsOnAValueTheDeviceDoesNotHold) {
    const std::string State = (Dir.Path / "state.txt").string();
    std::string Table = Replace(kFreshTable, "1                    2", "1                    1");
    Table = Replace(Table, "1 табло              1 табло", "1 табло              2 табло");
    const std::string Path = File("t.txt", Table);
    const std::string Differs = "Ошибка при проверке записи: Рукав 1 — " + kCount +
                                ": записано «1 табло», в устройстве «2 табло»\n";
    TRun R = RunCli({"--port", "sim", "--sim-state", State, "write-all", "--verify", Path});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, Differs);
    // Verified by default: the same failure without --verify.
    R = RunCli({"--port", "sim", "--sim-state", State, "write-all", Path});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, Differs);
    // Not verified, the same write passes for a success.
    R = RunCli({"--port", "sim", "--sim-state", State, "write-all", "--no-verify", Path});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, "Конфигурация записана\n");
    EXPECT_EQ(R.Err, "");
    // --verify belongs to write-all alone.
    R = RunCli({"--port", "sim", "--verify", "read-all"});
    EXPECT_EQ(R.Status, 2);
    EXPECT_NE(R.Err.find("--verify"), std::string::npos);
}

TEST_F(Cli, AMissingPortGivesThePortError) {
    const TRun R = RunCli({"--port", (Dir.Path / "ttyNone").string(), "read-all"});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err,
              "Не могу открыть COM порт (win error code: 2): порт не найден: адаптер отключен? "
              "Подключите его или выберите другой порт\n");
    EXPECT_EQ(R.Out, "");
}

// A pseudo-terminal whose far end the test holds: the port a command opens is Path.
class TPty {
public:
    TPty() {
        Master = posix_openpt(O_RDWR | O_NOCTTY);
        // Not inherited by the program under test: closing it must end the line.
        if (Master >= 0 && fcntl(Master, F_SETFD, FD_CLOEXEC) == 0 && grantpt(Master) == 0 &&
            unlockpt(Master) == 0)
            Path = ptsname(Master);
    }
    ~TPty() { CloseMaster(); }
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;
    void CloseMaster() {
        if (Master >= 0) close(Master);
        Master = -1;
    }
    // Waits (at most a minute, a bound for a broken run) for the first bytes sent to the port.
    bool AwaitBytes() const {
        pollfd P{Master, POLLIN, 0};
        return poll(&P, 1, 60000) > 0 && (P.revents & POLLIN);
    }
    // The next Count bytes sent to the port (fewer when the sender stops for a minute or closes).
    TBytes ReadBytes(size_t Count) const {
        TBytes Got;
        char Buf[256];
        while (Got.size() < Count && AwaitBytes()) {
            const ssize_t N = read(Master, Buf, std::min(sizeof(Buf), Count - Got.size()));
            if (N <= 0) break;
            Got.append(Buf, static_cast<size_t>(N));
        }
        return Got;
    }
    int Master = -1;
    std::string Path;
};

const std::string kBusyCause = ": порт занят другой программой: закройте ее и повторите команду";

TEST_F(Cli, APortHeldByAnotherProgramIsBusy) {
    TPty P;
    ASSERT_FALSE(P.Path.empty());
    TComPort Holder;
    Holder.SetFactory(SystemPortFactory());
    Holder.Port = P.Path;
    ASSERT_NO_THROW(Holder.Open());
    const TRun R = RunCli({"--port", P.Path, "read-id"});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, PortOpenErrorText(EBUSY) + kBusyCause + "\n");
    Holder.Close();
    const TRun Free = RunCli({"--port", P.Path, "--timeout", "0", "read-id"});
    EXPECT_EQ(Free.Err, "Устройство не отвечает\n");
}

TEST_F(Cli, APortOfAGroupTheUserIsNotInNamesTheGroup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: a port that another user cannot open is made by chown";
    TPty P;
    ASSERT_FALSE(P.Path.empty());
    const group* G = getgrnam("dialout");
    const gid_t Gid = G != nullptr ? G->gr_gid : 5;
    G = getgrgid(Gid);
    ASSERT_NE(G, nullptr);
    const std::string Name = G->gr_name;
    ASSERT_EQ(chown(P.Path.c_str(), 0, Gid), 0);
    ASSERT_EQ(chmod(P.Path.c_str(), 0660), 0);
    const TRun R = e2e::RunAsUser(65534, kCli, {"--port", P.Path, "read-id"});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, PortOpenErrorText(EACCES) +
                         ": нет прав на порт: устройство принадлежит группе " + Name +
                         "; добавьте пользователя в группу (sudo usermod -aG " + Name +
                         " $USER) и войдите заново\n");
}

TEST_F(Cli, AnAdapterLostDuringACommandIsSaidSo) {
    TPty P;
    ASSERT_FALSE(P.Path.empty());
    // The far end goes away once the whole request has come, before any answer.
    const TBytes Request = EncodeRequest(T20Request{T20RequestKind::rkReadIdNumber});
    TBytes Received;
    std::thread Unplug([&] {
        Received = P.ReadBytes(Request.size());
        P.CloseMaster();
    });
    const TRun R = RunCli({"--port", P.Path, "--timeout", "30000", "read-id"});
    Unplug.join();
    EXPECT_EQ(Received, Request);
    EXPECT_EQ(R.Status, 1);
    // The program meets the loss in whichever call it makes next: still in the write (waiting
    // for the request to drain) or in the wait for the answer. Both say what happened.
    const auto Lost = [](const std::string& Call) {
        return "Исключительная ситуация: устройство отключено (" + Call +
               ": ошибка ввода-вывода): связь с адаптером потеряна: проверьте, что адаптер "
               "подключен, и повторите команду\n";
    };
    EXPECT_TRUE(R.Err == Lost("write") || R.Err == Lost("read")) << R.Err;
}

TEST_F(Cli, BuiltInSimulatorKeepsItsStateInTheGivenFile) {
    const std::string State = (Dir.Path / "state.txt").string();
    TRun R = RunCli({"--port", "sim", "--sim-state", State, "read-all"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, kFreshTable);
    const std::string Path = File("t.txt", Replace(kFreshTable, "включен              включен",
                                                   "включен              отключен"));
    R = RunCli({"--port", "Симулятор", "--sim-state", State, "write-all", Path});
    EXPECT_EQ(R.Status, 0) << R.Err;
    R = RunCli({"--port", "СИМУЛЯТОР", "--sim-state", State, "--json", "read-all"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(nlohmann::json::parse(R.Out)["rows"][2]["hose2"], "недоступно");
    // Without the file every run starts afresh.
    R = RunCli({"--port", "sim", "read-all"});
    EXPECT_EQ(R.Out, kFreshTable);
}

TEST_F(Cli, InputCheckFailuresSendNothing) {
    struct TCase {
        std::string From, To;
        std::vector<std::string> Extra;
        std::string Message;
    };
    const TCase Cases[] = {
        {"ID-номер:  12345", "ID-номер:", {}, "Введен некорректный ID-номер"},
        {"ID-номер:  12345", "ID-номер:  0", {}, "Введен некорректный ID-номер"},
        {"ID-номер:  12345", "ID-номер:  12a45", {}, "Введен некорректный ID-номер"},
        {"ID-номер:  12345", "ID-номер:  12345", {"--id", "0"}, "Введен некорректный ID-номер"},
        {"1                    2",
         "x                    2",
         {},
         "'x' is not a valid integer value"},
        {"1                    2",
         "1                    256",
         {},
         "Сетевой адрес должен быть числом от 1 до 255"},
        {"включен              включен",
         "включен              Ошибка",
         {},
         "Не введен режим работы рукава"},
        {"1 табло              1 табло",
         "1 табло              9 табло",
         {},
         "Введено некорректное значение параметра\r\nКоличество табло на сторону"},
    };
    for (const auto& C : Cases) {
        const std::string Path = File("t.txt", Replace(kFreshTable, C.From, C.To));
        std::vector<std::string> Args = {"--port", "sim", "--log"};
        Args.insert(Args.end(), C.Extra.begin(), C.Extra.end());
        Args.insert(Args.end(), {"write-all", Path});
        const TRun R = RunCli(Args);
        EXPECT_EQ(R.Status, 1) << C.To;
        EXPECT_EQ(R.Err, C.Message + "\n") << C.To;  // no log line: nothing was sent
    }
}

TEST_F(Cli, BadInvocationsAreUsageErrorsOrClearFailures) {
    const std::string Bad =
        File("bad.json", R"({"rows": [{"name": "Сетевой адрес", "hose1": "1",)");
    const std::string Unknown =
        File("unknown.json", R"({"id": 1, "rows": [{"name": "Адрес", "hose1": "1"}]})");
    const std::string Unknown2 = File("unknown.txt", "Адрес  1  2\n");
    const std::string Huge = File("huge.json", R"({"rows":[],"id":1e999})");
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string ErrStart;
    };
    const TCase Cases[] = {
        {{"--port", "sim", "--explain", "read-all"},
         2,
         "kvset540-cli: --explain поясняет строки журнала обмена: нужен и --log"},
        {{"--port", "sim", "write-all", Bad},
         2,
         "kvset540-cli: Файл «bad.json», строка 1: ошибка в записи JSON\n"},
        {{"--port", "sim", "write-all", Huge},
         2,
         "kvset540-cli: Файл «huge.json», строка 1: ошибка в записи JSON: число вне пределов"},
        {{"--port", "sim", "write-all", Unknown},
         2,
         "kvset540-cli: Файл «unknown.json», строка 1: неизвестный параметр «Адрес»\n"},
        {{"--port", "sim", "write-all", Unknown2},
         2,
         "kvset540-cli: Файл «unknown.txt», строка 1: неизвестный параметр «Адрес  1  2»\n"},
        {{"--port", "sim", "write-all", (Dir.Path / "none.json").string()},
         1,
         "kvset540-cli: Файл «none.json»: не удалось прочитать: нет такого файла или папки\n"},
        {{"--port", "sim", "write-all", Dir.Path.string()},
         1,
         "kvset540-cli: Файл «" + Dir.Path.filename().string() +
             "»: не удалось прочитать: это папка\n"},
        {{"--port", (Dir.Path / "tty").string(), "--sim-state", "s", "read-all"},
         2,
         "kvset540-cli: --sim-state: состояние хранит только симулятор (--port sim)"},
    };
    for (const auto& C : Cases) {
        const TRun R = RunCli(C.Args);
        std::string Line;
        for (const auto& A : C.Args) Line += A + " ";
        EXPECT_EQ(R.Status, C.Status) << Line << "\n" << R.Err;
        EXPECT_EQ(R.Err.rfind(C.ErrStart, 0), 0u) << Line << "\n" << R.Err;
        if (C.Status == 2) {
            EXPECT_NE(R.Err.find("\nИспользование: kvset540-cli"), std::string::npos) << Line;
        }
        EXPECT_EQ(R.Out, "") << Line;
    }
    const TRun Help = RunCli({"--help"});
    EXPECT_EQ(Help.Status, 0);
    EXPECT_NE(Help.Out.find("write-all"), std::string::npos);
}

// Both tools' help is Russian in every row, fits a terminal of 80 columns, and a command's help
// says what concerns that command: the file forms for write-all and diff, the history's folder
// for history; the tool's help says it all.
TEST_F(Cli, TheHelpIsRussianAndEachCommandSaysItsOwnPart) {
    const auto Chars = [](const std::string& Line) {
        return std::count_if(Line.begin(), Line.end(),
                             [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; });
    };
    const auto HasCyrillic = [](const std::string& Text) {
        return Text.find("\xD0") != std::string::npos || Text.find("\xD1") != std::string::npos;
    };
    struct TCase {
        std::string Program;
        std::vector<std::string> Args;
        std::vector<std::string> Says, SaysNot;
    };
    const std::string Forms = "ФАЙЛ — любая из форм, которые печатает read-all:";
    const std::string Kept = "$XDG_DATA_HOME/Kvarel/Kvset540/history/<ID>/";
    const std::string Stop = "Ctrl+C (SIGINT), SIGTERM и SIGHUP";
    const TCase Cases[] = {
        {kCli,
         {"--help"},
         {"Использование: kvset540-cli [ПАРАМЕТРЫ] КОМАНДА", Forms, Kept, Stop,
          "kvset540-cli КОМАНДА --help"},
         {}},
        {kCli,
         {"write-all", "--help"},
         {"Использование: kvset540-cli write-all [ПАРАМЕТРЫ] ФАЙЛ", Forms,
          "--no-verify пишет без проверки"},
         {Kept, Stop}},
        {kCli, {"diff", "--help"}, {Forms, "литровый\nсчетчик не сравниваются"}, {Kept, Stop}},
        {kCli, {"history", "--help"}, {"--show ЗАПИСЬ", Kept}, {Forms, Stop}},
        {kCli, {"read-id", "--help"}, {"руководстве пользователя"}, {Forms, Kept, Stop}},
        {kSim,
         {"--help"},
         {"Использование: kvset540-sim [ПАРАМЕТРЫ]", "--fault ВИД", "Коды завершения: 0 —"},
         {}},
    };
    for (const TCase& C : Cases) {
        const TRun R = e2e::Run(C.Program, C.Args);
        const std::string Where = C.Program + " " + C.Args.front();
        EXPECT_EQ(R.Status, 0) << Where << "\n" << R.Err;
        EXPECT_EQ(R.Err, "") << Where;
        for (const std::string& Text : C.Says)
            EXPECT_NE(R.Out.find(Text), std::string::npos) << Where << ": " << Text;
        for (const std::string& Text : C.SaysNot)
            EXPECT_EQ(R.Out.find(Text), std::string::npos) << Where << ": " << Text;
        std::istringstream Lines(R.Out);
        for (std::string Line; std::getline(Lines, Line);) {
            EXPECT_LE(Chars(Line), 79) << Where << ": " << Line;
            // A row of an option or a command: its name, then its description in Russian.
            const bool Row = Line.size() > 30 && Line.starts_with("  ") && Line[2] != ' ' &&
                             !Line.starts_with("  -  ") && Line.compare(28, 2, "  ") == 0;
            EXPECT_TRUE(!Row || HasCyrillic(Line.substr(28))) << Where << ": " << Line;
        }
    }
}

// Numbers are decimal and in range, as the window takes them; every other value, and every other
// usage error, is refused in the tool's words with the option named: exit 2, nothing sent (no
// log line), the short usage after the message.
TEST_F(Cli, OptionValuesAndUsageErrors) {
    const std::string Timeout =
        "kvset540-cli: --timeout: нужно целое число миллисекунд от 0 до 2147483647, а не ";
    const std::string Id =
        "kvset540-cli: --id: нужен ID-номер, целое число от 0 до 4294967295, а не ";
    const std::string Table = File("t.txt", kFreshTable);
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Message;  // the first line of standard error; "" for none
    };
    const TCase Cases[] = {
        {{"--timeout", "", "read-id"}, 2, Timeout + "«»"},
        {{"--timeout=", "read-id"}, 2, Timeout + "«»"},
        {{"--timeout", "0x10", "read-id"}, 2, Timeout + "«0x10»"},
        {{"--timeout", "-400", "read-id"}, 2, Timeout + "«-400»"},
        {{"--timeout=-1", "read-id"}, 2, Timeout + "«-1»"},
        {{"--timeout", "2147483648", "read-id"}, 2, Timeout + "«2147483648»"},
        {{"--timeout", "1e3", "read-id"}, 2, Timeout + "«1e3»"},
        {{"--timeout", "010x", "read-id"}, 2, Timeout + "«010x»"},
        {{"--timeout", "soon", "read-id"}, 2, Timeout + "«soon»"},
        {{"--id", "", "read-version"}, 2, Id + "«»"},
        {{"--id=", "read-version"}, 2, Id + "«»"},
        {{"--id", "0x3039", "read-version"}, 2, Id + "«0x3039»"},
        {{"--id", "12a45", "read-version"}, 2, Id + "«12a45»"},
        {{"--id", "abc", "read-all"}, 2, Id + "«abc»"},
        {{"--id", "4294967296", "read-all"}, 2, Id + "«4294967296»"},
        // Taken: decimal, leading zeros too, up to the bounds.
        {{"--timeout", "2147483647", "read-id"}, 0, ""},
        {{"--timeout", "0100", "--id", "012345", "read-version"}, 0, ""},
        {{"--timeout", "100", "--id", "-1", "read-version"},
         1,
         "Устройство с ID-номером 4294967295 не отвечает. Если на линии одно устройство, его "
         "ID-номер покажет команда read-id"},
        {{"--id", "12345", "write-all", Table}, 0, ""},
        // The parser's own errors.
        {{},
         2,
         "kvset540-cli: не указана команда (ports, read-id, read-version, read-all, write-all, "
         "diff, history)"},
        {{"read-everything"}, 2, "kvset540-cli: неизвестная команда «read-everything»"},
        {{"--frobnicate", "read-all"},
         2,
         "kvset540-cli: read-all: неизвестный параметр «--frobnicate»"},
        {{"read-all", "-x"}, 2, "kvset540-cli: read-all: неизвестный параметр «-x»"},
        {{"read-all", "--no-verify"},
         2,
         "kvset540-cli: параметр «--no-verify» относится к команде write-all"},
        {{"read-id", "extra"}, 2, "kvset540-cli: read-id: лишний аргумент «extra»"},
        {{"write-all"}, 2, "kvset540-cli: write-all: не указан аргумент ФАЙЛ"},
        {{"write-all", Table, Table},
         2,
         "kvset540-cli: write-all: лишний аргумент «" + Table + "»"},
        {{"read-all", "--timeout"}, 2, "kvset540-cli: --timeout: не указано значение"},
        {{"read-all", "--port"}, 2, "kvset540-cli: --port: не указано значение"},
        {{"history", "--show"}, 2, "kvset540-cli: --show: не указано значение"},
        {{"--log=maybe", "read-all"}, 2, "kvset540-cli: --log: неверное значение"},
        {{"--port", "sim", "read-all"}, 2, "kvset540-cli: --port: указан больше одного раза"},
    };
    const TRun Empty = RunCli({"--port=", "read-all"});
    EXPECT_EQ(Empty.Status, 2);
    EXPECT_EQ(Empty.Err.substr(0, Empty.Err.find('\n')), "kvset540-cli: --port: пустое имя порта");
    for (const auto& C : Cases) {
        std::vector<std::string> Args = {"--port", "sim", "--log"};
        Args.insert(Args.end(), C.Args.begin(), C.Args.end());
        const TRun R = RunCli(Args);
        std::string Line;
        for (const auto& A : C.Args) Line += "'" + A + "' ";
        EXPECT_EQ(R.Status, C.Status) << Line << "\n" << R.Err;
        if (C.Status == 0) continue;
        if (C.Status == 1) {
            EXPECT_TRUE(R.Err.ends_with("\n" + C.Message + "\n")) << Line << "\n" << R.Err;
            continue;
        }
        EXPECT_EQ(R.Err.substr(0, R.Err.find('\n')), C.Message) << Line;
        EXPECT_EQ(R.Out, "") << Line;
        if (C.Status == 2) {
            EXPECT_EQ(R.Err.substr(R.Err.find('\n') + 1).rfind("Использование: kvset540-cli", 0),
                      0u)
                << Line << "\n"
                << R.Err;
        }
    }
}

// kvset540-sim reads its numbers by the same rule: decimal, in range, never empty.
TEST_F(OverPty, TheSimulatorsNumbersAreDecimal) {
    struct TCase {
        std::vector<std::string> Args;
        std::string Message;
    };
    const TCase Cases[] = {
        {{"--id", ""}, "kvset540-sim: --id: нужно целое число от 0 до 4294967295, а не «»"},
        {{"--id", "0x10"}, "kvset540-sim: --id: нужно целое число от 0 до 4294967295, а не «0x10»"},
        {{"--id", "4294967296"},
         "kvset540-sim: --id: нужно целое число от 0 до 4294967295, а не «4294967296»"},
        {{"--id", "-1"}, "kvset540-sim: --id: нужно целое число от 0 до 4294967295, а не «-1»"},
        {{"--baud", ""}, "kvset540-sim: --baud: нужно целое число бод от 0 до 1000000, а не «»"},
        {{"--baud", "0x10"},
         "kvset540-sim: --baud: нужно целое число бод от 0 до 1000000, а не «0x10»"},
        {{"--baud", "1000001"},
         "kvset540-sim: --baud: нужно целое число бод от 0 до 1000000, а не «1000001»"},
    };
    for (const TCase& C : Cases) {
        const TRun R = e2e::Run(kSim, C.Args);
        EXPECT_EQ(R.Status, 2) << C.Message;
        EXPECT_EQ(R.Err, C.Message + "\n");
        EXPECT_EQ(R.Out, "");
    }
    // A leading zero is no octal: 010 is ten.
    StartSim({"--id", "010", "--baud", "09600"});
    const TRun R = RunCli({"--port", Sim->PtyPath, "read-id"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, "ID-номер:  10\nВерсия ПО: 1.02\n");
}

// Both tools say the version they were built as, and nothing else.
TEST_F(Cli, BothToolsAnswerVersion) {
    const std::string Version = KV_VERSION;
    ASSERT_FALSE(Version.empty());
    EXPECT_EQ(Version.find_first_not_of("0123456789."), std::string::npos) << Version;
    const TRun Cli = RunCli({"--version"});
    EXPECT_EQ(Cli.Status, 0) << Cli.Err;
    EXPECT_EQ(Cli.Out, "kvset540-cli " + Version + "\n");
    EXPECT_EQ(Cli.Err, "");
    const TRun Sim = e2e::Run(kSim, {"--version"});
    EXPECT_EQ(Sim.Status, 0) << Sim.Err;
    EXPECT_EQ(Sim.Out, "kvset540-sim " + Version + "\n");
    EXPECT_EQ(Sim.Err, "");
}

// The simulator's usage errors are said in Russian and end it with status 2, as the CLI's.
TEST_F(Cli, TheSimulatorsUsageErrorsExitTwo) {
    struct TCase {
        std::vector<std::string> Args;
        std::string Message;
    };
    const TCase Cases[] = {
        {{"--no-such"}, "kvset540-sim: неизвестный параметр «--no-such»"},
        {{"--no-such=1"}, "kvset540-sim: неизвестный параметр «--no-such»"},
        {{"extra"}, "kvset540-sim: лишний аргумент «extra»"},
        {{"--port"}, "kvset540-sim: --port: не указано значение"},
        {{"--echo=x"}, "kvset540-sim: --echo: неверное значение"},
        {{"--id", "1", "--id", "2"}, "kvset540-sim: --id: указан больше одного раза"},
        {{"--fault", "loud"},
         "kvset540-sim: --fault: неизвестный сбой «loud» (none, silence, garbled, truncated, nak)"},
        {{"--port", "/dev/null", "--baud", "9600"},
         "kvset540-sim: --baud и --link только для псевдотерминала; линию порта задает сам порт"},
    };
    for (const TCase& C : Cases) {
        const TRun R = e2e::Run(kSim, C.Args);
        EXPECT_EQ(R.Status, 2) << C.Message << "\n" << R.Err;
        EXPECT_EQ(R.Err, C.Message + "\n");
        EXPECT_EQ(R.Out, "");
    }
}

TEST_F(Cli, StoredSettingsApplyUnlessTheOptionsSayOtherwise) {
    {
        auto Key = OpenSettingsKey(true);
        ASSERT_NE(Key, nullptr);
        ASSERT_TRUE(Key->WriteString("Port", "симулятор"));
        ASSERT_TRUE(Key->WriteDword("Echo", 1));  // the simulator sends no echo
    }
    // The stored port: the simulator (also the last resort when the computer has no port).
    TRun R = RunCli({"--no-echo", "read-id"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, "ID-номер:  12345\nВерсия ПО: 1.02\n");
    // Echo suppression from the settings drops the start of every reply, and says so.
    R = RunCli({"--port", "sim", "--timeout", "50", "read-id"});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err,
              "Некорректный ответ. Эхо запроса не пришло: возможно, подавление эха нужно "
              "выключить (--no-echo)\n");
}

// The window's "Проверять запись" and "Резервная копия перед записью" hold for write-all too,
// unless its own options say otherwise.
TEST_F(Cli, WriteAllFollowsTheStoredVerifyAndBackupUnlessItsOptionsSayOtherwise) {
    const std::string Table = File("t.txt", kFreshTable);
    struct TCase {
        bool StoredOn;
        std::vector<std::string> Options;
        bool Verified, BackedUp;
    };
    const TCase Cases[] = {
        {true, {}, true, true},
        {false, {}, false, false},
        {false, {"--verify"}, true, false},
        {false, {"--backup"}, false, true},
        {true, {"--no-verify", "--no-backup"}, false, false},
    };
    for (const TCase& C : Cases) {
        std::string Line;
        for (const std::string& A : C.Options) Line += A + " ";
        std::filesystem::remove_all(Dir.Path / "data");
        {
            auto Key = OpenSettingsKey(true);
            ASSERT_NE(Key, nullptr);
            ASSERT_TRUE(Key->WriteDword("Verify", C.StoredOn ? 1 : 0));
            ASSERT_TRUE(Key->WriteDword("Backup", C.StoredOn ? 1 : 0));
        }
        std::vector<std::string> Args{"--port", "sim", "write-all"};
        Args.insert(Args.end(), C.Options.begin(), C.Options.end());
        Args.push_back(Table);
        const TRun W = RunCli(Args);
        EXPECT_EQ(W.Status, 0) << Line << W.Err;
        EXPECT_EQ(W.Out.find("проверена") != std::string::npos, C.Verified) << Line << W.Out;
        // A backup is a reading kept before the write.
        const TRun H = RunCli({"--id", "12345", "history"});
        EXPECT_EQ(H.Status, 0) << H.Err;
        EXPECT_EQ(H.Out.find("считано") != std::string::npos, C.BackedUp) << Line << H.Out;
        EXPECT_NE(H.Out.find("записано"), std::string::npos) << Line << H.Out;
    }
}

TEST_F(Cli, ThePortTypedInTheWindowIsTheDefaultWhileItExists) {
    TPty P;
    ASSERT_FALSE(P.Path.empty());
    {
        auto Key = OpenSettingsKey(true);
        ASSERT_NE(Key, nullptr);
        ASSERT_TRUE(Key->WriteString("Port", P.Path));
        ASSERT_TRUE(Key->WriteString("OtherPort", P.Path));
    }
    bool Reached = false;
    std::thread Far([&] { Reached = P.AwaitBytes(); });
    const TRun R = RunCli({"--timeout", "0", "read-id"});
    Far.join();
    EXPECT_TRUE(Reached) << R.Err;
    EXPECT_EQ(R.Err, "Устройство не отвечает\n");
}

}  // namespace
