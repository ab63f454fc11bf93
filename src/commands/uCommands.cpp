// The device commands: one frame around the port, one heading per command, the ID field's rule.
#include "commands/uCommands.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"

namespace kv {

namespace {

const std::string kHeadReadId = "Ошибка при чтении ID-номера";
const std::string kHeadReadVersion = "Ошибка при чтении версии ПО";
const std::string kHeadReadAll = "Ошибка при чтении конфигурации";
const std::string kHeadWriteAll = "Ошибка при записи конфигурации";
const std::string kHeadVerify = "Ошибка при проверке записи";
const std::string kRead = "Конфигурация считана";
const std::string kWritten = "Конфигурация записана";
const std::string kWrittenVerified = "Конфигурация записана и проверена";
const std::string kNotVerified = "Конфигурация записана, но проверить ее не удалось";
const std::array<std::string, 2> kHoseNames = {"Рукав 1", "Рукав 2"};
const std::string kTableKept = "Таблица не изменена";
// The steps in progress, as the status line names them.
const std::string kStepReadId = "Чтение ID-номера…";
const std::string kStepReadVersion = "Чтение версии ПО…";
const std::string kStepExchange = "Обмен с устройством…";
const std::array<std::string, 2> kStepReadHose = {"Чтение рукава 1…", "Чтение рукава 2…"};
const std::array<std::string, 2> kStepWriteHose = {"Запись рукава 1…", "Запись рукава 2…"};
const std::array<std::string, 2> kStepVerifyHose = {"Проверка рукава 1…", "Проверка рукава 2…"};

// Names the step a request belongs to, from the request and what the command has done so far.
class TStepNames {
public:
    explicit TStepNames(const TDev& Dev) : Dev(Dev) {}
    // A write: its requests are Steps in order; Dev.StepsWritten tells which one is next.
    void Writing(const std::vector<TWriteStep>* WriteSteps) { Steps = WriteSteps; }
    void Verifying() {
        Steps = nullptr;
        Verify = true;
    }
    std::string Name(const TBytes& Request) {
        const std::optional<T20Request> R = DecodeRequest(Request);
        if (!R) return kStepExchange;
        switch (R->Kind) {
            case T20RequestKind::ReadIdNumber:
                return kStepReadId;
            case T20RequestKind::ReadAddress:
            case T20RequestKind::WriteAddress:
                Hose = R->ID == Dev.ID ? 0 : 1;  // hose 2 answers under the ID + 1
                break;
            case T20RequestKind::ReadValues:
                if (R->Codes.size() == 1 && R->Codes[0] == kvp::RegVersion) return kStepReadVersion;
                break;
            default:
                break;
        }
        if (Steps != nullptr) {
            if (Dev.StepsWritten < Steps->size()) Hose = (*Steps)[Dev.StepsWritten].Hose;
            return kStepWriteHose[Hose];
        }
        return Verify ? kStepVerifyHose[Hose] : kStepReadHose[Hose];
    }

private:
    const TDev& Dev;
    const std::vector<TWriteStep>* Steps = nullptr;
    bool Verify = false;
    size_t Hose = 0;
};

// Asks the control before each exchange of a command: a cancel stops it, else the step is told.
class TExchangeWatch {
public:
    TExchangeWatch(TCanal& Canal, TCommandControl* Control, TStepNames& Names) : Canal(Canal) {
        if (Control == nullptr) return;
        Canal.BeforeExchange = [Control, &Names](const TBytes& Request) {
            if (Control->Cancel.load()) return false;
            if (Control->Progress) Control->Progress(Names.Name(Request));
            return true;
        };
    }
    ~TExchangeWatch() { Canal.BeforeExchange = nullptr; }
    TExchangeWatch(const TExchangeWatch&) = delete;
    TExchangeWatch& operator=(const TExchangeWatch&) = delete;

private:
    TCanal& Canal;
};

// Closes the port when a command's steps end, however they end.
class TPortCloser {
public:
    explicit TPortCloser(TComPort& Port) : Port(Port) {}
    ~TPortCloser() { Port.Close(); }
    TPortCloser(const TPortCloser&) = delete;
    TPortCloser& operator=(const TPortCloser&) = delete;

private:
    TComPort& Port;
};

// A command's steps: they fill in the result and say whether all of them succeeded.
using TSteps = std::function<bool(TCommandResult&)>;

// Opens the port, runs Steps with the control watching every exchange and closes the port; a
// port that cannot be opened, or an exception of a step, ends the command with its message.
TCommandResult RunOnPort(TCanal& Canal, TCommandControl* Control, TStepNames& Names,
                         const TSteps& Steps) {
    TCommandResult R;
    const TExchangeWatch Watch(Canal, Control, Names);
    try {
        Canal.ComPort->Open();
        R.Opened = true;
        const TPortCloser Closer(*Canal.ComPort);
        R.Ok = Steps(R);
    } catch (const EComPort& E) {
        R.Ok = false;
        R.Status = WithPortErrorCause(
            E.what(), E.Code, R.Opened ? TPortStage::stExchange : TPortStage::stOpen, E.Group);
    } catch (const std::exception& E) {
        R.Ok = false;
        R.Status = E.what();
    }
    return R;
}

// The status text of a failed device operation: the code's message with the command's heading,
// then Addition (what the failure leaves behind, "" for nothing). Every failed device operation of
// every command is told by this one function.
std::string FailureStatus(int32_t Code, const std::string& Heading, const TCanal& Canal,
                          const std::string& Addition) {
    std::string Text = ResultText(Code, Heading);
    // The port's own reason for a failed exchange, right after the code's text.
    if (Code == kvr::Exception && !Canal.LastPortError().empty())
        Text += ": " + WithPortErrorCause(Canal.LastPortError(), Canal.LastPortErrorCode(),
                                          TPortStage::stExchange);
    if (!Addition.empty()) Text += ". " + Addition;
    return Text;
}

// True for success; otherwise false, with the message of the failed device operation.
bool Succeeded(int32_t Code, const std::string& Heading, const TCanal& Canal, TCommandResult& R,
               const std::string& Addition = {}) {
    if (Code == kvr::Ok) return true;
    R.Cancelled = Code == kvr::Cancelled;
    R.Status = FailureStatus(Code, Heading, Canal, Addition);
    return false;
}

TFieldUpdate SetTo(std::string Text) {
    return {TFieldChange::fcSet, std::move(Text)};
}

// The ID field's number into the device and N; 0 (an empty field or 0) lets the device ask the
// line for its ID. A field with a text that is no number refuses the command: false, with its
// message, and nothing is sent.
bool TakeIdField(TDev& Dev, const std::string& IdText, TCommandResult& R, uint32_t& N) {
    if (!IdText.empty() && !IsIdFieldNumber(IdText)) {
        R.Status = kBadIdText;
        return false;
    }
    N = IdFieldNumber(IdText);
    Dev.ID = N;
    return true;
}

// The table's node of a write step's row.
size_t NodeOf(const TRows& Rows, const TWriteStep& Step) {
    const int32_t RowIndex = Step.Kind == TWriteStep::wsAddress ? -3
                             : Step.Kind == TWriteStep::wsMode  ? -2
                                                                : Step.Par;
    for (size_t n = 0; n < Rows.Rows.size(); ++n)
        if (Rows.Rows[n].RowIndex == RowIndex) return n;
    return 0;
}

// Write steps by hose, as the table names them: "Рукав 1 — Сетевой адрес, Режим работы; Рукав 2 —
// Сетевой адрес".
std::string StepsText(const TRows& Rows, const std::vector<TWriteStep>& Steps) {
    std::string Text;
    for (size_t h = 0; h < kHoseNames.size(); ++h) {
        std::string Names;
        for (const TWriteStep& S : Steps) {
            if (S.Hose != h) continue;
            if (!Names.empty()) Names += ", ";
            Names += Rows.RowText(static_cast<int32_t>(NodeOf(Rows, S)));
        }
        if (Names.empty()) continue;
        if (!Text.empty()) Text += "; ";
        Text += kHoseNames[h] + " — " + Names;
    }
    return Text;
}

// What a write that failed at step Written with Code leaves in the device: the steps it took, the
// failed one when the device may have taken it (only a refusal, or a cancel before it was sent,
// says it did not), and those never sent.
std::string WriteProgressText(const TRows& Rows, const std::vector<TWriteStep>& Steps,
                              size_t Written, int32_t Code) {
    Written = std::min(Written, Steps.size());
    const bool Refused = Code == kvr::Nak || Code == kvr::Can || Code == kvr::Cancelled;
    const auto Failed = Steps.begin() + static_cast<std::ptrdiff_t>(Written);
    const std::vector<TWriteStep> Done(Steps.begin(), Failed);
    std::vector<TWriteStep> Unknown;
    if (!Refused && Failed != Steps.end()) Unknown.push_back(*Failed);
    const std::vector<TWriteStep> NotSent(Failed + (Unknown.empty() ? 0 : 1), Steps.end());
    if (Done.empty() && Unknown.empty()) return "Ничего не записано";
    std::string Text;
    const auto Add = [&](const std::string& Title, const std::vector<TWriteStep>& Part) {
        if (Part.empty()) return;
        if (!Text.empty()) Text += ". ";
        Text += Title + ": " + StepsText(Rows, Part);
    };
    Add("Записано", Done);
    Add("Не подтверждено", Unknown);
    Add("Не записано", NotSent);
    return Text;
}

// Reads the configuration back and names every written cell whose value the device does not
// hold, as the table shows the two values; Dev's hose records stay those written. Differences is
// empty when the device holds everything.
int32_t VerifyWrite(TDev& Dev, const TRows& Rows, const std::vector<TWriteStep>& Steps,
                    std::string& Differences) {
    TRows Expected(Dev);
    Expected.FillTree();
    const std::array<TRk, 2> Written = Dev.Rk;
    const int32_t Code = Dev.ReadAll();
    TRows Found(Dev);
    Found.FillTree();
    Dev.Rk = Written;
    if (Code != kvr::Ok) return Code;
    for (const TWriteStep& S : Steps) {
        const size_t Node = NodeOf(Rows, S);
        const std::string& Want = Expected.Rows[Node].Cur[S.Hose];
        const std::string& Got = Found.Rows[Node].Cur[S.Hose];
        if (Want == Got) continue;
        if (!Differences.empty()) Differences += "; ";
        Differences += kHoseNames[S.Hose];
        Differences += " — ";
        Differences += Rows.RowText(static_cast<int32_t>(Node));
        Differences += ": записано «" + Want;
        Differences += "», в устройстве «" + Got;
        Differences += "»";
    }
    return kvr::Ok;
}

// Every hose cell of the rows with its text.
std::vector<TAcceptedCell> AllCells(const TRows& Rows) {
    std::vector<TAcceptedCell> Cells;
    for (size_t n = 0; n < Rows.Rows.size(); ++n)
        for (int32_t Column = 1; Column <= 2; ++Column)
            Cells.push_back({static_cast<int32_t>(n), Column,
                             Rows.Rows[n].Cur[static_cast<size_t>(Column - 1)]});
    return Cells;
}

}  // namespace

TCommandResult ReadIDCommand(TDev& Dev, TCanal& Canal, TCommandControl* Control) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&Dev, &Canal](TCommandResult& R) {
        if (!Succeeded(Dev.ReadID(), kHeadReadId, Canal, R)) return false;
        R.ID = Dev.ID;
        R.IdField = SetTo(IdFieldText(Dev.ID));
        const int32_t Code = Dev.ReadVersion();
        // A cancelled version read leaves the field and says so; any other failure empties it.
        if (Code == kvr::Cancelled) return Succeeded(Code, kHeadReadVersion, Canal, R);
        R.Version =
            Code == kvr::Ok ? SetTo(Dev.SoftVersion) : TFieldUpdate{TFieldChange::fcClear, {}};
        return true;
    });
}

TCommandResult ReadVersionCommand(TDev& Dev, TCanal& Canal, const std::string& IdText,
                                  TCommandControl* Control) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&](TCommandResult& R) {
        uint32_t N = 0;
        if (!TakeIdField(Dev, IdText, R, N)) return false;
        const int32_t Code = Dev.ReadVersion();
        if (N == 0 && Dev.ID != 0) R.IdField = SetTo(IdFieldText(Dev.ID));
        if (!Succeeded(Code, kHeadReadVersion, Canal, R)) return false;
        R.ID = Dev.ID;
        R.Version = SetTo(Dev.SoftVersion);
        return true;
    });
}

TCommandResult ReadAllCommand(TDev& Dev, TRows& Rows, TCanal& Canal, const std::string& IdText,
                              TCommandControl* Control) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&](TCommandResult& R) {
        uint32_t N = 0;
        if (!TakeIdField(Dev, IdText, R, N)) return false;
        if (const int32_t Code = Dev.ReadAll(); Code != kvr::Ok)
            return Succeeded(Code, kHeadReadAll, Canal, R,
                             Code == kvr::Cancelled ? kTableKept : std::string());
        R.ID = Dev.ID;
        // The version is known only when the read looked for the ID itself.
        if (N == 0) {
            R.IdField = SetTo(IdFieldText(Dev.ID));
            R.Version = SetTo(Dev.SoftVersion);
        }
        Rows.FillTree();
        R.TableFilled = true;
        R.Status = kRead;
        return true;
    });
}

TCommandResult WriteAllCommand(TDev& Dev, TRows& Rows, TCanal& Canal, const std::string& IdText,
                               bool Verify, TCommandControl* Control) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&](TCommandResult& R) {
        if (std::string Message = Rows.CheckInput(IdText); !Message.empty()) {
            R.Status = std::move(Message);
            return false;
        }
        std::vector<TAcceptedCell> Written = AllCells(Rows);
        const std::vector<TWriteStep> Steps = Dev.WriteSteps();
        Names.Writing(&Steps);
        if (const int32_t Code = Dev.WriteAll(); Code != kvr::Ok)
            return Succeeded(Code, kHeadWriteAll, Canal, R,
                             WriteProgressText(Rows, Steps, Dev.StepsWritten, Code));
        if (Verify) {
            Names.Verifying();
            std::string Differences;
            if (!Succeeded(VerifyWrite(Dev, Rows, Steps, Differences), kHeadVerify, Canal, R,
                           kNotVerified))
                return false;
            if (!Differences.empty()) {
                R.Status = kHeadVerify + ": " + Differences;
                return false;
            }
        }
        R.ID = Dev.ID;
        R.Accepted = std::move(Written);
        R.Status = Verify ? kWrittenVerified : kWritten;
        return true;
    });
}

void AcceptCells(TRows& Rows, const std::vector<TAcceptedCell>& Cells) {
    for (const TAcceptedCell& C : Cells) {
        if (C.Node < 0 || static_cast<size_t>(C.Node) >= Rows.Rows.size()) continue;
        if (C.Column != 1 && C.Column != 2) continue;
        Rows.Rows[static_cast<size_t>(C.Node)].Orig[static_cast<size_t>(C.Column - 1)] = C.Text;
    }
}

}  // namespace kv
