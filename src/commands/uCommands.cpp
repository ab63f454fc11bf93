// The device commands' common parts and the reads: the history a port's commands keep their
// entries in, the hints the front ends may word otherwise, the ID, the version and the whole
// configuration read.
#include "commands/uCommands.h"

#include "commands/uCommandSteps.h"

namespace kv {

using namespace cmd;

namespace {

const std::string kHeadReadId = "Ошибка при чтении ID-номера";
const std::string kHeadReadVersion = "Ошибка при чтении версии ПО";
const std::string kRead = "Конфигурация считана";
const std::string kTableKept = "Таблица не изменена";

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

void AcceptCells(TRows& Rows, const std::vector<TAcceptedCell>& Cells) {
    for (const TAcceptedCell& C : Cells) {
        if (C.Node < 0 || static_cast<size_t>(C.Node) >= Rows.Rows.size()) continue;
        if (C.Column != 1 && C.Column != 2) continue;
        Rows.Rows[static_cast<size_t>(C.Node)].Orig[static_cast<size_t>(C.Column - 1)] = C.Text;
    }
}

}  // namespace kv
