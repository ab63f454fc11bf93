// "Записать все": the check, the backup read, the write step by step, its read back, and the
// recovery of a write that stopped part-way (the device read again and what it holds told).
#include <algorithm>
#include <optional>
#include <utility>

#include "commands/uCommandSteps.h"
#include "commands/uCommands.h"
#include "commands/uWriteReport.h"

namespace kv {

using namespace cmd;

namespace {

const std::string kHeadWriteAll = "Ошибка при записи конфигурации";
const std::string kHeadVerify = "Ошибка при проверке записи";
const std::string kWritten = "Конфигурация записана";
const std::string kWrittenVerified = "Конфигурация записана и проверена";
const std::string kNotVerified = "Конфигурация записана, но проверить ее не удалось";
const std::string kNotReadBack = "Не подтверждено чтением";
const std::string kReadBackFailed = "Считать конфигурацию после сбоя не удалось";
const std::string kBackupNotRead = "конфигурация до записи не считана: ";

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

}  // namespace kv
