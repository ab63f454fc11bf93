// The device commands: one frame around the port, one heading per command, the ID field's rule.
#include "commands/uCommands.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "common/uCommonUtils.h"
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
const std::string kNotReadBack = "Не подтверждено чтением";
const std::array<std::string, 2> kHoseNames = {"Рукав 1", "Рукав 2"};
const std::string kTableKept = "Таблица не изменена";
const std::string kReadBackFailed = "Считать конфигурацию после сбоя не удалось";
const std::string kReadBackDone = "Считано из устройства";
const std::string kHeadCompare = "Ошибка при сравнении с устройством";
const std::string kSameAsDevice = "Таблица совпадает с устройством";
const std::string kDiffersFromDevice = "Отличается от устройства";
const std::string kBackupNotRead = "конфигурация до записи не считана: ";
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
        Canal.SetCancel(&Control->Cancel);
        Canal.SetBeforeExchange([this, Control, &Names](const TBytes& Request) {
            if (this->Canal.HasCancel() && Control->Cancel.load()) return false;
            if (Control->Progress) Control->Progress(Names.Name(Request));
            return true;
        });
    }
    ~TExchangeWatch() {
        Canal.SetBeforeExchange(nullptr);
        Canal.SetCancel(nullptr);
    }
    // From here on a cancel is not heard: what the command still does must be done.
    void IgnoreCancel() { Canal.SetCancel(nullptr); }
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
using TSteps = std::function<bool(TCommandResult&, TExchangeWatch&)>;

// Opens the port, runs Steps with the control watching every exchange and closes the port; a
// port that cannot be opened, or an exception of a step, ends the command with its message. A
// failure during which echo suppression dropped bytes that were not the request says so.
TCommandResult RunOnPort(TCanal& Canal, TCommandControl* Control, TStepNames& Names,
                         const TSteps& Steps) {
    TCommandResult R;
    TExchangeWatch Watch(Canal, Control, Names);
    const uint32_t EchoMissing = Canal.Events().EchoMissing;
    try {
        Canal.ComPort().Open();
        R.Opened = true;
        const TPortCloser Closer(Canal.ComPort());
        R.Ok = Steps(R, Watch);
        if (!R.Ok && Canal.Events().EchoMissing != EchoMissing) R.Status += kEchoHint;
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
    // The port's own reason for a failed exchange, or why its answers could not be trusted,
    // right after the code's text.
    if (Code == kvr::Exception && !Canal.LastPortError().empty())
        Text += ": " + WithPortErrorCause(Canal.LastPortError(), Canal.LastPortErrorCode(),
                                          TPortStage::stExchange);
    else if (Code == kvr::Undetermined && !Canal.LastPortError().empty())
        Text += ": " + Canal.LastPortError();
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
    // The version read is that of the device read: another ID is another device.
    if (N != Dev.ID) Dev.SoftVersion.clear();
    Dev.ID = N;
    return true;
}

// True when the first request of an operation for the ID the user gave (N, not 0) went
// unanswered: no device answers under that ID. Before is the channel's count of exchanges before
// the operation; the first request of a read or a write under an ID is addressed by that ID.
bool NoDeviceUnderId(int32_t Code, uint32_t N, const TCanal& Canal, uint32_t Before) {
    return N != 0 && Code == kvr::NoAnswer && Canal.ExchangeCount() == Before + 1;
}

// The failure of a command whose ID no device answers under, with what to try: after a change of
// port or device the ID field may still hold the last device's number.
std::string NoDeviceText(uint32_t ID) {
    return "Устройство с ID-номером " + IdFieldText(ID) + " не отвечает. " + kReadIdHint;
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

// One write step as its request went: its code, and whether the request went out.
struct TStepAnswer {
    int32_t Code = kvr::Ok;
    bool Sent = false;
};

// What the device's answers alone tell of each step of a write that stopped part-way. An ACK is
// taken at its word while no stray bytes came during the write (a garbled reply answered by its
// repeat, or a silence, makes no other answer doubtful); a refusal never is, as a line fault can
// make one and nothing read back says otherwise. A step without an answer (none, a bad one, a
// cancel) may or may not have been taken; a step never sent left the device as it was.
std::vector<TStepReport> ReportFromAnswers(const std::vector<TWriteStep>& Steps,
                                           const std::vector<TStepAnswer>& Answers, bool NoStrays) {
    std::vector<TStepReport> Report;
    for (size_t k = 0; k < Steps.size(); ++k) {
        TStepReport S;
        S.Step = Steps[k];
        const TStepAnswer A = k < Answers.size() ? Answers[k] : TStepAnswer{kvr::Ok, false};
        if (!A.Sent)
            S.State = TStepState::ssNotSent;
        else if (A.Code == kvr::Ok && NoStrays)
            S.State = TStepState::ssWritten;
        else
            S.State = TStepState::ssUnconfirmed;
        Report.push_back(S);
    }
    return Report;
}

// The steps of a report in one state by hose, as the table names them (with the device's text
// where it was read back: "Сетевой адрес (в устройстве «7»)").
std::string StepsText(const TRows& Rows, const std::vector<TStepReport>& Report, TStepState State) {
    std::string Text;
    for (size_t h = 0; h < kHoseNames.size(); ++h) {
        std::string Names;
        for (const TStepReport& S : Report) {
            if (S.Step.Hose != h || S.State != State) continue;
            if (!Names.empty()) Names += ", ";
            Names += Rows.RowText(static_cast<int32_t>(NodeOf(Rows, S.Step)));
            if (S.ReadBack && State == TStepState::ssNotWritten)
                Names += " (в устройстве «" + S.Held + "»)";
        }
        if (Names.empty()) continue;
        if (!Text.empty()) Text += "; ";
        Text += kHoseNames[h] + " — " + Names;
    }
    return Text;
}

// What a report says. Read back: "Считано из устройства. Не записано: …" with what the device
// holds instead (the rest holds what was written), or "… Записано всё". From the answers:
// "Записано: …. Не подтверждено: …. Не отправлено: …", or "Ничего не записано". Each step is
// named by what is known of it: "Не записано" only for a value the device was read back holding
// otherwise, "Не отправлено" for a request the write never sent (the device holds what it held,
// which for a cell not edited is the table's text).
std::string ReportText(const TRows& Rows, const std::vector<TStepReport>& Report) {
    if (!Report.empty() && Report.front().ReadBack) {
        const std::string Differ = StepsText(Rows, Report, TStepState::ssNotWritten);
        const std::string Unread = StepsText(Rows, Report, TStepState::ssUnconfirmed);
        if (Differ.empty() && Unread.empty()) return kReadBackDone + ". Записано всё";
        std::string Text = kReadBackDone;
        if (!Differ.empty()) Text += ". Не записано: " + Differ;
        if (!Unread.empty()) Text += ". Не считано: " + Unread;
        return Text;
    }
    std::string Text;
    const auto Add = [&](const std::string& Title, TStepState State) {
        const std::string Part = StepsText(Rows, Report, State);
        if (Part.empty()) return;
        if (!Text.empty()) Text += ". ";
        Text += Title + ": " + Part;
    };
    Add("Записано", TStepState::ssWritten);
    Add("Не подтверждено", TStepState::ssUnconfirmed);
    if (Text.empty()) return "Ничего не записано";
    Add("Не записано", TStepState::ssNotWritten);
    Add("Не отправлено", TStepState::ssNotSent);
    return Text;
}

// Reads the whole configuration of the device Dev.ID into Table, Dev's ID and hose records left
// as they were. Returns the read's code.
int32_t ReadTable(TDev& Dev, THistoryTable& Table) {
    const std::array<TRk, 2> Held = Dev.Rk;
    const uint32_t ID = Dev.ID;
    const int32_t Code = Dev.ReadAll();
    if (Code == kvr::Ok) {
        TRows Found(Dev);
        Found.FillTree();
        Table = HistoryTableOf(Found, ID, Dev.SoftVersion);
    }
    Dev.Rk = Held;
    Dev.ID = ID;
    return Code;
}

// Reads the configuration back after a write and sets each step of Report from what the device
// holds, as the table shows the two values; Dev's ID and hose records stay those written, Found
// gets what was read. Returns the read's code (Report unchanged when it failed).
int32_t ReadBack(TDev& Dev, const TRows& Rows, std::vector<TStepReport>& Report,
                 std::optional<THistoryTable>& Found) {
    TRows Expected(Dev);
    Expected.FillTree();
    THistoryTable Table;
    if (const int32_t Code = ReadTable(Dev, Table); Code != kvr::Ok) return Code;
    for (TStepReport& S : Report) {
        const size_t Node = NodeOf(Rows, S.Step);
        const std::string& Want = Expected.Rows[Node].Cur[S.Step.Hose];
        const std::string& Held = Table.Cells[Node][S.Step.Hose];
        S.ReadBack = true;
        S.Value = Want;
        // A value the read did not bring ("---", or "недоступно" of a hose switched off) is not
        // known.
        const bool Unread =
            S.Step.Kind == TWriteStep::wsValue && (Held == kNoValue || Held == kUnavailable);
        S.State = Want == Held ? TStepState::ssWritten
                  : Unread     ? TStepState::ssUnconfirmed
                               : TStepState::ssNotWritten;
        S.Held = Want == Held || Unread ? std::string() : Held;
    }
    Found = std::move(Table);
    return kvr::Ok;
}

// A read of the whole configuration for the ID field: the field checked, the device read into
// Dev's records; with the ID asked of the line (N 0) the ID and version fields set. False with
// the failure's status under Heading, with Kept after a cancel ("" for nothing).
bool ReadWholeDevice(TDev& Dev, const TCanal& Canal, const std::string& IdText,
                     const std::string& Heading, const std::string& Kept, TCommandResult& R,
                     uint32_t& N) {
    if (!TakeIdField(Dev, IdText, R, N)) return false;
    const uint32_t Before = Canal.ExchangeCount();
    const int32_t Code = Dev.ReadAll();
    if (NoDeviceUnderId(Code, N, Canal, Before)) {
        R.Status = NoDeviceText(N);
        return false;
    }
    if (!Succeeded(Code, Heading, Canal, R, Code == kvr::Cancelled ? Kept : std::string()))
        return false;
    R.ID = Dev.ID;
    // The version is known only when the read looked for the ID itself.
    if (N == 0) {
        R.IdField = SetTo(IdFieldText(Dev.ID));
        R.Version = SetTo(Dev.SoftVersion);
    }
    return true;
}

// Adds why something was not kept to the result's note.
void AddHistoryNote(TCommandResult& R, const std::string& Note) {
    R.HistoryNote += (R.HistoryNote.empty() ? "" : "; ") + Note;
}

// Keeps Table in the history of Keep, if any, in the folder of the channel's port's source; a
// failure is told in the result's note.
void KeepEntry(const THistoryUse& Keep, const TCanal& Canal, const THistoryTable& Table,
               THistoryKind Kind, TCommandResult& R) {
    if (Keep.History == nullptr) return;
    std::string Error;
    if (!Keep.History->Keep(HistorySourceOf(Canal.ComPort().Port), Table, Kind, HistoryNowMs(),
                            Error))
        AddHistoryNote(R, Error);
}

// The backup before a write: the device's configuration read and kept, Dev's records left as
// the check filled them; Read tells whether the device was read. A read that fails is told in
// the note (the write goes on); a cancel is returned, to stop the command.
int32_t KeepBeforeWrite(TDev& Dev, const TCanal& Canal, const THistoryUse& Keep, TCommandResult& R,
                        bool& Read) {
    Read = false;
    if (Keep.History == nullptr || !Keep.Backup) return kvr::Ok;
    THistoryTable Table;
    const int32_t Code = ReadTable(Dev, Table);
    if (Code == kvr::Cancelled) return Code;
    if (Code == kvr::Ok) {
        Read = true;
        KeepEntry(Keep, Canal, Table, THistoryKind::hkRead, R);
        return kvr::Ok;
    }
    AddHistoryNote(
        R, kHistoryNotKept + ": " + kBackupNotRead + FailureStatus(Code, kHeadReadAll, Canal, {}));
    return kvr::Ok;
}

// The cells of a verified write that the device holds otherwise, as the table shows them:
// "Рукав 2 — Сетевой адрес: записано «6», в устройстве «7»"; empty when it holds every value
// that it was read back with.
std::string DifferencesText(const TRows& Rows, const std::vector<TStepReport>& Report) {
    std::string Text;
    for (const TStepReport& S : Report) {
        if (S.State != TStepState::ssNotWritten) continue;
        if (!Text.empty()) Text += "; ";
        Text += kHoseNames[S.Step.Hose] + " — " +
                Rows.RowText(static_cast<int32_t>(NodeOf(Rows, S.Step))) + ": записано «" +
                S.Value + "», в устройстве «" + S.Held + "»";
    }
    return Text;
}

// The cells whose value the device is known to hold (read back, or acknowledged on a clean
// line), with their texts in the table.
std::vector<TAcceptedCell> CellsWritten(const TRows& Rows, const std::vector<TStepReport>& Report) {
    std::vector<TAcceptedCell> Cells;
    for (const TStepReport& S : Report) {
        if (S.State != TStepState::ssWritten) continue;
        const size_t Node = NodeOf(Rows, S.Step);
        Cells.push_back(
            {static_cast<int32_t>(Node), S.Step.Hose + 1, Rows.Rows[Node].Cur[S.Step.Hose]});
    }
    return Cells;
}

// A value cell that a write does not send: its hose is switched off, or it holds no value.
struct TLeftCell {
    size_t Node = 0;
    size_t Hose = 0;
    bool HoseOff = false;
};

// The value cells of the rows that the write of Dev (as the check filled it) leaves unsent.
std::vector<TLeftCell> LeftCells(const TRows& Rows, const TDev& Dev) {
    std::vector<TLeftCell> Left;
    for (size_t n = 0; n < Rows.Rows.size(); ++n) {
        const int32_t i = Rows.Rows[n].RowIndex;
        if (i < 0) continue;
        for (size_t h = 0; h < Dev.Rk.size(); ++h) {
            const TRk& Rk = Dev.Rk[h];
            if (Rk.Mode == 0)
                Left.push_back({n, h, true});
            else if (static_cast<size_t>(i) < Rk.Pars.size() &&
                     Rk.Pars[static_cast<size_t>(i)].Text.empty())
                Left.push_back({n, h, false});
        }
    }
    return Left;
}

bool IsLeft(const std::vector<TLeftCell>& Left, size_t Node, size_t Hose) {
    return std::any_of(Left.begin(), Left.end(),
                       [&](const TLeftCell& L) { return L.Node == Node && L.Hose == Hose; });
}

// The cells a write left, by hose: "Не записано: Рукав 2 — Количество табло на сторону, Формат …
// (рукав отключен); Рукав 1 — … (нет значения)"; empty when it left none.
std::string LeftText(const TRows& Rows, const std::vector<TLeftCell>& Left) {
    std::string Text;
    for (size_t h = 0; h < kHoseNames.size(); ++h)
        for (const bool HoseOff : {true, false}) {
            std::string Names;
            for (const TLeftCell& L : Left) {
                if (L.Hose != h || L.HoseOff != HoseOff) continue;
                if (!Names.empty()) Names += ", ";
                Names += Rows.RowText(static_cast<int32_t>(L.Node));
            }
            if (Names.empty()) continue;
            Text += Text.empty() ? "Не записано: " : "; ";
            Text +=
                kHoseNames[h] + " — " + Names + (HoseOff ? " (рукав отключен)" : " (нет значения)");
        }
    return Text;
}

// Text, then ". " and More when there is more to say.
std::string WithMore(std::string Text, const std::string& More) {
    if (!More.empty()) Text += ". " + More;
    return Text;
}

// The configuration a write without a read back left in the device, as far as it is known: the
// table's texts with the device's ID, a cell the write left as a read would show it (a hose
// switched off: "недоступно"; a value not sent: not known, "---").
THistoryTable WrittenTable(const TRows& Rows, const TDev& Dev, const std::vector<TLeftCell>& Left) {
    THistoryTable Table = HistoryTableOf(Rows, Dev.ID, Dev.SoftVersion);
    for (const TLeftCell& L : Left)
        if (L.Node < Table.Cells.size())
            Table.Cells[L.Node][L.Hose] = L.HoseOff ? kUnavailable : kNoValue;
    return Table;
}

// Every hose cell of the rows with its text, but the cells the write left.
std::vector<TAcceptedCell> WrittenCells(const TRows& Rows, const std::vector<TLeftCell>& Left) {
    std::vector<TAcceptedCell> Cells;
    for (size_t n = 0; n < Rows.Rows.size(); ++n)
        for (size_t h = 0; h < 2; ++h)
            if (!IsLeft(Left, n, h))
                Cells.push_back(
                    {static_cast<int32_t>(n), static_cast<int32_t>(h + 1), Rows.Rows[n].Cur[h]});
    return Cells;
}

// The rows after a verified write: every cell as the device was read back holding it. A cell the
// write left keeps the table's text (bold where it differs from the device), and a value the read
// back did not bring keeps the text the device acknowledged.
void ShowReadBack(TRows& Rows, const THistoryTable& Held, const std::vector<TLeftCell>& Left,
                  const std::vector<TStepReport>& Steps) {
    for (size_t n = 0; n < Rows.Rows.size() && n < Held.Cells.size(); ++n)
        for (size_t h = 0; h < 2; ++h) {
            TRowData& Row = Rows.Rows[n];
            Row.Orig[h] = Held.Cells[n][h];
            if (!IsLeft(Left, n, h)) Row.Cur[h] = Row.Orig[h];
        }
    for (const TStepReport& S : Steps)
        if (S.State == TStepState::ssUnconfirmed) {
            TRowData& Row = Rows.Rows[NodeOf(Rows, S.Step)];
            Row.Cur[S.Step.Hose] = Row.Orig[S.Step.Hose] = S.Value;
        }
}

}  // namespace

THistorySource HistorySourceOf(const std::string& Port) {
    return IsSimPortName(Port) ? THistorySource::hsSimulator : THistorySource::hsDevice;
}

const std::string kEchoHint = ". Эхо запроса не пришло: возможно, «Эхоподавление» нужно выключить";
const std::string kReadIdHint =
    "Если на линии одно устройство, нажмите «Считать», чтобы узнать его ID-номер";

TCommandResult ReadIDCommand(TDev& Dev, TCanal& Canal, TCommandControl* Control) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&Dev, &Canal](TCommandResult& R, TExchangeWatch&) {
        if (!Succeeded(Dev.ReadID(), kHeadReadId, Canal, R)) return false;
        R.ID = Dev.ID;
        R.IdField = SetTo(IdFieldText(Dev.ID));
        // A cancelled version read leaves the field and says so; any other failure empties it.
        const int32_t Version = Dev.ReadVersion();
        if (Version == kvr::Cancelled) return Succeeded(Version, kHeadReadVersion, Canal, R);
        R.Version =
            Version == kvr::Ok ? SetTo(Dev.SoftVersion) : TFieldUpdate{TFieldChange::fcClear, {}};
        return true;
    });
}

TCommandResult ReadVersionCommand(TDev& Dev, TCanal& Canal, const std::string& IdText,
                                  TCommandControl* Control) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&](TCommandResult& R, TExchangeWatch&) {
        uint32_t N = 0;
        if (!TakeIdField(Dev, IdText, R, N)) return false;
        const uint32_t Before = Canal.ExchangeCount();
        const int32_t Code = Dev.ReadVersion();
        if (N == 0 && Dev.ID != 0) R.IdField = SetTo(IdFieldText(Dev.ID));
        if (NoDeviceUnderId(Code, N, Canal, Before)) {
            R.Status = NoDeviceText(N);
            return false;
        }
        if (!Succeeded(Code, kHeadReadVersion, Canal, R)) return false;
        R.ID = Dev.ID;
        R.Version = SetTo(Dev.SoftVersion);
        return true;
    });
}

TCommandResult ReadAllCommand(TDev& Dev, TRows& Rows, TCanal& Canal, const std::string& IdText,
                              TCommandControl* Control, const THistoryUse& Keep) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&](TCommandResult& R, TExchangeWatch&) {
        uint32_t N = 0;
        if (!ReadWholeDevice(Dev, Canal, IdText, kHeadReadAll, kTableKept, R, N)) return false;
        Rows.FillTree();
        R.TableFilled = true;
        R.Status = kRead;
        KeepEntry(Keep, Canal, HistoryTableOf(Rows, Dev.ID, Dev.SoftVersion), THistoryKind::hkRead,
                  R);
        return true;
    });
}

namespace {

// The end of a write that stopped part-way (Code its failure): what the device holds is read
// back, unless nothing was sent, the port failed or a cancel ended a wait for an answer that had
// not come (the line is silent, and the user wants the command to end; a cancel between steps
// still lets it be read); when it cannot be read, the answers tell what they can. NoDevice: no
// device has answered under the ID in this command, its first request included.
bool WriteStopped(int32_t Code, TDev& Dev, TRows& Rows, TCanal& Canal, TStepNames& Names,
                  TExchangeWatch& Watch, const std::vector<TWriteStep>& Steps,
                  const std::vector<TStepAnswer>& Answers, bool NoStrays, bool NoDevice,
                  const THistoryUse& Keep, TCommandResult& R) {
    R.Status = NoDevice ? NoDeviceText(Dev.ID) : FailureStatus(Code, kHeadWriteAll, Canal, {});
    R.Cancelled = Code == kvr::Cancelled;
    const bool AnySent =
        std::any_of(Answers.begin(), Answers.end(), [](const TStepAnswer& A) { return A.Sent; });
    const bool CancelledWaiting = Code == kvr::Cancelled && !Answers.empty() && Answers.back().Sent;
    std::vector<TStepReport> Report = ReportFromAnswers(Steps, Answers, NoStrays);
    if (AnySent && Code != kvr::Exception && Code != kvr::PortWriteError && !CancelledWaiting) {
        if (Code == kvr::Cancelled) Watch.IgnoreCancel();
        Names.Verifying();
        std::vector<TStepReport> Read = Report;
        std::optional<THistoryTable> Held;
        if (ReadBack(Dev, Rows, Read, Held) == kvr::Ok) {
            Report = std::move(Read);
            // What the device holds after the failed write is a reading of it.
            KeepEntry(Keep, Canal, *Held, THistoryKind::hkRead, R);
        } else {
            R.Status += ". " + kReadBackFailed;
        }
    }
    R.Status += ". " + ReportText(Rows, Report);
    R.Accepted = CellsWritten(Rows, Report);
    if (AnySent) R.Steps = std::move(Report);
    return false;
}

}  // namespace

TCommandResult WriteAllCommand(TDev& Dev, TRows& Rows, TCanal& Canal, const std::string& IdText,
                               bool Verify, TCommandControl* Control, const THistoryUse& Keep) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&](TCommandResult& R, TExchangeWatch& Watch) {
        if (std::string Message = Rows.CheckInput(IdText); !Message.empty()) {
            R.Status = std::move(Message);
            return false;
        }
        bool BackupRead = false;
        if (const int32_t Backup = KeepBeforeWrite(Dev, Canal, Keep, R, BackupRead);
            Backup != kvr::Ok)
            return Succeeded(Backup, kHeadWriteAll, Canal, R, "Ничего не записано");
        const std::vector<TLeftCell> Left = LeftCells(Rows, Dev);
        const std::vector<TWriteStep> Steps = Dev.WriteSteps();
        Names.Writing(&Steps);
        // Each step's answer, and whether its request went out.
        std::vector<TStepAnswer> Answers;
        const uint32_t Strays = Canal.Events().Strays();
        const uint32_t WriteStart = Canal.ExchangeCount();
        uint32_t Exchanges = WriteStart;
        const int32_t Code = Dev.WriteAll([&](const TWriteStep&, int32_t StepCode) {
            const bool Sent = Canal.ExchangeCount() != Exchanges && Canal.RequestSent();
            Answers.push_back({StepCode, Sent});
            Exchanges = Canal.ExchangeCount();
        });
        if (Code != kvr::Ok)
            return WriteStopped(Code, Dev, Rows, Canal, Names, Watch, Steps, Answers,
                                Canal.Events().Strays() == Strays,
                                !BackupRead && NoDeviceUnderId(Code, Dev.ID, Canal, WriteStart),
                                Keep, R);
        R.ID = Dev.ID;
        R.Accepted = WrittenCells(Rows, Left);
        R.Steps = ReportFromAnswers(Steps, Answers, true);
        const std::string LeftNote = LeftText(Rows, Left);
        if (!Verify) {
            R.Status = WithMore(kWritten, LeftNote);
            KeepEntry(Keep, Canal, WrittenTable(Rows, Dev, Left), THistoryKind::hkWritten, R);
            return true;
        }
        Names.Verifying();
        std::vector<TStepReport> Read = R.Steps;
        std::optional<THistoryTable> Held;
        const int32_t ReadCode = ReadBack(Dev, Rows, Read, Held);
        if (ReadCode != kvr::Ok) {
            // Every step was acknowledged: written, but not confirmed.
            R.Unconfirmed = true;
            R.Cancelled = ReadCode == kvr::Cancelled;
            R.Status =
                WithMore(FailureStatus(ReadCode, kHeadVerify, Canal, kNotVerified), LeftNote);
            KeepEntry(Keep, Canal, WrittenTable(Rows, Dev, Left), THistoryKind::hkWritten, R);
            return true;
        }
        R.Steps = std::move(Read);
        if (const std::string Differences = DifferencesText(Rows, R.Steps); !Differences.empty()) {
            R.Status = kHeadVerify + ": " + Differences;
            R.Accepted = CellsWritten(Rows, R.Steps);
            KeepEntry(Keep, Canal, *Held, THistoryKind::hkRead, R);
            return false;
        }
        // What the device holds is in the table, the counters too.
        ShowReadBack(Rows, *Held, Left, R.Steps);
        R.TableFilled = true;
        R.Accepted = WrittenCells(Rows, Left);
        KeepEntry(Keep, Canal, *Held, THistoryKind::hkWritten, R);
        const std::string Unread = StepsText(Rows, R.Steps, TStepState::ssUnconfirmed);
        R.Unconfirmed = !Unread.empty();
        R.Status = WithMore(
            R.Unconfirmed ? kWritten + ". " + kNotReadBack + ": " + Unread : kWrittenVerified,
            LeftNote);
        return true;
    });
}

TCommandResult CompareCommand(TDev& Dev, const TRows& Rows, TCanal& Canal,
                              const std::string& IdText, TCommandControl* Control,
                              const THistoryUse& Keep) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&](TCommandResult& R, TExchangeWatch&) {
        uint32_t N = 0;
        if (!ReadWholeDevice(Dev, Canal, IdText, kHeadCompare, {}, R, N)) return false;
        TRows Found(Dev);
        Found.FillTree();
        for (size_t n = 0; n < Rows.Rows.size() && n < Found.Rows.size(); ++n) {
            if (IsReadingRow(Rows.Rows[n])) continue;
            for (size_t h = 0; h < 2; ++h) {
                const std::string& Mine = Rows.Rows[n].Cur[h];
                const std::string& Held = Found.Rows[n].Cur[h];
                if (!Mine.empty() && Mine != Held)
                    R.Differences.push_back(
                        {static_cast<int32_t>(n), static_cast<int32_t>(h + 1), Mine, Held});
            }
        }
        R.Status = R.Differences.empty()
                       ? kSameAsDevice
                       : kDiffersFromDevice + " (" + std::to_string(R.Differences.size()) +
                             "): " + ComparisonText(Rows, R.Differences);
        KeepEntry(Keep, Canal, HistoryTableOf(Found, Dev.ID, Dev.SoftVersion), THistoryKind::hkRead,
                  R);
        return true;
    });
}

std::string ComparisonText(const TRows& Rows, const std::vector<TCellDifference>& Differences) {
    std::string Text;
    for (const TCellDifference& D : Differences) {
        if (D.Node < 0 || static_cast<size_t>(D.Node) >= Rows.Rows.size()) continue;
        if (D.Column != 1 && D.Column != 2) continue;
        if (!Text.empty()) Text += "; ";
        Text += kHoseNames[static_cast<size_t>(D.Column - 1)] + " — " + Rows.RowText(D.Node) +
                ": в таблице «" + D.Table + "», в устройстве «" + D.Device + "»";
    }
    return Text;
}

void AcceptCells(TRows& Rows, const std::vector<TAcceptedCell>& Cells) {
    for (const TAcceptedCell& C : Cells) {
        if (C.Node < 0 || static_cast<size_t>(C.Node) >= Rows.Rows.size()) continue;
        if (C.Column != 1 && C.Column != 2) continue;
        Rows.Rows[static_cast<size_t>(C.Node)].Orig[static_cast<size_t>(C.Column - 1)] = C.Text;
    }
}

}  // namespace kv
