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

// One write step as its request went: its code, and whether the request went out.
struct TStepAnswer {
    int32_t Code = kvr::Ok;
    bool Sent = false;
};

// What the device's answers alone tell of each step of a write that stopped part-way. Only when
// the line was clean all along is a one-byte answer taken at its word (a fault can make an ACK or
// a NAK, a stray byte can answer a request the device never heard): a step taken is written, a
// refusal is not. Otherwise every step sent may or may not have been taken; a step never sent is
// not written.
std::vector<TStepReport> ReportFromAnswers(const std::vector<TWriteStep>& Steps,
                                           const std::vector<TStepAnswer>& Answers,
                                           bool CleanLine) {
    std::vector<TStepReport> Report;
    for (size_t k = 0; k < Steps.size(); ++k) {
        TStepReport S;
        S.Step = Steps[k];
        const TStepAnswer A = k < Answers.size() ? Answers[k] : TStepAnswer{kvr::Ok, false};
        const bool Refused = A.Code == kvr::Nak || A.Code == kvr::Can;
        if (!A.Sent)
            S.State = TStepState::ssNotWritten;
        else if (!CleanLine || (A.Code != kvr::Ok && !Refused))
            S.State = TStepState::ssUnconfirmed;
        else
            S.State = A.Code == kvr::Ok ? TStepState::ssWritten : TStepState::ssNotWritten;
        Report.push_back(S);
    }
    return Report;
}

// True for the failure of a read that the line gave: no answer, or one that is no answer to it
// (a short reply, a bad frame, data of another layout).
bool AnsweredWrongly(int32_t Code) {
    return Code == kvr::NoAnswer || Code == kvr::BadAnswer || Code == kvr::ParseError ||
           Code == kvr::Ack || Code == kvr::Nak || Code == kvr::Can;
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
// "Записано: …. Не подтверждено: …. Не записано: …", or "Ничего не записано".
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
    return Text;
}

// What a read command reports, to compare two readings.
struct TReading {
    int32_t Code = kvr::Ok;
    uint32_t ID = 0;
    int32_t VersionCode = kvr::Ok;
    TBytes Version;
    std::vector<TBytes> Hoses;  // every hose value, in order
    // Failures the reading let through: only refusals (NAK, CAN), or also other answers (an ACK
    // to a read, no answer, a bad one) that say the line is troubled.
    bool LetThrough = false;
    bool Troubled = false;
};

// Records a failure a reading let through.
void LetThrough(TReading& G, int32_t Code) {
    if (Code == kvr::Ok) return;
    G.LetThrough = true;
    if (Code != kvr::Nak && Code != kvr::Can) G.Troubled = true;
}

// The hose records as values to compare.
std::vector<TBytes> HoseValues(const TDev& Dev) {
    std::vector<TBytes> V;
    for (const TRk& R : Dev.Rk) {
        V.push_back(std::to_string(R.Addr) + "/" + std::to_string(R.Mode));
        V.push_back(R.Total);
        for (const TPar& P : R.Pars) V.push_back(P.Text);
    }
    return V;
}

// Two readings agree when every value that both carry is the same; a value one of them lacks (a
// version read that failed, a register that did not come) is taken as lacking. False on any
// value that differs; Second then holds the agreed reading.
bool Agree(const TReading& First, TReading& Second) {
    if (First.ID != Second.ID || First.Hoses.size() != Second.Hoses.size()) return false;
    if (First.VersionCode != kvr::Ok || Second.VersionCode != kvr::Ok) {
        if (Second.VersionCode == kvr::Ok) Second.VersionCode = First.VersionCode;
        Second.Version.clear();
    } else if (First.Version != Second.Version) {
        return false;
    }
    for (size_t i = 0; i < Second.Hoses.size(); ++i) {
        if (First.Hoses[i] == Second.Hoses[i]) continue;
        if (!First.Hoses[i].empty() && !Second.Hoses[i].empty()) return false;
        Second.Hoses[i].clear();
    }
    return true;
}

// Runs Read; when anything went wrong on the line meanwhile, or Read let a failure through, it
// reads again after a quiet line, until a reading that met no trouble agrees with the one before
// it (at most three readings). Only what the agreeing readings both carry stands. Agreed is
// false when no such pair came; a reading that fails is reported as its failure.
TReading ReadConfirmed(TCanal& Canal, const std::function<TReading()>& Read, bool& Agreed) {
    constexpr int kReadings = 3;
    Agreed = true;
    TLineEvents Before = Canal.Events();
    TReading Last = Read();
    if (Last.Code != kvr::Ok || Last.VersionCode == kvr::Cancelled) return Last;
    if (Canal.Events().Total() == Before.Total() && !Last.LetThrough) return Last;
    for (int n = 2; n <= kReadings; ++n) {
        // Nothing of the last reading may answer this one.
        if (!Canal.SettleLine()) {
            Last.Code = kvr::Cancelled;
            return Last;
        }
        Before = Canal.Events();
        TReading Next = Read();
        if (Next.Code != kvr::Ok) return Next;
        const bool Clean = Canal.Events().Troubles() == Before.Troubles() && !Next.Troubled;
        Agreed = Agree(Last, Next) && Clean;
        if (Agreed) return Next;
        Last = std::move(Next);
    }
    return Last;
}

// The hose values of a reading back into Dev's records (in HoseValues' order): what the
// readings did not agree on is left out.
void TakeHoseValues(TDev& Dev, const TReading& G) {
    size_t i = 0;
    for (TRk& R : Dev.Rk) {
        ++i;  // address and mode: never lacking in a reading that succeeded
        if (i < G.Hoses.size() && G.Hoses[i].empty()) R.Total.clear();
        ++i;
        for (TPar& P : R.Pars) {
            if (i < G.Hoses.size() && G.Hoses[i].empty()) P.Text.clear();
            ++i;
        }
    }
}

// ReadAll of the device whose ID is known, as a reading; Dev's hose records then hold it.
TReading ReadAllOnce(TDev& Dev, uint32_t ID) {
    Dev.ID = ID;
    TReading R;
    R.Code = Dev.ReadAll();
    for (const int32_t Code : Dev.FailuresLetThrough) LetThrough(R, Code);
    R.ID = Dev.ID;
    R.Version = Dev.SoftVersion;
    R.Hoses = HoseValues(Dev);
    return R;
}

// The whole configuration of the device Dev.ID, read (confirmed when the line was troubled) into
// Table, Dev's ID and hose records left as they were. Returns the reading's code; Agreed false
// when the readings did not agree.
int32_t ReadTable(TDev& Dev, TCanal& Canal, THistoryTable& Table, bool& Agreed) {
    const std::array<TRk, 2> Held = Dev.Rk;
    const uint32_t ID = Dev.ID;
    const TReading Got = ReadConfirmed(
        Canal, [&] { return ReadAllOnce(Dev, ID); }, Agreed);
    if (Got.Code == kvr::Ok && Agreed) {
        TakeHoseValues(Dev, Got);
        TRows Found(Dev);
        Found.FillTree();
        Table = HistoryTableOf(Found, ID, {});
    }
    Dev.Rk = Held;
    Dev.ID = ID;
    return Got.Code;
}

// Reads the configuration back after a write and sets each step of Report from what the device
// holds, as the table shows the two values; Dev's ID and hose records stay those written, Found
// gets what was read. Returns the reading's code; Agreed is false when two readings did not
// agree (Report then unchanged).
int32_t ReadBack(TDev& Dev, TCanal& Canal, const TRows& Rows, std::vector<TStepReport>& Report,
                 bool& Agreed, std::optional<THistoryTable>& Found) {
    TRows Expected(Dev);
    Expected.FillTree();
    THistoryTable Table;
    if (const int32_t Code = ReadTable(Dev, Canal, Table, Agreed); Code != kvr::Ok || !Agreed)
        return Code;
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

// A read of the whole configuration for the ID field: the field checked, the device read
// (confirmed on a troubled line) into G and Dev's hose records; with the ID asked of the line
// (N 0) the ID and version fields set. False with the failure's status under Heading, with Kept
// after a disagreement or a cancel ("" for nothing).
bool ReadWholeDevice(TDev& Dev, TCanal& Canal, const std::string& IdText,
                     const std::string& Heading, const std::string& Kept, TCommandResult& R,
                     TReading& G, uint32_t& N) {
    if (!TakeIdField(Dev, IdText, R, N)) return false;
    bool Agreed = true;
    G = ReadConfirmed(
        Canal, [&Dev, N] { return ReadAllOnce(Dev, N); }, Agreed);
    const std::string After = Kept.empty() ? std::string() : ". " + Kept;
    if (!Agreed) {
        R.Status = Heading + ": " + kAnswersDisagree + After;
        return false;
    }
    if (G.Code != kvr::Ok)
        return Succeeded(G.Code, Heading, Canal, R,
                         G.Code == kvr::Cancelled ? Kept : std::string());
    TakeHoseValues(Dev, G);
    R.ID = G.ID;
    // The version is known only when the read looked for the ID itself.
    if (N == 0) {
        R.IdField = SetTo(IdFieldText(G.ID));
        R.Version = SetTo(G.Version);
    }
    return true;
}

// Adds why something was not kept to the result's note.
void AddHistoryNote(TCommandResult& R, const std::string& Note) {
    R.HistoryNote += (R.HistoryNote.empty() ? "" : "; ") + Note;
}

// Keeps Table in the history of Keep, if any; a failure is told in the result's note.
void KeepEntry(const THistoryUse& Keep, const THistoryTable& Table, THistoryKind Kind,
               TCommandResult& R) {
    if (Keep.History == nullptr) return;
    std::string Error;
    if (!Keep.History->Keep(Table, Kind, HistoryNowMs(), Error)) AddHistoryNote(R, Error);
}

// The backup before a write: the device's configuration read and kept, Dev's records left as
// the check filled them. A read that fails is told in the note (the write goes on); a cancel
// is returned, to stop the command.
int32_t KeepBeforeWrite(TDev& Dev, TCanal& Canal, const THistoryUse& Keep, TCommandResult& R) {
    if (Keep.History == nullptr || !Keep.Backup) return kvr::Ok;
    THistoryTable Table;
    bool Agreed = true;
    const int32_t Code = ReadTable(Dev, Canal, Table, Agreed);
    if (Code == kvr::Cancelled) return Code;
    if (Code == kvr::Ok && Agreed) {
        KeepEntry(Keep, Table, THistoryKind::hkRead, R);
        return kvr::Ok;
    }
    AddHistoryNote(R, kHistoryNotKept + ": " + kBackupNotRead +
                          (Code != kvr::Ok ? FailureStatus(Code, kHeadReadAll, Canal, {})
                                           : kHeadReadAll + ": " + kAnswersDisagree));
    return kvr::Ok;
}

// The cells of a verified write that the device holds otherwise or that the read back did not
// bring, as the table shows them: "Рукав 2 — Сетевой адрес: записано «6», в устройстве «7»",
// "…: записано «1 табло», не считано"; empty when the device holds every value written.
std::string DifferencesText(const TRows& Rows, const std::vector<TStepReport>& Report) {
    std::string Text;
    for (const TStepReport& S : Report) {
        if (S.State == TStepState::ssWritten) continue;
        if (!Text.empty()) Text += "; ";
        Text += kHoseNames[S.Step.Hose] + " — " +
                Rows.RowText(static_cast<int32_t>(NodeOf(Rows, S.Step))) + ": записано «" +
                S.Value +
                (S.State == TStepState::ssUnconfirmed ? "», не считано"
                                                      : "», в устройстве «" + S.Held + "»");
    }
    return Text;
}

// The cells whose value the device was read back holding, with their texts in the table.
std::vector<TAcceptedCell> CellsReadBack(const TRows& Rows,
                                         const std::vector<TStepReport>& Report) {
    std::vector<TAcceptedCell> Cells;
    for (const TStepReport& S : Report) {
        if (!S.ReadBack || S.State != TStepState::ssWritten) continue;
        const size_t Node = NodeOf(Rows, S.Step);
        Cells.push_back(
            {static_cast<int32_t>(Node), S.Step.Hose + 1, Rows.Rows[Node].Cur[S.Step.Hose]});
    }
    return Cells;
}

// The configuration a write sent: the table's texts with the device's ID.
THistoryTable WrittenTable(const TRows& Rows, const TDev& Dev) {
    return HistoryTableOf(Rows, Dev.ID, {});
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

const std::string kAnswersDisagree =
    "ответы устройства не подтвердились повторным чтением (помехи на линии?)";
const std::string kEchoHint = ". Эхо запроса не пришло: возможно, «Эхоподавление» нужно выключить";

TCommandResult ReadIDCommand(TDev& Dev, TCanal& Canal, TCommandControl* Control) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&Dev, &Canal](TCommandResult& R, TExchangeWatch&) {
        const auto Read = [&Dev] {
            TReading G;
            G.Code = Dev.ReadID();
            if (G.Code != kvr::Ok) return G;
            G.ID = Dev.ID;
            G.VersionCode = Dev.ReadVersion();
            if (G.VersionCode == kvr::Ok) G.Version = Dev.SoftVersion;
            LetThrough(G, G.VersionCode);
            return G;
        };
        bool Agreed = true;
        const TReading G = ReadConfirmed(Canal, Read, Agreed);
        if (!Agreed) {
            R.Status = kHeadReadId + ": " + kAnswersDisagree;
            return false;
        }
        if (!Succeeded(G.Code, kHeadReadId, Canal, R)) return false;
        R.ID = G.ID;
        R.IdField = SetTo(IdFieldText(G.ID));
        // A cancelled version read leaves the field and says so; any other failure empties it.
        if (G.VersionCode == kvr::Cancelled)
            return Succeeded(G.VersionCode, kHeadReadVersion, Canal, R);
        R.Version =
            G.VersionCode == kvr::Ok ? SetTo(G.Version) : TFieldUpdate{TFieldChange::fcClear, {}};
        return true;
    });
}

TCommandResult ReadVersionCommand(TDev& Dev, TCanal& Canal, const std::string& IdText,
                                  TCommandControl* Control) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&](TCommandResult& R, TExchangeWatch&) {
        uint32_t N = 0;
        if (!TakeIdField(Dev, IdText, R, N)) return false;
        const auto Read = [&Dev, N] {
            Dev.ID = N;
            TReading G;
            G.Code = Dev.ReadVersion();
            G.ID = Dev.ID;
            if (G.Code == kvr::Ok) G.Version = Dev.SoftVersion;
            return G;
        };
        bool Agreed = true;
        const TReading G = ReadConfirmed(Canal, Read, Agreed);
        if (!Agreed) {
            R.Status = kHeadReadVersion + ": " + kAnswersDisagree;
            return false;
        }
        if (N == 0 && G.ID != 0) R.IdField = SetTo(IdFieldText(G.ID));
        if (!Succeeded(G.Code, kHeadReadVersion, Canal, R)) return false;
        R.ID = G.ID;
        R.Version = SetTo(G.Version);
        return true;
    });
}

TCommandResult ReadAllCommand(TDev& Dev, TRows& Rows, TCanal& Canal, const std::string& IdText,
                              TCommandControl* Control, const THistoryUse& Keep) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&](TCommandResult& R, TExchangeWatch&) {
        TReading G;
        uint32_t N = 0;
        if (!ReadWholeDevice(Dev, Canal, IdText, kHeadReadAll, kTableKept, R, G, N)) return false;
        Rows.FillTree();
        R.TableFilled = true;
        R.Status = kRead;
        KeepEntry(Keep, HistoryTableOf(Rows, G.ID, N == 0 ? G.Version : TBytes()),
                  THistoryKind::hkRead, R);
        return true;
    });
}

TCommandResult WriteAllCommand(TDev& Dev, TRows& Rows, TCanal& Canal, const std::string& IdText,
                               bool Verify, TCommandControl* Control, const THistoryUse& Keep) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&](TCommandResult& R, TExchangeWatch& Watch) {
        if (std::string Message = Rows.CheckInput(IdText); !Message.empty()) {
            R.Status = std::move(Message);
            return false;
        }
        if (const int32_t Backup = KeepBeforeWrite(Dev, Canal, Keep, R); Backup != kvr::Ok)
            return Succeeded(Backup, kHeadWriteAll, Canal, R, "Ничего не записано");
        std::vector<TAcceptedCell> Written = AllCells(Rows);
        const std::vector<TWriteStep> Steps = Dev.WriteSteps();
        Names.Writing(&Steps);
        // Each step's answer, and whether its request went out.
        std::vector<TStepAnswer> Answers;
        const TLineEvents Start = Canal.Events();
        uint32_t Exchanges = Canal.ExchangeCount();
        const int32_t Code = Dev.WriteAll([&](const TWriteStep&, int32_t StepCode) {
            const bool Sent = Canal.ExchangeCount() != Exchanges && Canal.RequestSent();
            Answers.push_back({StepCode, Sent});
            Exchanges = Canal.ExchangeCount();
        });
        const auto CleanLine = [&] { return Canal.Events().Troubles() == Start.Troubles(); };
        if (Code != kvr::Ok) {
            R.Status = FailureStatus(Code, kHeadWriteAll, Canal, {});
            R.Cancelled = Code == kvr::Cancelled;
            const bool AnySent = std::any_of(Answers.begin(), Answers.end(),
                                             [](const TStepAnswer& A) { return A.Sent; });
            // What the device holds is read back, unless nothing was sent, the port failed or a
            // cancel ended a wait for an answer that had not come (the line is silent, and the
            // user wants the command to end). A cancel between steps still lets it be read.
            const bool CancelledWaiting =
                Code == kvr::Cancelled && !Answers.empty() && Answers.back().Sent;
            bool ReadBackFailed = false;
            std::vector<TStepReport> Report;
            std::optional<THistoryTable> Held;
            if (AnySent && Code != kvr::Exception && Code != kvr::PortWriteError &&
                !CancelledWaiting) {
                if (Code == kvr::Cancelled) Watch.IgnoreCancel();
                Names.Verifying();
                bool Agreed = false;
                Report = ReportFromAnswers(Steps, Answers, false);
                ReadBackFailed =
                    ReadBack(Dev, Canal, Rows, Report, Agreed, Held) != kvr::Ok || !Agreed;
                if (ReadBackFailed) R.Status += ". " + kReadBackFailed;
            }
            // What the device holds after the failed write is a reading of it.
            if (Held) KeepEntry(Keep, *Held, THistoryKind::hkRead, R);
            if (Report.empty() || ReadBackFailed)
                Report = ReportFromAnswers(Steps, Answers, !ReadBackFailed && CleanLine());
            R.Status += ". " + ReportText(Rows, Report);
            R.Accepted = CellsReadBack(Rows, Report);
            if (AnySent) R.Steps = std::move(Report);
            return false;
        }
        std::vector<TStepReport> Report = ReportFromAnswers(Steps, Answers, true);
        if (Verify) {
            Names.Verifying();
            bool Agreed = false;
            std::vector<TStepReport> Held = Report;
            std::optional<THistoryTable> HeldTable;
            const int32_t ReadCode = ReadBack(Dev, Canal, Rows, Held, Agreed, HeldTable);
            if (ReadCode != kvr::Ok || !Agreed) {
                // Every step was acknowledged; on a troubled line that proves nothing, and a read
                // the line answered wrongly says the line is troubled.
                const bool Clean = CleanLine() && Agreed && !AnsweredWrongly(ReadCode);
                Report = ReportFromAnswers(Steps, Answers, Clean);
                R.Steps = Report;
                R.Cancelled = ReadCode == kvr::Cancelled;
                R.Status = ReadCode != kvr::Ok ? FailureStatus(ReadCode, kHeadVerify, Canal, {})
                                               : kHeadVerify + ": " + kAnswersDisagree;
                const bool AllClean = std::all_of(
                    Report.begin(), Report.end(),
                    [](const TStepReport& S) { return S.State == TStepState::ssWritten; });
                R.Status += ". " + (AllClean ? kNotVerified : ReportText(Rows, Report));
                // Acknowledged all along on a clean line: the table is what was written.
                if (AllClean) KeepEntry(Keep, WrittenTable(Rows, Dev), THistoryKind::hkWritten, R);
                return false;
            }
            R.Steps = std::move(Held);
            if (const std::string Differences = DifferencesText(Rows, R.Steps);
                !Differences.empty()) {
                R.Status = kHeadVerify + ": " + Differences;
                R.Accepted = CellsReadBack(Rows, R.Steps);
                if (HeldTable) KeepEntry(Keep, *HeldTable, THistoryKind::hkRead, R);
                return false;
            }
        } else {
            R.Steps = std::move(Report);
        }
        R.ID = Dev.ID;
        R.Accepted = std::move(Written);
        R.Status = Verify ? kWrittenVerified : kWritten;
        KeepEntry(Keep, WrittenTable(Rows, Dev), THistoryKind::hkWritten, R);
        return true;
    });
}

TCommandResult CompareCommand(TDev& Dev, const TRows& Rows, TCanal& Canal,
                              const std::string& IdText, TCommandControl* Control,
                              const THistoryUse& Keep) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&](TCommandResult& R, TExchangeWatch&) {
        TReading G;
        uint32_t N = 0;
        if (!ReadWholeDevice(Dev, Canal, IdText, kHeadCompare, {}, R, G, N)) return false;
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
        KeepEntry(Keep, HistoryTableOf(Found, G.ID, N == 0 ? G.Version : TBytes()),
                  THistoryKind::hkRead, R);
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
