// The device commands against the built-in simulator and a scripted port: the ID field's rule,
// the version only when the ID was read, the headings, the port's frame and the check before a
// write.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "channel/uCanal.h"
#include "commands/uCommands.h"
#include "protocol/uBase20.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimPort.h"
#include "sim/uSimulator.h"
#include "support/CancelClock.h"
#include "support/LinePort.h"
#include "support/ScriptedPort.h"
#include "support/TestFolder.h"

using namespace kv;  // the program's names

namespace {

const TFieldUpdate kKeep{};
const TFieldUpdate kClear{TFieldChange::fcClear, {}};
TFieldUpdate Set(const std::string& Text) {
    return {TFieldChange::fcSet, Text};
}

// The steps of a write of the table as read from the simulator, after the first one.
const std::string kCount = "Количество табло на сторону";
const std::string kFormat = "Формат отображения суммы к оплате и цены";
const std::string kAfterFirst = "Рукав 1 — Режим работы, " + kCount + ", " + kFormat +
                                "; Рукав 2 — Сетевой адрес, Режим работы, " + kCount + ", " +
                                kFormat;

class Commands : public ::testing::Test {
protected:
    Commands() {
        Canal.ComPort().SetFactory([this](const std::string& Name) {
            return Scripted ? Port.Factory()(Name)
                            : std::unique_ptr<TSerialPort>(
                                  std::make_unique<TSimPort>(Sim, Clock, false));
        });
        Canal.ComPort().Port = kSimPortName;
        Sim.WithState([](TSimState& S) { S.SoftVersion = "311"; });
        Fresh = Sim.Snapshot();
    }
    void ResetDevice() {
        Sim.WithState([this](TSimState& S) { S = Fresh; });
    }

    // The rows as a read of the simulator fills them.
    void ReadTable() {
        ASSERT_TRUE(ReadAllCommand(Dev, Rows, Canal, "").Ok);
        Sent.clear();
    }
    std::string& Cell(size_t Node, size_t Column) { return Rows.Rows[Node].Cur[Column - 1]; }
    bool PortClosed() const {
        return !Canal.ComPort().Connected() &&
               Port.Calls[TScriptedPort::opOpen] == Port.Calls[TScriptedPort::opClose];
    }

    TFakeClock Clock{1000};
    TSimulator Sim;
    TSimState Fresh;  // the simulator's state at the start
    TScriptedPort Port{Clock};
    bool Scripted = false;  // the scripted port instead of the simulator
    TCanal Canal{Clock};
    std::vector<TBytes> Sent;  // the request frames of the device, in order
    int FailAt = 0;            // this exchange (1-based) fails with FailCode, off the line
    int32_t FailCode = 0;
    std::function<void(size_t)> AfterExchange;  // called with the number of each exchange made
    TDev Dev{[this](const TBytes& Request, TBytes& Answer) {
        Sent.push_back(Request);
        if (static_cast<int>(Sent.size()) == FailAt) return FailCode;
        const int32_t Code = Canal.Exchange(Request, Answer);
        if (AfterExchange) AfterExchange(Sent.size());
        return Code;
    }};
    TRows Rows{Dev};
};

const TBytes kAskId = TBase20::BuildFrame("W1?", 0);
// The name of a port of a device on the line.
const std::string kDevicePort = "/dev/ttyUSB0";

TEST_F(Commands, ReadIdAsksTheLineThenReadsTheVersion) {
    Sim.WithState([](TSimState& S) { S.ID = 300; });
    const TCommandResult R = ReadIDCommand(Dev, Canal);
    EXPECT_TRUE(R.Ok);
    EXPECT_TRUE(R.Opened);
    EXPECT_EQ(R.Status, "");
    EXPECT_EQ(R.ID, 300u);
    EXPECT_EQ(R.IdField, Set("300"));
    EXPECT_EQ(R.Version, Set("3.11"));
    ASSERT_FALSE(Sent.empty());
    EXPECT_EQ(Sent.front(), kAskId);
    EXPECT_TRUE(PortClosed());
}

TEST_F(Commands, ReadIdWhoseVersionFailsEmptiesTheVersionWithoutMessage) {
    FailAt = 2;  // the first request of the version read
    FailCode = 42;
    const TCommandResult R = ReadIDCommand(Dev, Canal);
    EXPECT_TRUE(R.Ok);
    EXPECT_EQ(R.Status, "");
    EXPECT_EQ(R.IdField, Set("12345"));
    EXPECT_EQ(R.Version, kClear);
}

// An ID field that is empty or 0 asks the line for the ID; the ID and version fields are set by a
// read of everything only then.
TEST_F(Commands, IdFieldRuleOfReadVersionAndReadAll) {
    const struct {
        std::string IdText;
        bool AsksLine;
    } Cases[] = {{"", true}, {"0", true}, {"12345", false}, {" 12345", false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE("ID field '" + C.IdText + "'");
        Sent.clear();
        TCommandResult R = ReadVersionCommand(Dev, Canal, C.IdText);
        EXPECT_TRUE(R.Ok);
        EXPECT_EQ(R.ID, 12345u);
        EXPECT_EQ(R.IdField, C.AsksLine ? Set("12345") : kKeep);
        EXPECT_EQ(R.Version, Set("3.11"));
        ASSERT_FALSE(Sent.empty());
        EXPECT_EQ(Sent.front() == kAskId, C.AsksLine);

        Sent.clear();
        Rows.Rows[0].Cur = {"old", "old"};
        R = ReadAllCommand(Dev, Rows, Canal, C.IdText);
        EXPECT_TRUE(R.Ok);
        EXPECT_EQ(R.Status, "Конфигурация считана");
        EXPECT_EQ(R.ID, 12345u);
        EXPECT_EQ(R.IdField, C.AsksLine ? Set("12345") : kKeep);
        EXPECT_EQ(R.Version, C.AsksLine ? Set("3.11") : kKeep);
        EXPECT_TRUE(R.TableFilled);
        EXPECT_EQ(Rows.Rows[0].Cur, (std::array<std::string, 2>{"1", "2"}));
        ASSERT_FALSE(Sent.empty());
        EXPECT_EQ(Sent.front() == kAskId, C.AsksLine);
        EXPECT_TRUE(PortClosed());
    }
}

// A typo in the ID field would ask the line (the wrong device, or a collision with several):
// every command that uses the field refuses it, and nothing is sent.
TEST_F(Commands, IdFieldThatIsNoNumberIsRefusedByEveryCommand) {
    ReadTable();
    const std::string Bad = "Введен некорректный ID-номер";
    using TRun = std::function<TCommandResult(const std::string&)>;
    const std::pair<std::string, TRun> Commands[] = {
        {"read-version",
         [this](const std::string& Id) { return ReadVersionCommand(Dev, Canal, Id); }},
        {"read-all",
         [this](const std::string& Id) { return ReadAllCommand(Dev, Rows, Canal, Id); }},
        {"write-all",
         [this](const std::string& Id) { return WriteAllCommand(Dev, Rows, Canal, Id); }},
    };
    for (const std::string IdText :
         {"12a45", "abc", "1e3", " ", "12345 6", "4294967296", "-2147483649"}) {
        for (const auto& [Name, Run] : Commands) {
            SCOPED_TRACE(Name + " with the ID field '" + IdText + "'");
            Sent.clear();
            Rows.Rows[0].Cur = {"7", "8"};
            const int Requests = Sim.Snapshot().Requests;
            const TCommandResult R = Run(IdText);
            EXPECT_FALSE(R.Ok);
            EXPECT_EQ(R.Status, Bad);
            EXPECT_EQ(R.IdField, kKeep);
            EXPECT_EQ(R.Version, kKeep);
            EXPECT_FALSE(R.TableFilled);
            EXPECT_TRUE(R.Accepted.empty());
            EXPECT_TRUE(Sent.empty());
            EXPECT_EQ(Sim.Snapshot().Requests, Requests);
            EXPECT_EQ(Rows.Rows[0].Cur, (std::array<std::string, 2>{"7", "8"}));
            EXPECT_FALSE(Canal.ComPort().Connected());
        }
    }
    // "Считать" reads the ID from the line and never looks at the field.
    EXPECT_TRUE(ReadIDCommand(Dev, Canal).Ok);
}

TEST_F(Commands, MinusOneInTheIdFieldIsTheLargestId) {
    Sim.WithState([](TSimState& S) { S.ID = 4294967295u - 1; });  // hose 2 would wrap
    const TCommandResult R = ReadVersionCommand(Dev, Canal, "-1");
    EXPECT_EQ(Dev.ID, 4294967295u);
    EXPECT_EQ(R.IdField, kKeep);
}

TEST_F(Commands, VersionFailingAfterTheIdWasReadStillSetsTheIdField) {
    FailAt = 2;
    FailCode = 42;
    const TCommandResult R = ReadVersionCommand(Dev, Canal, "");
    EXPECT_FALSE(R.Ok);
    EXPECT_EQ(R.Status, "Ошибка при чтении версии ПО (код 42)");
    EXPECT_EQ(R.IdField, Set("12345"));
    EXPECT_EQ(R.Version, kKeep);
}

// Each command's heading, for a code without a text of its own; a code with one shows it alone.
// Nothing of the failed command reaches the fields or the table.
TEST_F(Commands, EachHeadingOnFailure) {
    using TRun = std::function<TCommandResult()>;
    const struct {
        const char* Heading;
        TRun Run;
        std::string Addition42, AdditionNak;  // what a failed write says of the device after it
    } Cases[] = {
        {"Ошибка при чтении ID-номера", [this] { return ReadIDCommand(Dev, Canal); }, "", ""},
        {"Ошибка при чтении версии ПО", [this] { return ReadVersionCommand(Dev, Canal, "12345"); },
         "", ""},
        {"Ошибка при чтении конфигурации",
         [this] { return ReadAllCommand(Dev, Rows, Canal, "12345"); }, "", ""},
        {"Ошибка при записи конфигурации",
         [this] { return WriteAllCommand(Dev, Rows, Canal, "12345"); }, ". Ничего не записано",
         ". Ничего не записано"},
    };
    ReadTable();
    const std::vector<TRowData> Before = Rows.Rows;
    for (const auto& C : Cases) {
        for (const int32_t Code : {42, kvr::Nak}) {
            SCOPED_TRACE(std::string(C.Heading) + ", code " + std::to_string(Code));
            Sent.clear();
            FailAt = 1;
            FailCode = Code;
            const TCommandResult R = C.Run();
            EXPECT_FALSE(R.Ok);
            EXPECT_TRUE(R.Opened);
            EXPECT_EQ(R.Status, Code == 42 ? std::string(C.Heading) + " (код 42)" + C.Addition42
                                           : "Невозможно выполнить команду" + C.AdditionNak);
            EXPECT_EQ(R.IdField, kKeep);
            EXPECT_EQ(R.Version, kKeep);
            EXPECT_FALSE(R.TableFilled);
            EXPECT_TRUE(R.Accepted.empty());
            EXPECT_EQ(Sent.size(), 1u);  // nothing after the failing step
            EXPECT_TRUE(PortClosed());
            for (size_t n = 0; n < Rows.Rows.size(); ++n) {
                EXPECT_EQ(Rows.Rows[n].Cur, Before[n].Cur) << n;
                EXPECT_EQ(Rows.Rows[n].Orig, Before[n].Orig) << n;
            }
        }
    }
}

// The port is opened for every command and closed after it, whatever its outcome; one that cannot
// be opened ends the command with the port's message before anything is sent.
TEST_F(Commands, PortOpenedAndClosedAroundEveryCommand) {
    using TRun = std::function<TCommandResult()>;
    const TRun Runs[] = {
        [this] { return ReadIDCommand(Dev, Canal); },
        [this] { return ReadVersionCommand(Dev, Canal, ""); },
        [this] { return ReadAllCommand(Dev, Rows, Canal, ""); },
        [this] { return WriteAllCommand(Dev, Rows, Canal, "12345"); },
    };
    Scripted = true;  // a silent device
    Rows.Rows[0].Cur = {"1", "2"};
    Rows.Rows[1].Cur = {"включен", "включен"};
    int Opens = 0;
    const std::string Statuses[] = {
        "Устройство не отвечает", "Устройство не отвечает", "Устройство не отвечает",
        "Устройство с ID-номером 12345 не отвечает. Если на линии одно устройство, нажмите "
        "«Считать», чтобы узнать его ID-номер. Считать конфигурацию после сбоя не удалось. Не "
        "подтверждено: Рукав 1 — Сетевой адрес. Не отправлено: Рукав 1 — Режим работы; Рукав 2 — "
        "Сетевой адрес, Режим работы"};
    for (size_t i = 0; i < std::size(Runs); ++i) {
        const TCommandResult Silent = Runs[i]();
        EXPECT_TRUE(Silent.Opened);
        EXPECT_FALSE(Silent.Ok);
        EXPECT_EQ(Silent.Status, Statuses[i]);
        EXPECT_EQ(Port.Calls[TScriptedPort::opOpen], ++Opens);
        EXPECT_TRUE(PortClosed());
    }
    const size_t Writes = Port.Writes.size();
    EXPECT_GT(Writes, 0u);
#ifdef _WIN32
    const int Busy = 5;  // ERROR_ACCESS_DENIED: another program has the port
#else
    const int Busy = EBUSY;
#endif
    Port.FailOn(TScriptedPort::opOpen, 0, Busy);
    for (const TRun& Run : Runs) {
        const TCommandResult Refused = Run();
        EXPECT_FALSE(Refused.Opened);
        EXPECT_FALSE(Refused.Ok);
        EXPECT_EQ(Refused.Status,
                  "Не могу открыть COM порт (win error code: " + std::to_string(Busy) +
                      "): порт занят другой программой: закройте ее и повторите "
                      "команду");
        EXPECT_FALSE(Canal.ComPort().Connected());
    }
    EXPECT_EQ(Port.Writes.size(), Writes);

    Scripted = false;
    for (const TRun& Run : Runs) {
        EXPECT_TRUE(Run().Ok);
        EXPECT_FALSE(Canal.ComPort().Connected());
    }
}

// The input check's messages; the port is opened and closed, nothing is sent.
TEST_F(Commands, WriteChecksTheInputBeforeSendingAnything) {
    const struct {
        std::string IdText;
        size_t Node, Column;
        std::string Text;
        std::string Status;
    } Cases[] = {
        {"", 0, 1, "3", "Введен некорректный ID-номер"},
        {"0", 0, 1, "3", "Введен некорректный ID-номер"},
        {"12345", 0, 2, "x1", "'x1' is not a valid integer value"},
        {"12345", 1, 1, "вкл", "Не введен режим работы рукава"},
        {"12345", 3, 1, "нет такого",
         "Введено некорректное значение параметра\r\nКоличество табло на сторону"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Status);
        ReadTable();
        Cell(C.Node, C.Column) = C.Text;
        const int Requests = Sim.Snapshot().Requests;
        const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, C.IdText);
        EXPECT_FALSE(R.Ok);
        EXPECT_TRUE(R.Opened);
        EXPECT_EQ(R.Status, C.Status);
        EXPECT_TRUE(R.Accepted.empty());
        EXPECT_TRUE(Sent.empty());
        EXPECT_EQ(Sim.Snapshot().Requests, Requests);
        EXPECT_FALSE(Canal.ComPort().Connected());
        EXPECT_TRUE(Rows.IsBold(static_cast<int32_t>(C.Node), static_cast<int32_t>(C.Column)));
    }
}

TEST_F(Commands, WriteBeforeAnyReadSaysThereIsNothingToWrite) {
    for (const char* Id : {"12345", ""}) {
        const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, Id);
        EXPECT_FALSE(R.Ok);
        EXPECT_EQ(R.Status, "Нечего записывать: конфигурация не считана и не открыта из файла");
        EXPECT_TRUE(Sent.empty());
    }
}

// A write accepts every hose cell with the text it wrote: a cell edited after the write stays
// bold once the accepted cells are marked.
TEST_F(Commands, WriteAcceptsTheCellsItWrote) {
    ReadTable();
    Cell(0, 1) = "9";
    Cell(3, 2) = "2 табло";
    const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345");
    ASSERT_TRUE(R.Ok);
    EXPECT_EQ(R.Status, "Конфигурация записана и проверена");  // verified unless told otherwise
    EXPECT_EQ(R.ID, 12345u);
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Addr, 9);
    EXPECT_EQ(Sim.Snapshot().Hoses[1].Regs[64], "2");
    ASSERT_EQ(R.Accepted.size(), 2 * Rows.Rows.size());
    for (const TAcceptedCell& A : R.Accepted)
        EXPECT_EQ(A.Text, Cell(static_cast<size_t>(A.Node), static_cast<size_t>(A.Column)));
    // Read back, the rows show what the device holds, and nothing is bold.
    EXPECT_TRUE(R.TableFilled);
    EXPECT_FALSE(Rows.AnyBold());

    // Unverified, the command leaves the marks to its front end.
    Cell(0, 1) = "8";
    const TCommandResult Plain = WriteAllCommand(Dev, Rows, Canal, "12345", false);
    ASSERT_TRUE(Plain.Ok) << Plain.Status;
    EXPECT_FALSE(Plain.TableFilled);
    EXPECT_TRUE(Rows.IsBold(0, 1));
    Cell(0, 2) = "7";  // edited while the result was on its way
    AcceptCells(Rows, Plain.Accepted);
    for (int32_t Node = 0; Node < static_cast<int32_t>(Rows.Rows.size()); ++Node)
        for (int32_t Column = 1; Column <= 2; ++Column)
            EXPECT_EQ(Rows.IsBold(Node, Column), Node == 0 && Column == 2) << Node << "," << Column;
}

// A write that fails at its n-th request reads the configuration back and names what the device
// holds otherwise than the table (the rest it holds as written), whatever the answers said. The
// table's write: addresses of both hoses, then per hose its mode and its two values.
TEST_F(Commands, PartialWriteReadsBackWhatTheDeviceHolds) {
    const std::string Back = ". Считано из устройства. ";
    const struct {
        int FailAt;
        int32_t Code;
        bool Hose2Off;
        std::string Status;
        std::set<std::pair<int32_t, int32_t>> StillBold;  // the edits the device did not take
    } Cases[] = {
        {2,
         kvr::Nak,
         false,
         "Невозможно выполнить команду" + Back + "Не записано: Рукав 1 — " + kCount +
             " (в устройстве «1 табло»); Рукав 2 — Сетевой адрес (в устройстве «2»)",
         {{0, 2}, {3, 1}}},
        {4,
         kvr::NoAnswer,
         false,
         "Устройство не отвечает" + Back + "Не записано: Рукав 1 — " + kCount +
             " (в устройстве «1 табло»)",
         {{3, 1}}},
        // What failed afterwards the device held already.
        {6, kvr::Can, false, "Данные не приняты" + Back + "Записано всё", {}},
        {8, kvr::BadAnswer, false, "Некорректный ответ" + Back + "Записано всё", {}},
        {6,
         42,
         true,
         "Ошибка при записи конфигурации (код 42)" + Back +
             "Не записано: Рукав 2 — Режим работы (в устройстве «включен»)",
         {{1, 2}}},
        {6,
         kvr::Nak,
         true,
         "Невозможно выполнить команду" + Back +
             "Не записано: Рукав 2 — Режим работы (в устройстве «включен»)",
         {{1, 2}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Status);
        ResetDevice();
        ReadTable();
        Cell(0, 1) = "7";
        Cell(0, 2) = "8";
        Cell(3, 1) = "2 табло";
        if (C.Hose2Off) Cell(1, 2) = "отключен";
        FailAt = C.FailAt;
        FailCode = C.Code;
        const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345");
        EXPECT_FALSE(R.Ok);
        EXPECT_EQ(R.Status, C.Status);
        // The write's requests up to the failed one, then a read of both hoses.
        ASSERT_EQ(Sent.size(), static_cast<size_t>(C.FailAt) + 6);
        EXPECT_EQ(Sent[static_cast<size_t>(C.FailAt)], TBase20::BuildFrame("]12345000", 0));
        // The failed request never reached the device: it holds exactly the steps before.
        const TSimState S = Sim.Snapshot();
        EXPECT_EQ(S.Hoses[0].Addr, 7);
        EXPECT_EQ(S.Hoses[1].Addr, C.FailAt > 2 ? 8 : 2);
        EXPECT_EQ(S.Hoses[0].Regs.at(64), C.FailAt > 4 ? "2" : "1");
        EXPECT_TRUE(Rows.IsBold(0, 1));
        EXPECT_TRUE(PortClosed());
        // The hose records stay those of the table.
        EXPECT_EQ(Dev.Rk[0].Addr, 7);
        EXPECT_EQ(Dev.Rk[1].Addr, 8);
        // The cells the device was read back holding are no edits any more; the rest stay bold.
        AcceptCells(Rows, R.Accepted);
        for (int32_t Node = 0; Node < static_cast<int32_t>(Rows.Rows.size()); ++Node)
            for (int32_t Column = 1; Column <= 2; ++Column)
                EXPECT_EQ(Rows.IsBold(Node, Column), C.StillBold.count({Node, Column}) == 1)
                    << Node << "," << Column;
    }
}

// When the device cannot be read back, the answers alone tell, and only on a line that was clean
// all along are they taken at their word: a step acknowledged is written, a step never sent is
// not. After any trouble on the line (a repeated attempt, a request left unanswered, the read
// back failing) every step sent is not confirmed: an ACK or a NAK may have been made by a fault.
TEST_F(Commands, PartialWriteThatCannotBeReadBackTellsWhatTheAnswersSay) {
    const TBytes Ack(1, static_cast<char>(kvp::Ack)), Nak(1, static_cast<char>(kvp::Nak));
    const TBytes Garbled = "\x7F\x02\x57";
    const std::string NotRead = ". Считать конфигурацию после сбоя не удалось. ";
    const std::string Rest1 = "Рукав 1 — Режим работы, " + kCount + ", " + kFormat;
    const std::string Rest2 = "Рукав 2 — Режим работы, " + kCount + ", " + kFormat;
    const struct {
        std::vector<TScriptedPort::TReply> Replies;
        int FailingWrite;  // this write raises (the adapter is gone); 0 = none
        std::string Status;
    } Cases[] = {
        {{{{0, Ack}}, {{0, Ack}}},  // then silence
         0,
         "Устройство не отвечает" + NotRead +
             "Записано: Рукав 1 — Сетевой адрес; Рукав 2 — Сетевой адрес. Не подтверждено: Рукав "
             "1 — Режим работы. Не отправлено: Рукав 1 — " +
             kCount + ", " + kFormat + "; " + Rest2},
        // A garbled reply is answered by its repeat: the first step is written. A refusal that
        // nothing read back may be a line fault's.
        {{{{0, Garbled}}, {{0, Ack}}, {{0, Nak}}},
         0,
         "Невозможно выполнить команду" + NotRead +
             "Записано: Рукав 1 — Сетевой адрес. Не подтверждено: Рукав 2 — Сетевой адрес. Не "
             "отправлено: " +
             Rest1 + "; Рукав 2 — Режим работы, " + kCount + ", " + kFormat},
        // A clean line up to an adapter that is gone: the steps acknowledged are written.
        {{{{0, Ack}}, {{0, Ack}}},
         3,
         "Исключительная ситуация: scripted failure: связь с адаптером потеряна: проверьте, что "
         "адаптер подключен, и повторите команду. Записано: Рукав 1 — Сетевой адрес; Рукав 2 — "
         "Сетевой адрес. Не подтверждено: Рукав 1 — Режим работы. Не отправлено: Рукав 1 — " +
             kCount + ", " + kFormat + "; " + Rest2},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Status);
        Scripted = false;
        ReadTable();
        Scripted = true;
        Port.ClearFailures();
        for (const auto& Reply : C.Replies) Port.AddReply(Reply);
        if (C.FailingWrite != 0)
            Port.FailOn(TScriptedPort::opWrite,
                        Port.Calls[TScriptedPort::opWrite] + C.FailingWrite);
        const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345");
        EXPECT_FALSE(R.Ok);
        EXPECT_EQ(R.Status, C.Status);
        ASSERT_EQ(R.Steps.size(), 8u);
        EXPECT_FALSE(R.Steps[0].ReadBack);
        // The cells of the steps written are accepted, and only those.
        std::set<std::pair<int32_t, int32_t>> Written, Accepted;
        for (const TStepReport& S : R.Steps)
            if (S.State == TStepState::ssWritten)
                Written.insert({S.Step.Kind == TWriteStep::wsAddress ? 0
                                : S.Step.Kind == TWriteStep::wsMode  ? 1
                                                                     : 3 + S.Step.Par,
                                S.Step.Hose + 1});
        for (const TAcceptedCell& A : R.Accepted) Accepted.insert({A.Node, A.Column});
        EXPECT_FALSE(Written.empty());
        EXPECT_EQ(Accepted, Written);
        EXPECT_TRUE(PortClosed());
    }
    Port.ClearFailures();
}

// With verification a write is read back: the same write requests first, then those of a read of
// everything; success means the device holds every value written.
TEST_F(Commands, VerifiedWriteReadsTheConfigurationBack) {
    std::vector<TBytes> Plain;
    std::vector<std::string> PlainRecords;
    for (const bool Verify : {false, true}) {
        SCOPED_TRACE(Verify ? "verified" : "plain");
        ResetDevice();
        ReadTable();
        Cell(0, 1) = "9";
        Cell(3, 2) = "2 табло";
        const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345", Verify);
        ASSERT_TRUE(R.Ok) << R.Status;
        EXPECT_EQ(R.Status, Verify ? "Конфигурация записана и проверена" : "Конфигурация записана");
        EXPECT_EQ(R.Accepted.size(), 2 * Rows.Rows.size());
        EXPECT_TRUE(PortClosed());
        // The hose records stay those written, as after a write that is not verified.
        std::vector<std::string> Records;
        for (const TRk& Rk : Dev.Rk) {
            Records.insert(Records.end(),
                           {std::to_string(Rk.Addr), std::to_string(Rk.Mode), Rk.Total});
            for (const TPar& P : Rk.Pars) Records.push_back(P.Text);
        }
        EXPECT_EQ(Dev.Rk[0].Addr, 9);
        EXPECT_EQ(Dev.Rk[1].Pars[0].Text, "2");
        if (!Verify) {
            PlainRecords = Records;
            Plain = Sent;
            EXPECT_EQ(Plain.size(), 8u);
            continue;
        }
        ASSERT_EQ(Sent.size(), Plain.size() + 6);  // address, counter and values of each hose
        EXPECT_EQ(std::vector<TBytes>(Sent.begin(), Sent.begin() + 8), Plain);
        EXPECT_EQ(Sent[8], TBase20::BuildFrame("]12345000", 0));
        EXPECT_EQ(Records, PlainRecords);
    }
}

// A device that does not keep what it accepted fails the verified write with every cell that
// differs, as the table shows the values; nothing is accepted.
TEST_F(Commands, VerifiedWriteNamesEveryCellTheDeviceHoldsOtherwise) {
    const struct {
        size_t After;  // the exchange after which the device changes
        std::function<void(TSimState&)> Change;
        std::string Status;
    } Cases[] = {
        {7, [](TSimState& S) { S.Hoses[1].Regs[64] = "1"; },
         "Ошибка при проверке записи: Рукав 2 — " + kCount +
             ": записано «2 табло», в устройстве «1 табло»"},
        {8,
         [](TSimState& S) {
             S.Hoses[1].Addr = 9;
             S.Hoses[1].Regs[64] = "1";
         },
         "Ошибка при проверке записи: Рукав 2 — Сетевой адрес: записано «2», в устройстве «9»; "
         "Рукав 2 — " +
             kCount + ": записано «2 табло», в устройстве «1 табло»"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Status);
        ResetDevice();
        ReadTable();
        Cell(3, 2) = "2 табло";
        AfterExchange = [&](size_t n) {
            if (n == C.After) Sim.WithState(C.Change);
        };
        const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345", true);
        AfterExchange = nullptr;
        EXPECT_FALSE(R.Ok);
        EXPECT_TRUE(R.Opened);
        EXPECT_EQ(R.Status, C.Status);
        EXPECT_EQ(Sent.size(), 14u);
        EXPECT_TRUE(Rows.IsBold(3, 2));
        EXPECT_TRUE(PortClosed());
        // Only the cell the device holds otherwise stays an edit.
        AcceptCells(Rows, R.Accepted);
        for (int32_t Node = 0; Node < static_cast<int32_t>(Rows.Rows.size()); ++Node)
            for (int32_t Column = 1; Column <= 2; ++Column)
                EXPECT_EQ(Rows.IsBold(Node, Column), Node == 3 && Column == 2)
                    << Node << "," << Column;
    }
}

// Two hoses given one address: every request for either goes to the first, which ends with the
// second one's values. Each write is accepted; only the read back shows it.
TEST_F(Commands, VerifiedWriteCatchesTwoHosesOnOneAddress) {
    ReadTable();
    Cell(0, 2) = "1";
    Cell(3, 2) = "2 табло";
    const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345", true);
    EXPECT_FALSE(R.Ok);
    EXPECT_EQ(R.Status, "Ошибка при проверке записи: Рукав 1 — " + kCount +
                            ": записано «1 табло», в устройстве «2 табло»");
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Regs.at(64), "2");
}

// A read back that fails for a cause off the line says that the write itself went through; one
// that the line failed (no answer) says that nothing is confirmed, as the line is troubled.
TEST_F(Commands, VerificationThatCannotReadBack) {
    for (const int32_t Code : {int32_t{kvr::NoAnswer}, int32_t{42}}) {
        SCOPED_TRACE(Code);
        ReadTable();
        Cell(0, 1) = "9";
        FailAt = 9;  // the first request of the read back
        FailCode = Code;
        const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345", true);
        FailAt = 0;
        // Every step was acknowledged: written, and told as not confirmed.
        EXPECT_TRUE(R.Ok);
        EXPECT_TRUE(R.Unconfirmed);
        EXPECT_EQ(R.Status, (Code == 42 ? std::string("Ошибка при проверке записи (код 42)")
                                        : std::string("Устройство не отвечает")) +
                                ". Конфигурация записана, но проверить ее не удалось");
        EXPECT_EQ(R.Accepted.size(), 2 * Rows.Rows.size());
        EXPECT_FALSE(R.TableFilled);
        EXPECT_EQ(Sim.Snapshot().Hoses[0].Addr, 9);
        EXPECT_EQ(Dev.Rk[0].Addr, 9);
        EXPECT_TRUE(PortClosed());
    }
}

// A history folder of the test's own, removed afterwards. The simulator answers on a port named
// as a device's is, so that what the commands keep is a device's history.
class HistoryCommands : public Commands {
protected:
    HistoryCommands() {
        Canal.ComPort().Port = kDevicePort;
        Dir = TestFolder("kv-history-commands");
        std::filesystem::remove_all(Dir);
        History = THistory(Dir);
    }
    ~HistoryCommands() override {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
    // The configurations kept for the device 12345 of Source, oldest first, with their kinds.
    std::vector<std::pair<THistoryKind, THistoryTable>> Kept(
        THistorySource Source = THistorySource::hsDevice) const {
        std::vector<std::pair<THistoryKind, THistoryTable>> Tables;
        for (const THistoryEntry& E : History.List(THistoryDevice{12345, Source})) {
            THistoryTable T;
            std::string Error;
            EXPECT_TRUE(ReadHistoryEntry(E.Path, T, Error)) << Error;
            Tables.emplace_back(E.Kind, T);
        }
        return Tables;
    }
    // The requests a read of everything of the device 12345 sends, as a write's backup sends them.
    std::vector<TBytes> ReadRequests() {
        TRows Other(Dev);
        Sent.clear();
        EXPECT_TRUE(ReadAllCommand(Dev, Other, Canal, "12345").Ok);
        return std::exchange(Sent, {});
    }

    std::filesystem::path Dir;
    THistory History{{}};
};

// The backup: before the first byte of the write, the device's configuration is read and kept;
// then the write's requests are exactly those of a write without it. Off, the write is the plain
// exchange; either way the configuration written is kept.
TEST_F(HistoryCommands, AWriteReadsAndKeepsTheDeviceFirstUnlessTheBackupIsOff) {
    const std::vector<TBytes> Read = ReadRequests();
    ReadTable();  // the ID read from the line, and the version with it
    const THistoryTable Before = HistoryTableOf(Rows, 12345, "3.11");
    Cell(0, 2) = "7";
    const std::vector<TBytes> PlainWrite = [&] {
        EXPECT_TRUE(WriteAllCommand(Dev, Rows, Canal, "12345").Ok);
        return std::exchange(Sent, {});
    }();
    for (const bool Backup : {true, false}) {
        SCOPED_TRACE(Backup);
        ResetDevice();
        std::filesystem::remove_all(Dir);
        const TCommandResult R =
            WriteAllCommand(Dev, Rows, Canal, "12345", true, nullptr, {&History, Backup});
        ASSERT_TRUE(R.Ok) << R.Status;
        EXPECT_EQ(R.HistoryNote, "");
        std::vector<TBytes> Expected = Backup ? Read : std::vector<TBytes>{};
        Expected.insert(Expected.end(), PlainWrite.begin(), PlainWrite.end());
        EXPECT_EQ(Sent, Expected);
        Sent.clear();
        const auto K = Kept();
        ASSERT_EQ(K.size(), Backup ? 2U : 1U);
        EXPECT_EQ(K.back().first, THistoryKind::hkWritten);
        EXPECT_EQ(K.back().second, HistoryTableOf(Rows, 12345, "3.11"));
        if (Backup) {
            EXPECT_EQ(K.front().first, THistoryKind::hkRead);
            EXPECT_EQ(K.front().second, Before);
            EXPECT_EQ(
                HistoryChanges(K.front().second, K.back().second),
                std::vector<std::string>{"Рукав 2: Сетевой адрес " + Before.Cells[0][1] + " → 7"});
        }
    }
    // A read of the same configuration as the newest entry adds none; one without a history
    // keeps nothing.
    ASSERT_TRUE(ReadAllCommand(Dev, Rows, Canal, "", nullptr, {&History}).Ok);
    EXPECT_EQ(Kept().size(), 1U);
    ASSERT_TRUE(WriteAllCommand(Dev, Rows, Canal, "12345", false).Ok);
    EXPECT_EQ(Kept().size(), 1U);
}

// Nothing kept is never a failure of the command: a history folder that cannot be made, a backup
// read that fails. The note says why; the command does what it would have done.
TEST_F(HistoryCommands, AFailureToKeepIsToldAndTheCommandGoesOn) {
    std::filesystem::create_directories(Dir);
    { std::ofstream(Dir / "12345") << "not a folder"; }
    const TCommandResult Read = ReadAllCommand(Dev, Rows, Canal, "", nullptr, {&History});
    EXPECT_TRUE(Read.Ok);
    EXPECT_EQ(Read.Status, "Конфигурация считана");
    EXPECT_EQ(Read.HistoryNote.rfind(kHistoryNotKept + ": папка", 0), 0U) << Read.HistoryNote;
    std::filesystem::remove_all(Dir);

    Sent.clear();
    Cell(0, 1) = "9";
    FailAt = 1;  // the backup read's first request
    FailCode = kvr::NoAnswer;
    const TCommandResult W = WriteAllCommand(Dev, Rows, Canal, "12345", true, nullptr, {&History});
    EXPECT_TRUE(W.Ok) << W.Status;
    EXPECT_EQ(W.HistoryNote,
              kHistoryNotKept + ": конфигурация до записи не считана: Устройство не отвечает");
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Addr, 9);
    const auto K = Kept();
    ASSERT_EQ(K.size(), 1U);
    EXPECT_EQ(K[0].first, THistoryKind::hkWritten);
}

// No device answers under the ID entered (the last device's, after a change of port): every
// command that uses the ID says so, with what to try, after its first request went unanswered. A
// device that answered under the ID in the same command (hose 1 read, or the backup read) is
// there, and its silence later is told as such; so is a silence with no ID entered.
TEST_F(HistoryCommands, NoDeviceUnderTheIdEnteredIsToldWithWhatToTry) {
    const std::string NoDevice =
        "Устройство с ID-номером 54321 не отвечает. Если на линии одно устройство, нажмите "
        "«Считать», чтобы узнать его ID-номер";
    const std::string NoAnswer = "Устройство не отвечает";
    ReadTable();
    using TRun = std::function<TCommandResult()>;
    const struct {
        const char* Name;
        uint32_t DeviceId;  // the simulator's ID
        int SilentAfter;    // the simulator goes silent after this many requests (-1: no)
        TRun Run;
        std::string Start;  // the status begins with it
        size_t Requests;    // sent in all
    } Cases[] = {
        {"read all", 12345, -1, [&] { return ReadAllCommand(Dev, Rows, Canal, "54321"); }, NoDevice,
         1},
        {"read version", 12345, -1, [&] { return ReadVersionCommand(Dev, Canal, "54321"); },
         NoDevice, 1},
        {"compare", 12345, -1, [&] { return CompareCommand(Dev, Rows, Canal, "54321"); }, NoDevice,
         1},
        // The write's first request unanswered, then the read back's.
        {"write", 12345, -1,
         [&] { return WriteAllCommand(Dev, Rows, Canal, "54321", true, nullptr, {}); },
         NoDevice + ". Считать конфигурацию после сбоя не удалось. Не подтверждено: Рукав 1 — "
                    "Сетевой адрес. Не отправлено: ",
         2},
        // The backup read unanswered too: told in the note, and the write's failure as above.
        {"write after a backup", 12345, -1,
         [&] { return WriteAllCommand(Dev, Rows, Canal, "54321", true, nullptr, {&History}); },
         NoDevice + ". Считать конфигурацию после сбоя не удалось. ", 3},
        // The backup read answered: the device is there, then goes silent.
        {"write, silent after the backup", 12345, 6,
         [&] { return WriteAllCommand(Dev, Rows, Canal, "12345", true, nullptr, {&History}); },
         NoAnswer + ". Считать конфигурацию после сбоя не удалось. ", 8},
        // Hose 1 answers under the ID, hose 2 (ID + 1) does not.
        {"hose 2 silent", 54320, -1, [&] { return ReadAllCommand(Dev, Rows, Canal, "54321"); },
         NoAnswer, 4},
        {"no ID entered", 12345, 0, [&] { return ReadAllCommand(Dev, Rows, Canal, ""); }, NoAnswer,
         1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        ResetDevice();
        Sim.WithState([&](TSimState& S) { S.ID = C.DeviceId; });
        AfterExchange = [&](size_t N) {
            if (static_cast<int>(N) == C.SilentAfter)
                Sim.WithState([](TSimState& S) { S.Fault = TSimFault::sfSilence; });
        };
        if (C.SilentAfter == 0) Sim.WithState([](TSimState& S) { S.Fault = TSimFault::sfSilence; });
        Sent.clear();
        const TCommandResult R = C.Run();
        AfterExchange = nullptr;
        EXPECT_FALSE(R.Ok);
        EXPECT_EQ(R.Status.substr(0, C.Start.size()), C.Start) << R.Status;
        EXPECT_EQ(R.Status == C.Start, C.Start.back() != ' ') << R.Status;
        EXPECT_EQ(Sent.size(), C.Requests);
        EXPECT_TRUE(PortClosed());
    }
}

// A write's entries carry the version of the device written when it is known (read with its ID,
// by this command or one before), never another device's.
TEST_F(HistoryCommands, WrittenEntriesCarryTheVersionOfTheDevice) {
    const struct {
        const char* Name;
        std::string ReadId;  // the ID field of the read before
        std::string Version;
    } Cases[] = {
        {"ID read from the line, version with it", "", "3.11"},
        {"ID entered: no version read", "12345", ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::filesystem::remove_all(Dir);
        Dev.ID = 0;
        Dev.SoftVersion.clear();
        ResetDevice();
        ASSERT_TRUE(ReadAllCommand(Dev, Rows, Canal, C.ReadId).Ok);
        Cell(0, 1) = "9";
        for (const bool Verify : {true, false}) {
            const TCommandResult R =
                WriteAllCommand(Dev, Rows, Canal, "12345", Verify, nullptr, {&History});
            ASSERT_TRUE(R.Ok) << R.Status;
        }
        const auto K = Kept();
        ASSERT_FALSE(K.empty());
        for (const auto& [Kind, Table] : K) EXPECT_EQ(Table.Version, C.Version);
        EXPECT_EQ(K.back().first, THistoryKind::hkWritten);
    }
    // Another ID written: the version read is not its own.
    std::filesystem::remove_all(Dir);
    ResetDevice();
    ASSERT_TRUE(ReadAllCommand(Dev, Rows, Canal, "").Ok);
    Sim.WithState([](TSimState& S) { S.ID = 777; });
    ASSERT_TRUE(WriteAllCommand(Dev, Rows, Canal, "777", false, nullptr, {&History}).Ok);
    bool Any = false;
    for (const THistoryEntry& E : History.List(777)) {
        THistoryTable T;
        std::string Error;
        ASSERT_TRUE(ReadHistoryEntry(E.Path, T, Error)) << Error;
        EXPECT_EQ(T.Version, "");
        Any = true;
    }
    EXPECT_TRUE(Any);
}

// A write that fails part-way keeps what it read back: the device's configuration after it.
TEST_F(HistoryCommands, AFailedWriteKeepsWhatTheDeviceHoldsAfterIt) {
    ReadTable();
    Cell(0, 1) = "9";
    Cell(0, 2) = "8";
    FailAt = static_cast<int>(ReadRequests().size()) + 2;  // the second request of the write
    FailCode = kvr::Nak;
    ResetDevice();
    const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345", true, nullptr, {&History});
    EXPECT_FALSE(R.Ok);
    const auto K = Kept();
    ASSERT_EQ(K.size(), 2U);
    EXPECT_EQ(K[1].first, THistoryKind::hkRead);
    EXPECT_EQ(
        HistoryChanges(K[0].second, K[1].second),
        std::vector<std::string>{"Рукав 1: Сетевой адрес " + K[0].second.Cells[0][0] + " → 9"});
}

// A success names only what the device holds: the values of a hose switched off are not sent,
// named as not written and left bold; the table then shows what the device was read back with
// (its counter "недоступно"), and the history keeps that. Unverified, the same cells are left.
TEST_F(HistoryCommands, AWriteNamesTheValuesOfAHoseSwitchedOffAsNotWritten) {
    const std::string Left =
        "Не записано: Рукав 2 — " + kCount + ", " + kFormat + " (рукав отключен)";
    for (const bool Verify : {true, false}) {
        SCOPED_TRACE(Verify);
        ResetDevice();
        std::filesystem::remove_all(Dir);
        ReadTable();
        Cell(1, 2) = "отключен";
        Cell(3, 2) = "2 табло";
        const TCommandResult R =
            WriteAllCommand(Dev, Rows, Canal, "12345", Verify, nullptr, {&History, false});
        ASSERT_TRUE(R.Ok) << R.Status;
        EXPECT_FALSE(R.Unconfirmed);
        EXPECT_EQ(
            R.Status,
            (Verify ? "Конфигурация записана и проверена. " : "Конфигурация записана. ") + Left);
        EXPECT_EQ(Sim.Snapshot().Hoses[1].Mode, 0);
        EXPECT_EQ(Sim.Snapshot().Hoses[1].Regs[kvp::RegDisplays], "1");
        AcceptCells(Rows, R.Accepted);
        EXPECT_EQ(Cell(3, 2), "2 табло");
        EXPECT_TRUE(Rows.IsBold(3, 2));
        EXPECT_FALSE(Rows.IsBold(1, 2));
        if (Verify) {
            EXPECT_EQ(Cell(2, 2), kUnavailable);
        }
        const auto K = Kept();
        ASSERT_EQ(K.size(), 1U);
        EXPECT_EQ(K[0].first, THistoryKind::hkWritten);
        EXPECT_EQ(K[0].second.Cells[3][1], kUnavailable);
        EXPECT_EQ(K[0].second.Cells[4][1], kUnavailable);
    }
}

// A verifying read that does not bring a value (refused) cannot confirm it: the write, whose
// every step the device acknowledged, succeeds as written but not confirmed, and says what.
TEST_F(Commands, AWriteWhoseReadBackIsRefusedIsWrittenNotConfirmed) {
    ReadTable();
    Cell(3, 1) = "2 табло";
    FailAt = 8 + 3;  // the read back's registers of hose 1
    FailCode = kvr::Nak;
    const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345");
    FailAt = 0;
    ASSERT_TRUE(R.Ok) << R.Status;
    EXPECT_TRUE(R.Unconfirmed);
    EXPECT_EQ(R.Status, "Конфигурация записана. Не подтверждено чтением: Рукав 1 — " + kCount +
                            ", " + kFormat);
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Regs[kvp::RegDisplays], "2");
    EXPECT_EQ(Cell(3, 1), "2 табло");  // as acknowledged, not "---"
    EXPECT_FALSE(Rows.IsBold(3, 1));
}

// "Сравнить с устройством": the device read, every cell that differs named, nothing written; an
// empty cell and the litre counter are not compared.
TEST_F(HistoryCommands, CompareNamesTheCellsThatDifferAndWritesNothing) {
    ReadTable();
    const std::vector<TBytes> Read = ReadRequests();
    const TCommandResult Same = CompareCommand(Dev, Rows, Canal, "12345", nullptr, {&History});
    ASSERT_TRUE(Same.Ok) << Same.Status;
    EXPECT_EQ(Same.Status, "Таблица совпадает с устройством");
    EXPECT_TRUE(Same.Differences.empty());
    EXPECT_EQ(Sent, Read);
    ASSERT_EQ(Kept().size(), 1U);

    const std::string Address2 = Cell(0, 2);
    Cell(0, 2) = "77";
    Cell(3, 1) = "2 табло";
    Cell(2, 1) = "123";  // the counter
    Cell(4, 2) = "";
    const TSimState Before = Sim.Snapshot();
    Sent.clear();
    const TCommandResult R = CompareCommand(Dev, Rows, Canal, "12345");
    ASSERT_TRUE(R.Ok);
    EXPECT_EQ(Sent, Read);
    const std::vector<TCellDifference> Expected = {{0, 2, "77", Address2},
                                                   {3, 1, "2 табло", "1 табло"}};
    EXPECT_EQ(R.Differences, Expected);
    EXPECT_EQ(R.Status,
              "Отличается от устройства (2): Рукав 2 — Сетевой адрес: в таблице «77», "
              "в устройстве «" +
                  Address2 + "»; Рукав 1 — " + kCount +
                  ": в таблице «2 табло», в устройстве «1 табло»");
    EXPECT_EQ(Cell(0, 2), "77");  // the table stays
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Addr, Before.Hoses[0].Addr);
    EXPECT_EQ(Sim.Snapshot().Hoses[1].Addr, Before.Hoses[1].Addr);
}

// The simulator's port names are the ones its port factory serves, and no other.
TEST(HistorySource, TheSimulatorsHistoryIsThatOfTheNamesTheSimulatorServes) {
    const struct {
        std::string Port;
        bool Simulator;
    } Cases[] = {{kSimPortName, true}, {"СИМУЛЯТОР", true},   {"симулятор", true},
                 {"sim", true},        {"SIM", false},        {"Sim", false},
                 {"simulator", false}, {"COM1", false},       {"/dev/ttyUSB0", false},
                 {"/dev/sim", false},  {"Симулятор ", false}, {"", false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Port);
        EXPECT_EQ(IsSimPortName(C.Port), C.Simulator);
        EXPECT_EQ(HistorySourceOf(C.Port),
                  C.Simulator ? THistorySource::hsSimulator : THistorySource::hsDevice);
    }
}

// What a command on the simulator's port reads and writes is kept in the simulator's folder of
// its ID, never among the entries of a device of the same ID; on any other port in the device's.
TEST_F(HistoryCommands, TheSimulatorsEntriesAreKeptApartFromADevicesOfTheSameId) {
    const struct {
        std::string Port;
        THistorySource Source;
        const char* Folder;
    } Cases[] = {{kSimPortName, THistorySource::hsSimulator, "sim-12345"},
                 {"sim", THistorySource::hsSimulator, "sim-12345"},
                 {kDevicePort, THistorySource::hsDevice, "12345"},
                 {"COM3", THistorySource::hsDevice, "12345"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Port);
        ResetDevice();
        std::filesystem::remove_all(Dir);
        Canal.ComPort().Port = C.Port;
        ASSERT_TRUE(ReadAllCommand(Dev, Rows, Canal, "", nullptr, {&History}).Ok);
        Cell(0, 2) = "7";
        const TCommandResult W =
            WriteAllCommand(Dev, Rows, Canal, "12345", true, nullptr, {&History});
        ASSERT_TRUE(W.Ok) << W.Status;
        EXPECT_EQ(W.HistoryNote, "");
        // The device changed since: the comparison's reading is a new one.
        Sim.WithState([](TSimState& S) { S.Hoses[0].Addr = 4; });
        ASSERT_TRUE(CompareCommand(Dev, Rows, Canal, "12345", nullptr, {&History}).Ok);
        const auto K = Kept(C.Source);
        ASSERT_EQ(K.size(), 3U);
        EXPECT_EQ(K[0].first, THistoryKind::hkRead);
        EXPECT_EQ(K[1].first, THistoryKind::hkWritten);
        EXPECT_EQ(K[1].second.Cells[0][1], "7");
        EXPECT_EQ(K[2].first, THistoryKind::hkRead);
        EXPECT_EQ(K[2].second.Cells[0][0], "4");
        EXPECT_EQ(History.Folders(), (std::vector<THistoryDevice>{{12345, C.Source}}));
        for (const THistoryEntry& E : History.List(THistoryDevice{12345, C.Source}))
            EXPECT_EQ(E.Path.parent_path(), Dir / C.Folder);
    }
}

}  // namespace

// A control that records every step told and asks for a cancel once CancelAfter exchanges have
// been told (0: before the first).
class ControlledCommands : public Commands {
protected:
    ControlledCommands() {
        Control.Progress = [this](const std::string& Step) {
            Steps.push_back(Step);
            if (static_cast<int>(Steps.size()) == CancelAfter) Control.Cancel = true;
        };
    }
    void CancelAfterExchanges(int N) {
        CancelAfter = N;
        Control.Cancel = N == 0;
    }
    TCommandControl Control;
    std::vector<std::string> Steps;
    int CancelAfter = -1;
};

// One step told before every exchange, in the words of the status line.
TEST_F(ControlledCommands, EveryExchangeIsToldAsItsStep) {
    const std::string Id = "Чтение ID-номера…", Version = "Чтение версии ПО…";
    const std::string R1 = "Чтение рукава 1…", R2 = "Чтение рукава 2…";
    const std::string W1 = "Запись рукава 1…", W2 = "Запись рукава 2…";
    const std::string V1 = "Проверка рукава 1…", V2 = "Проверка рукава 2…";
    ASSERT_TRUE(ReadAllCommand(Dev, Rows, Canal, "", &Control).Ok);
    EXPECT_EQ(Steps, (std::vector<std::string>{Id, R1, Version, R1, R1, R1, R2, R2, R2}));
    EXPECT_EQ(Steps.size(), Sent.size());

    Steps.clear();
    Sim.WithState([](TSimState& S) { S.Hoses[0].Mode = 0; });  // the version through hose 2
    ASSERT_TRUE(ReadVersionCommand(Dev, Canal, "", &Control).Ok);
    EXPECT_EQ(Steps, (std::vector<std::string>{Id, R1, R2, Version}));

    ResetDevice();
    ReadTable();
    Steps.clear();
    ASSERT_TRUE(WriteAllCommand(Dev, Rows, Canal, "12345", true, &Control).Ok);
    EXPECT_EQ(Steps,
              (std::vector<std::string>{W1, W2, W1, W1, W1, W2, W2, W2, V1, V1, V1, V2, V2, V2}));
    EXPECT_EQ(Steps.size(), Sent.size());
    EXPECT_FALSE(Canal.HasBeforeExchange());  // the command's hook goes with it
    EXPECT_FALSE(Canal.HasCancel());
}

// A cancel stops a read before its next exchange: nothing more is sent, the table stays.
TEST_F(ControlledCommands, CancelledReadStopsBeforeTheNextExchange) {
    for (const int After : {0, 1, 2, 5}) {
        SCOPED_TRACE(After);
        Rows.Rows[0].Cur = {"old", "old"};
        Sent.clear();
        Steps.clear();
        const int Before = Sim.Snapshot().Requests;
        CancelAfterExchanges(After);
        const TCommandResult R = ReadAllCommand(Dev, Rows, Canal, "12345", &Control);
        EXPECT_FALSE(R.Ok);
        EXPECT_TRUE(R.Cancelled);
        EXPECT_EQ(R.Status, "Прервано пользователем. Таблица не изменена");
        EXPECT_FALSE(R.TableFilled);
        EXPECT_EQ(Sim.Snapshot().Requests - Before, After);
        EXPECT_EQ(Steps.size(), static_cast<size_t>(After));
        EXPECT_EQ(Rows.Rows[0].Cur, (std::array<std::string, 2>{"old", "old"}));
        EXPECT_TRUE(PortClosed());
    }
}

// A write cancelled during its backup read stops there: nothing is written and nothing kept.
TEST_F(ControlledCommands, AWriteCancelledDuringItsBackupReadWritesNothing) {
    const std::filesystem::path Dir = TestFolder("kv-history-cancel");
    std::filesystem::remove_all(Dir);
    const THistory History(Dir);
    ASSERT_TRUE(ReadAllCommand(Dev, Rows, Canal, "").Ok);
    Rows.Rows[0].Cur[0] = "9";
    for (const int After : {0, 2}) {
        SCOPED_TRACE(After);
        const TSimState Before = Sim.Snapshot();
        CancelAfterExchanges(After);
        const TCommandResult R =
            WriteAllCommand(Dev, Rows, Canal, "12345", true, &Control, {&History});
        EXPECT_FALSE(R.Ok);
        EXPECT_TRUE(R.Cancelled);
        EXPECT_EQ(R.Status, "Прервано пользователем. Ничего не записано");
        EXPECT_EQ(R.HistoryNote, "");
        EXPECT_TRUE(R.Steps.empty());
        EXPECT_EQ(Sim.Snapshot().Requests - Before.Requests, After);
        EXPECT_EQ(Sim.Snapshot().Hoses[0].Addr, Before.Hoses[0].Addr);
        EXPECT_TRUE(History.Folders().empty());
        EXPECT_TRUE(PortClosed());
    }
    std::error_code Ignored;
    std::filesystem::remove_all(Dir, Ignored);
}

// "Считать" cancelled after the ID came: the ID is shown, the version field is kept.
TEST_F(ControlledCommands, ReadIdCancelledAfterTheIdKeepsTheVersionField) {
    CancelAfterExchanges(1);
    const TCommandResult R = ReadIDCommand(Dev, Canal, &Control);
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(R.Cancelled);
    EXPECT_EQ(R.Status, "Прервано пользователем");
    EXPECT_EQ(R.IdField, Set("12345"));
    EXPECT_EQ(R.Version, kKeep);
    EXPECT_EQ(Sim.Snapshot().Requests, 1);
}

// A cancelled write that sent anything reads back what the device holds, the cancel
// notwithstanding; one cancelled before its first request sends nothing more.
TEST_F(ControlledCommands, CancelledWriteSaysWhatTheDeviceHolds) {
    const struct {
        int After;
        std::string Status;
        std::set<std::pair<int32_t, int32_t>> StillBold;  // the edits the device did not take
    } Cases[] = {
        {0, "Прервано пользователем. Ничего не записано", {{0, 1}, {0, 2}}},
        {1,
         "Прервано пользователем. Считано из устройства. Не записано: Рукав 2 — Сетевой адрес "
         "(в устройстве «2»)",
         {{0, 2}}},
        {3, "Прервано пользователем. Считано из устройства. Записано всё", {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.After);
        ResetDevice();
        ReadTable();
        Cell(0, 1) = "7";
        Cell(0, 2) = "8";
        Steps.clear();
        CancelAfterExchanges(C.After);
        const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345", true, &Control);
        EXPECT_FALSE(R.Ok);
        EXPECT_TRUE(R.Cancelled);
        EXPECT_EQ(R.Status, C.Status);
        AcceptCells(Rows, R.Accepted);
        for (int32_t Node = 0; Node < static_cast<int32_t>(Rows.Rows.size()); ++Node)
            for (int32_t Column = 1; Column <= 2; ++Column)
                EXPECT_EQ(Rows.IsBold(Node, Column), C.StillBold.count({Node, Column}) == 1)
                    << Node << "," << Column;
        EXPECT_EQ(Sim.Snapshot().Hoses[0].Addr, C.After >= 1 ? 7 : 1);
        EXPECT_EQ(Sim.Snapshot().Hoses[1].Addr, C.After >= 2 ? 8 : 2);
        // The write's requests before the cancel, then the read of both hoses.
        EXPECT_EQ(Steps.size(), static_cast<size_t>(C.After == 0 ? 0 : C.After + 6));
        EXPECT_TRUE(PortClosed());
    }
}

namespace {

// The commands over a line the test shapes: echo, stray bytes, replies sent twice or late, a
// device that does not hear; never a wrong outcome reported as success.
class LineCommands : public ::testing::Test {
protected:
    LineCommands() {
        Canal.ComPort().SetFactory(Line.Factory());
        Canal.ComPort().Port = "line";
        Canal.Log().Lines = &Log;
    }
    // A read of everything from a copy of the device as it is now, on no line at all.
    TDev& ReadTheDevice() {
        Copy.WithState([this](TSimState& S) { S = Sim.Snapshot(); });
        Reader.ID = Sim.Snapshot().ID;
        EXPECT_EQ(Reader.ReadAll(), kvr::Ok);
        return Reader;
    }
    // The table as the device holds it, with hose 1's address set to Addr1.
    void TableOfTheDevice(const std::string& Addr1) {
        Dev.Rk = ReadTheDevice().Rk;
        Rows.FillTree();
        Rows.Rows[0].Cur[0] = Addr1;
    }
    // The rows a read of the device gives, to compare with what a command reports.
    std::vector<std::array<std::string, 2>> DeviceRows() {
        TRows R(ReadTheDevice());
        R.FillTree();
        std::vector<std::array<std::string, 2>> Cells;
        for (const TRowData& D : R.Rows) Cells.push_back(D.Cur);
        return Cells;
    }
    std::vector<std::array<std::string, 2>> TableRows() const {
        std::vector<std::array<std::string, 2>> Cells;
        for (const TRowData& D : Rows.Rows) Cells.push_back(D.Cur);
        return Cells;
    }

    TFakeClock Clock{1000};
    TSimulator Sim;
    TLinePort Line{Sim, Clock};
    TCanal Canal{Clock};
    TRecordedLines Log;
    TDev Dev{[this](const TBytes& Q, TBytes& A) { return Canal.Exchange(Q, A); }};
    TRows Rows{Dev};
    TSimulator Copy;
    TDev Reader{[this](const TBytes& Q, TBytes& A) {
        A = Copy.Answer(Q);
        return kvr::Ok;
    }};
};

const TBytes kAck(1, static_cast<char>(kvp::Ack));
const TBytes kNak(1, static_cast<char>(kvp::Nak));

// An adapter that hears itself, on a line with no device (or one that refuses): the echo is a
// valid frame, but never the device's answer, so nothing is reported written.
TEST_F(LineCommands, AnEchoIsNeverTheAnswerOfAWrite) {
    Line.EchoRequests = true;
    TableOfTheDevice("9");
    for (const bool Verify : {false, true}) {
        SCOPED_TRACE(Verify);
        Line.Deaf = [](int) { return true; };
        Line.Shape = nullptr;
        TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345", Verify);
        EXPECT_FALSE(R.Ok);
        EXPECT_EQ(R.Status.rfind("Устройство с ID-номером 12345 не отвечает. ", 0), 0u) << R.Status;
        EXPECT_EQ(R.Status.find("Записано"), std::string::npos) << R.Status;
        // The echo then a refusal: refused, and read back the device holds its old address.
        Line.Shape = [](int N, TBytes& Reply, uint32_t&) {
            if (N % 100 == 1) Reply = kNak;  // this write's first request
        };
        Line.Requests = 0;
        const int Before = Line.Requests;
        Line.Deaf = [Before](int N) { return N == Before + 1; };
        R = WriteAllCommand(Dev, Rows, Canal, "12345", Verify);
        EXPECT_FALSE(R.Ok);
        EXPECT_EQ(R.Status,
                  "Невозможно выполнить команду. Считано из устройства. Не записано: Рукав 1 — "
                  "Сетевой адрес (в устройстве «1»)");
        EXPECT_EQ(Sim.Snapshot().Hoses[0].Addr, 1);
        Line.Requests = 0;
    }
    // Each echo is in the log as what it is.
    EXPECT_NE(std::find_if(Log.Lines.begin(), Log.Lines.end(),
                           [](const std::string& L) {
                               return L.find("(эхо запроса)") != std::string::npos;
                           }),
              Log.Lines.end());
}

// A stray ACK right after a complete one never answers the next request, which the device did not
// hear: that write goes unanswered, and reading back shows that it did not take.
TEST_F(LineCommands, AStrayAckCannotConfirmALostWrite) {
    TableOfTheDevice("9");
    Line.Shape = [](int N, TBytes& Reply, uint32_t&) {
        if (N == 2) Reply += kAck;  // after the second address write's ACK
    };
    Line.Deaf = [](int N) { return N == 3; };  // hose 1's mode (unchanged) is not heard
    Rows.Rows[1].Cur[0] = "отключен";          // so that the lost write matters
    const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345");
    EXPECT_FALSE(R.Ok);
    EXPECT_EQ(R.Status,
              "Устройство не отвечает. Считано из устройства. Не записано: Рукав 1 — Режим работы "
              "(в устройстве «включен»)");
    EXPECT_EQ(Sim.Snapshot().Hoses[0].Mode, 1);
}

// Replies sent twice, a garbled reply, a reply later than the quiet line after a time-out: a read
// of everything succeeds with the device's values, and never with another's.
TEST_F(LineCommands, AReadOnATroubledLineReportsOnlyTheDevicesValues) {
    const uint32_t Late = static_cast<uint32_t>(Canal.Timeout() + Canal.GuardTime()) + 20;
    const struct {
        const char* Name;
        std::function<void(int, TBytes&, uint32_t&)> Shape;
        bool Ok;
    } Cases[] = {
        {"a garbled reply",
         [](int N, TBytes& R, uint32_t&) {
             if (N == 3) R[2] ^= 1;
         },
         true},
        {"every reply twice", [](int, TBytes& R, uint32_t&) { R += R; }, true},
        {"the version read's hose 2 address late",
         [Late](int N, TBytes&, uint32_t& Delay) {
             if (N == 3) Delay = Late;
         },
         true},
    };
    Sim.WithState([](TSimState& S) {
        S.Hoses[0].Mode = 0;  // the version is read through hose 2
        S.Hoses[0].Regs[kvp::RegMode] = "0";
    });
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Line.Shape = [&C, First = Line.Requests](int N, TBytes& R, uint32_t& D) {
            C.Shape(N - First, R, D);
        };
        for (auto& Row : Rows.Rows) Row.Cur = {"old", "old"};
        const TCommandResult R = ReadAllCommand(Dev, Rows, Canal, "");
        EXPECT_EQ(R.Ok, C.Ok) << R.Status;
        if (R.Ok) {
            EXPECT_EQ(TableRows(), DeviceRows());
            EXPECT_EQ(R.ID, 12345u);
        } else {
            EXPECT_EQ(Rows.Rows[0].Cur, (std::array<std::string, 2>{"old", "old"}));
        }
        Clock.Advance(1000);
    }
}

// A trouble costs its own exchange, never the whole table: a garbled reply is answered by its
// repeat, a refusal is the device's answer, and a version read that fails in any way is no
// condition of the read (its requests are not repeated, and the table is read once).
TEST_F(LineCommands, ATroubleCostsItsOwnExchange) {
    const TBytes Ack = kAck;
    const struct {
        const char* Name;
        std::function<void(int, TBytes&, uint32_t&)> Shape;
        const char* IdText;
        int Requests;  // a clean read: 6 with the ID, 9 without (ID, hose 1's address, version)
        bool ValuesOfHose1;
    } Cases[] = {
        {"a garbled reply",
         [](int N, TBytes& R, uint32_t&) {
             if (N == 2) R[2] ^= 1;
         },
         "12345", 7, true},
        {"hose 1's registers refused",
         [](int N, TBytes& R, uint32_t&) {
             if (N == 3) R = kNak;
         },
         "12345", 6, false},
        {"the version refused",
         [](int N, TBytes& R, uint32_t&) {
             if (N == 3) R = kNak;
         },
         "", 9, true},
        {"the version acknowledged",
         [Ack](int N, TBytes& R, uint32_t&) {
             if (N == 3) R = Ack;
         },
         "", 9, true},
        {"the version unanswered",
         [](int N, TBytes& R, uint32_t&) {
             if (N == 3) R.clear();
         },
         "", 9, true},
        {"the version odd",
         [](int N, TBytes& R, uint32_t&) {
             if (N == 3) R = EncodeReply("CC1A3");
         },
         "", 9, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Line.Requests = 0;
        Line.Shape = C.Shape;
        const TCommandResult R = ReadAllCommand(Dev, Rows, Canal, C.IdText);
        ASSERT_TRUE(R.Ok) << R.Status;
        EXPECT_EQ(Line.Requests, C.Requests);
        std::vector<std::array<std::string, 2>> Expected = DeviceRows();
        if (!C.ValuesOfHose1) Expected[3][0] = Expected[4][0] = "---";
        EXPECT_EQ(TableRows(), Expected);
        Clock.Advance(1000);
    }
    // "Считать" reads the ID whatever the version's read gives.
    Line.Requests = 0;
    Line.Shape = [](int N, TBytes& R, uint32_t&) {
        if (N == 3) R = kNak;
    };
    const TCommandResult R = ReadIDCommand(Dev, Canal);
    ASSERT_TRUE(R.Ok) << R.Status;
    EXPECT_EQ(R.IdField, Set("12345"));
    EXPECT_EQ(R.Version, kClear);
    EXPECT_EQ(Line.Requests, 3);
}

// A clean read costs nothing extra: one reading.
TEST_F(LineCommands, ACleanReadReadsOnce) {
    ASSERT_TRUE(ReadAllCommand(Dev, Rows, Canal, "12345").Ok);
    EXPECT_EQ(Line.Requests, 6);
}

// "Отмена" during a silent wait of 3 s ends the command within 50 ms: a read leaves the table, a
// write says that its request under way is not confirmed and reads nothing back.
TEST(CancelledCommands, ACancelEndsASilentWaitAtOnce) {
    TCancelAt Clock{1000};
    TSimulator Sim;
    TLinePort Line{Sim, Clock};
    Line.Deaf = [](int) { return true; };
    TCanal Canal{Clock};
    Canal.ComPort().SetFactory(Line.Factory());
    Canal.ComPort().Port = "line";
    Canal.SetTimeout(3000);
    TDev Dev{[&Canal](const TBytes& Q, TBytes& A) { return Canal.Exchange(Q, A); }};
    TRows Rows{Dev};
    for (const bool Write : {false, true}) {
        SCOPED_TRACE(Write ? "write" : "read");
        TCommandControl Control;
        Clock.Flag = &Control.Cancel;
        Clock.At = Clock.Now + 1000;
        Line.Requests = 0;
        Rows.Rows[0].Cur = {"1", "2"};
        Rows.Rows[1].Cur = {"включен", "включен"};
        const TCommandResult R = Write ? WriteAllCommand(Dev, Rows, Canal, "12345", true, &Control)
                                       : ReadAllCommand(Dev, Rows, Canal, "12345", &Control);
        EXPECT_FALSE(R.Ok);
        EXPECT_TRUE(R.Cancelled);
        EXPECT_LE(Clock.Now - Clock.At, 50u);
        EXPECT_EQ(Line.Requests, 1);
        EXPECT_EQ(R.Status,
                  Write ? "Прервано пользователем. Не подтверждено: Рукав 1 — Сетевой адрес. Не "
                          "отправлено: Рукав 1 — Режим работы; Рукав 2 — Сетевой адрес, Режим "
                          "работы"
                        : "Прервано пользователем. Таблица не изменена");
        Clock.Flag = nullptr;
        Clock.Advance(1000);
    }
}

// A write cancelled part-way on a device that takes every request it hears: what the report
// names and what stays bold are what is known. Cancelled while a request waits for its late
// answer: the steps acknowledged on a clean line are written, the one under way is not
// confirmed (the device took it, but nothing said so), the rest were not sent; cancelled between
// two steps: the device is read back.
TEST(CancelledCommands, ACancelledWriteNamesOnlyWhatIsKnown) {
    const std::string Rest1 = kCount + ", " + kFormat;
    const struct {
        int SlowRequest;  // this request of the write is answered after 2 s (0: none)
        int CancelAfter;  // a cancel once this many requests of the write have ended (0: none)
        std::string Status;
        std::array<uint8_t, 2> Addresses;  // what the device holds afterwards
        std::set<std::pair<int32_t, int32_t>> StillBold;
    } Cases[] = {
        {1,
         0,
         "Прервано пользователем. Не подтверждено: Рукав 1 — Сетевой адрес. Не отправлено: Рукав "
         "1 — Режим работы, " +
             Rest1 + "; Рукав 2 — Сетевой адрес, Режим работы, " + Rest1,
         {7, 2},
         {{0, 1}, {0, 2}, {3, 1}}},
        {3,
         0,
         "Прервано пользователем. Записано: Рукав 1 — Сетевой адрес; Рукав 2 — Сетевой адрес. Не "
         "подтверждено: Рукав 1 — Режим работы. Не отправлено: Рукав 1 — " +
             Rest1 + "; Рукав 2 — Режим работы, " + Rest1,
         {7, 8},
         {{3, 1}}},
        {0,
         2,
         "Прервано пользователем. Считано из устройства. Не записано: Рукав 1 — " + kCount +
             " (в устройстве «1 табло»)",
         {7, 8},
         {{3, 1}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Status);
        TCancelAt Clock{1000};
        TSimulator Sim;
        TLinePort Line{Sim, Clock};
        TCanal Canal{Clock};
        Canal.ComPort().SetFactory(Line.Factory());
        Canal.ComPort().Port = "line";
        Canal.SetTimeout(3000);
        TCommandControl Control;
        int Ended = -1;  // the write's requests that have ended; -1 before the write
        TDev Dev{[&](const TBytes& Q, TBytes& A) {
            const int32_t Code = Canal.Exchange(Q, A);
            if (Ended >= 0 && ++Ended == C.CancelAfter) Control.Cancel = true;
            return Code;
        }};
        TRows Rows{Dev};
        ASSERT_TRUE(ReadAllCommand(Dev, Rows, Canal, "12345").Ok);
        Rows.Rows[0].Cur = {"7", "8"};
        Rows.Rows[3].Cur[0] = "2 табло";
        Line.Requests = 0;
        Line.Shape = [&](int N, TBytes&, uint32_t& Delay) {
            if (N != C.SlowRequest) return;
            Delay = 2000;
            Clock.Flag = &Control.Cancel;
            Clock.At = Clock.Now + 100;
        };
        Ended = 0;
        const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345", true, &Control);
        EXPECT_FALSE(R.Ok);
        EXPECT_TRUE(R.Cancelled);
        EXPECT_EQ(R.Status, C.Status);
        const TSimState S = Sim.Snapshot();
        EXPECT_EQ(S.Hoses[0].Addr, C.Addresses[0]);
        EXPECT_EQ(S.Hoses[1].Addr, C.Addresses[1]);
        EXPECT_EQ(S.Hoses[0].Regs.at(64), "1");  // never sent
        AcceptCells(Rows, R.Accepted);
        for (int32_t Node = 0; Node < static_cast<int32_t>(Rows.Rows.size()); ++Node)
            for (int32_t Column = 1; Column <= 2; ++Column)
                EXPECT_EQ(Rows.IsBold(Node, Column), C.StillBold.count({Node, Column}) == 1)
                    << Node << "," << Column;
    }
}

}  // namespace

namespace {

// A read back that does not bring a value (the device refuses the register) cannot tell whether
// the value was written: the step is named as not read, never as not written.
TEST_F(LineCommands, AValueTheReadBackDidNotBringIsNotRead) {
    TableOfTheDevice("9");
    Rows.Rows[3].Cur[0] = "2 табло";
    // The 4th request (hose 1's first value) refused; so is every read of hose 1's values.
    Line.Deaf = [](int N) { return N == 4; };
    Line.Shape = [](int N, TBytes& Reply, uint32_t&) {
        if (N == 4 || N == 7 || N == 13) Reply = kNak;
    };
    const TCommandResult R = WriteAllCommand(Dev, Rows, Canal, "12345");
    EXPECT_FALSE(R.Ok);
    EXPECT_EQ(R.Status,
              "Невозможно выполнить команду. Считано из устройства. Не считано: Рукав 1 — " +
                  kCount + ", " + kFormat);
    EXPECT_EQ(Line.Requests, 10);  // the write's four, then a reading of both hoses
}

}  // namespace
