// The frame every device command runs in: the port opened and closed around its steps, the step
// names the front end is told, a failure's status, the ID field's rule, the whole read and the
// history's entries.
#include "commands/uCommandSteps.h"

#include <exception>
#include <optional>
#include <utility>

#include "common/uCommonUtils.h"
#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"

namespace kv::cmd {

namespace {

// The steps in progress, as the status line names them.
const std::string kStepReadId = "Чтение ID-номера…";
const std::string kStepReadVersion = "Чтение версии ПО…";
const std::string kStepExchange = "Обмен с устройством…";
const std::array<std::string, 2> kStepReadHose = {"Чтение рукава 1…", "Чтение рукава 2…"};
const std::array<std::string, 2> kStepWriteHose = {"Запись рукава 1…", "Запись рукава 2…"};
const std::array<std::string, 2> kStepVerifyHose = {"Проверка рукава 1…", "Проверка рукава 2…"};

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

}  // namespace

std::string TStepNames::Name(const TBytes& Request) {
    const std::optional<T20Request> R = DecodeRequest(Request);
    if (!R) return kStepExchange;
    switch (R->Kind) {
        case T20RequestKind::rkReadIdNumber:
            return kStepReadId;
        case T20RequestKind::rkReadAddress:
        case T20RequestKind::rkWriteAddress:
            Hose = R->ID == Dev.ID ? 0 : 1;  // hose 2 answers under the ID + 1
            break;
        case T20RequestKind::rkReadValues:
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

TExchangeWatch::TExchangeWatch(TCanal& Canal, TCommandControl* Control, TStepNames& Names)
    : Canal(Canal) {
    if (Control == nullptr) return;
    Canal.SetCancel(&Control->Cancel);
    Canal.SetBeforeExchange([this, Control, &Names](const TBytes& Request) {
        if (this->Canal.HasCancel() && Control->Cancel.load()) return false;
        if (Control->Progress) Control->Progress(Names.Name(Request));
        return true;
    });
}

TExchangeWatch::~TExchangeWatch() {
    Canal.SetBeforeExchange(nullptr);
    Canal.SetCancel(nullptr);
}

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

bool Succeeded(int32_t Code, const std::string& Heading, const TCanal& Canal, TCommandResult& R,
               const std::string& Addition) {
    if (Code == kvr::Ok) return true;
    R.Cancelled = Code == kvr::Cancelled;
    R.Status = FailureStatus(Code, Heading, Canal, Addition);
    return false;
}

TFieldUpdate SetTo(std::string Text) {
    return {TFieldChange::fcSet, std::move(Text)};
}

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

bool NoDeviceUnderId(int32_t Code, uint32_t N, const TCanal& Canal, uint32_t Before) {
    return N != 0 && Code == kvr::NoAnswer && Canal.ExchangeCount() == Before + 1;
}

std::string NoDeviceText(uint32_t ID) {
    return "Устройство с ID-номером " + IdFieldText(ID) + " не отвечает. " + kReadIdHint;
}

size_t NodeOf(const TRows& Rows, const TWriteStep& Step) {
    const int32_t RowIndex = Step.Kind == TWriteStep::wsAddress ? kAddressRow
                             : Step.Kind == TWriteStep::wsMode  ? kModeRow
                                                                : Step.Par;
    for (size_t n = 0; n < Rows.Rows.size(); ++n)
        if (Rows.Rows[n].RowIndex == RowIndex) return n;
    return 0;
}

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

void AddHistoryNote(TCommandResult& R, const std::string& Note) {
    R.HistoryNote += (R.HistoryNote.empty() ? "" : "; ") + Note;
}

void KeepEntry(const THistoryUse& Keep, const TCanal& Canal, const THistoryTable& Table,
               THistoryKind Kind, TCommandResult& R) {
    if (Keep.History == nullptr) return;
    std::string Error;
    if (!Keep.History->Keep(HistorySourceOf(Canal.ComPort().Port), Table, Kind, HistoryNowMs(),
                            Error))
        AddHistoryNote(R, Error);
}

}  // namespace kv::cmd
