// The device commands: one frame around the port, one heading per command, the ID field's rule.
#include "commands/uCommands.h"

#include <exception>
#include <functional>
#include <utility>

namespace kv {

namespace {

const std::string kHeadReadId = "Ошибка при чтении ID-номера";
const std::string kHeadReadVersion = "Ошибка при чтении версии ПО";
const std::string kHeadReadAll = "Ошибка при чтении конфигурации";
const std::string kHeadWriteAll = "Ошибка при записи конфигурации";
const std::string kRead = "Конфигурация считана";
const std::string kWritten = "Конфигурация записана";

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

// Opens the port, runs Steps and closes the port; a port that cannot be opened, or an exception
// of a step, ends the command with its message.
TCommandResult RunOnPort(TComPort& Port, const TSteps& Steps) {
    TCommandResult R;
    try {
        Port.Open();
        R.Opened = true;
        const TPortCloser Closer(Port);
        R.Ok = Steps(R);
    } catch (const std::exception& E) {
        R.Ok = false;
        R.Status = E.what();
    }
    return R;
}

// True for success; otherwise false, with the message of the failed device operation.
bool Succeeded(int32_t Code, const std::string& Heading, TCommandResult& R) {
    if (Code == kvr::Ok) return true;
    R.Status = ResultText(Code, Heading);
    return false;
}

TFieldUpdate SetTo(std::string Text) {
    return {TFieldChange::fcSet, std::move(Text)};
}

// The ID field's number into the device; 0 (an empty field, 0 or no number) lets the device ask
// the line for its ID.
uint32_t TakeIdField(TDev& Dev, const std::string& IdText) {
    Dev.ID = IdFieldNumber(IdText);
    return Dev.ID;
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

TCommandResult ReadIDCommand(TDev& Dev, TComPort& Port) {
    return RunOnPort(Port, [&Dev](TCommandResult& R) {
        if (!Succeeded(Dev.ReadID(), kHeadReadId, R)) return false;
        R.ID = Dev.ID;
        R.IdField = SetTo(IdFieldText(Dev.ID));
        R.Version = Dev.ReadVersion() == kvr::Ok ? SetTo(Dev.SoftVersion)
                                                 : TFieldUpdate{TFieldChange::fcClear, {}};
        return true;
    });
}

TCommandResult ReadVersionCommand(TDev& Dev, TComPort& Port, const std::string& IdText) {
    return RunOnPort(Port, [&](TCommandResult& R) {
        const uint32_t N = TakeIdField(Dev, IdText);
        const int32_t Code = Dev.ReadVersion();
        if (N == 0 && Dev.ID != 0) R.IdField = SetTo(IdFieldText(Dev.ID));
        if (!Succeeded(Code, kHeadReadVersion, R)) return false;
        R.ID = Dev.ID;
        R.Version = SetTo(Dev.SoftVersion);
        return true;
    });
}

TCommandResult ReadAllCommand(TDev& Dev, TRows& Rows, TComPort& Port, const std::string& IdText) {
    return RunOnPort(Port, [&](TCommandResult& R) {
        const uint32_t N = TakeIdField(Dev, IdText);
        if (!Succeeded(Dev.ReadAll(), kHeadReadAll, R)) return false;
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

TCommandResult WriteAllCommand(TDev& Dev, TRows& Rows, TComPort& Port, const std::string& IdText) {
    return RunOnPort(Port, [&](TCommandResult& R) {
        if (std::string Message = Rows.CheckInput(IdText); !Message.empty()) {
            R.Status = std::move(Message);
            return false;
        }
        std::vector<TAcceptedCell> Written = AllCells(Rows);
        if (!Succeeded(Dev.WriteAll(), kHeadWriteAll, R)) return false;
        R.ID = Dev.ID;
        R.Accepted = std::move(Written);
        R.Status = kWritten;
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
