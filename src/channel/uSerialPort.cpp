#include "channel/uSerialPort.h"

#include <cerrno>

namespace kv {

std::string BaudRateText(int32_t BaudRate) {
    return std::to_string(BaudRate);
}

std::string DataBitsText(TDataBits Bits) {
    return std::to_string(static_cast<int>(Bits));
}

std::string StopBitsText(TStopBits Bits) {
    switch (Bits) {
        case TStopBits::sbOneStopBit:
            return "1";
        case TStopBits::sbOne5StopBits:
            return "1.5";
        case TStopBits::sbTwoStopBits:
            return "2";
    }
    return "1";
}

std::string PortOpenErrorText(int SystemCode) {
    return "Не могу открыть COM порт (win error code: " + std::to_string(SystemCode) + ")";
}

namespace {

const char* const kNotOpenText = "COM порт не открыт";

// The kind of a POSIX errno.
TPortCause PosixCause(int Code, TPortStage Stage) {
    switch (Code) {
        case EACCES:
        case EPERM:
            return TPortCause::pcRights;
        case EBUSY:
            return TPortCause::pcBusy;
        case ENOENT:
            return TPortCause::pcNotFound;
        case ENODEV:
        case ENXIO:
            return Stage == TPortStage::stOpen ? TPortCause::pcNotFound : TPortCause::pcLost;
        case EIO:
            return TPortCause::pcLost;
        default:
            return TPortCause::pcNone;
    }
}

// What each error a Win32 serial port gives means, while the port is opened and during an
// exchange. Any other code has no cause.
struct TWin32Cause {
    int Code;
    TPortCause Open, Exchange;
};
constexpr TPortCause kBusy = TPortCause::pcBusy, kNotFound = TPortCause::pcNotFound,
                     kLost = TPortCause::pcLost;
constexpr TWin32Cause kWin32Causes[] = {
    {2, kNotFound, kLost},   // ERROR_FILE_NOT_FOUND
    {3, kNotFound, kLost},   // ERROR_PATH_NOT_FOUND
    {5, kBusy, kLost},       // ERROR_ACCESS_DENIED: open elsewhere; during I/O, the device gone
    {6, kNotFound, kLost},   // ERROR_INVALID_HANDLE: the driver dropped the device's handle
    {21, kNotFound, kLost},  // ERROR_NOT_READY
    {22, kLost, kLost},      // ERROR_BAD_COMMAND
    {31, kLost, kLost},      // ERROR_GEN_FAILURE
    {32, kBusy, kBusy},      // ERROR_SHARING_VIOLATION
    {121, kLost, kLost},     // ERROR_SEM_TIMEOUT: a USB adapter that no longer answers
    {123, kNotFound, kNotFound},  // ERROR_INVALID_NAME
    {433, kNotFound, kLost},      // ERROR_NO_SUCH_DEVICE
    {995, kLost, kLost},          // ERROR_OPERATION_ABORTED: I/O ended by the device's removal
    {1167, kNotFound, kLost},     // ERROR_DEVICE_NOT_CONNECTED
    {1617, kNotFound, kLost},     // ERROR_DEVICE_REMOVED
};

TPortCause Win32Cause(int Code, TPortStage Stage) {
    for (const TWin32Cause& C : kWin32Causes)
        if (C.Code == Code) return Stage == TPortStage::stOpen ? C.Open : C.Exchange;
    return TPortCause::pcNone;
}

std::string ParityText(TParityBits P) {
    switch (P) {
        case TParityBits::prNone:
            return "нет";
        case TParityBits::prOdd:
            return "нечетная";
        case TParityBits::prEven:
            return "четная";
        case TParityBits::prMark:
            return "маркер";
        case TParityBits::prSpace:
            return "пробел";
    }
    return "код " + std::to_string(static_cast<int>(P));
}

}  // namespace

TPortCause PortCause(int Code, TPortStage Stage, TPortSystem System) {
    return System == TPortSystem::psPosix ? PosixCause(Code, Stage) : Win32Cause(Code, Stage);
}

std::string PortFailureText(const std::string& Detail, int Code) {
    const bool Gone = PortCause(Code, TPortStage::stExchange) == TPortCause::pcLost;
    return std::string(Gone ? "устройство отключено (" : "ошибка COM порта (") + Detail + ")";
}

std::string PortErrorCause(int Code, TPortStage Stage, const std::string& Group,
                           TPortSystem System) {
    switch (PortCause(Code, Stage, System)) {
        case TPortCause::pcRights: {
            if (!Group.empty() && Group.front() == ':')
                return "нет прав на порт: открыть устройство может только его владелец (" +
                       Group.substr(1) + "); попросите администратора дать вам доступ к порту";
            const std::string Owner = Group.empty() ? "dialout" : Group;
            return "нет прав на порт: устройство принадлежит группе " + Owner +
                   "; добавьте пользователя в группу (sudo usermod -aG " + Owner +
                   " $USER) и войдите заново";
        }
        case TPortCause::pcBusy:
            return "порт занят другой программой: закройте ее и повторите команду";
        case TPortCause::pcNotFound:
            return "порт не найден: адаптер отключен? Подключите его или выберите другой порт";
        case TPortCause::pcLost:
            return "связь с адаптером потеряна: проверьте, что адаптер подключен, и повторите "
                   "команду";
        case TPortCause::pcNone:
            break;
    }
    return {};
}

std::string WithPortErrorCause(const std::string& Message, int Code, TPortStage Stage,
                               const std::string& Group) {
    const std::string Cause = PortErrorCause(Code, Stage, Group);
    return Cause.empty() ? Message : Message + ": " + Cause;
}

TLineForm LineFormOf(const TPortSettings& S) {
    return {S.BaudRate, S.DataBits, S.Parity, S.StopBits};
}

TLineForm Win32LineForm(uint32_t BaudRate, uint8_t ByteSize, uint8_t Parity, uint8_t StopBits) {
    // NOPARITY … SPACEPARITY and ONESTOPBIT … TWOSTOPBITS count as our enumerations do; a code
    // beyond them stays what it is, so that it equals no request.
    return {static_cast<int32_t>(BaudRate), static_cast<TDataBits>(ByteSize),
            static_cast<TParityBits>(Parity), static_cast<TStopBits>(StopBits)};
}

std::string LineFormNotTaken(const TLineForm& Asked, const TLineForm& Got, bool EightBitsOnly) {
    const bool Carried =
        EightBitsOnly && Got.DataBits == TDataBits::dbEight && Got.Parity == TParityBits::prNone;
    std::string List;
    const auto Add = [&](const std::string& Name, const std::string& Want,
                         const std::string& Have) {
        List += (List.empty() ? "" : ", ") + Name + " " + Want + " (у порта " + Have + ")";
    };
    if (Got.BaudRate != Asked.BaudRate)
        Add("скорость", BaudRateText(Asked.BaudRate), BaudRateText(Got.BaudRate));
    if (!Carried && Got.DataBits != Asked.DataBits)
        Add("биты данных", DataBitsText(Asked.DataBits), DataBitsText(Got.DataBits));
    if (!Carried && Got.Parity != Asked.Parity)
        Add("четность", ParityText(Asked.Parity), ParityText(Got.Parity));
    if (Got.StopBits != Asked.StopBits) {
        const auto Stop = [](TStopBits B) {
            return static_cast<uint8_t>(B) <= static_cast<uint8_t>(TStopBits::sbTwoStopBits)
                       ? StopBitsText(B)
                       : "код " + std::to_string(static_cast<int>(B));
        };
        Add("стоп-биты", Stop(Asked.StopBits), Stop(Got.StopBits));
    }
    if (List.empty()) return {};
    return "порт не принял настройки линии: " + List +
           "; драйвер адаптера их не поддерживает: подключите другой адаптер";
}

std::string LineErrorText(TLineErrors Errors) {
    static constexpr struct {
        TLineErrors Bit;
        const char* Text;
    } kTexts[] = {
        {leParity, "ошибка четности"},
        {leFrame, "ошибка кадра (нет стоп-бита)"},
        {leMarked, "байт принят с ошибкой четности или кадра"},
        {leOverrun, "потеря байтов (переполнение приемника)"},
    };
    std::string Text;
    for (const auto& T : kTexts)
        if ((Errors & T.Bit) != 0) Text += (Text.empty() ? "" : ", ") + std::string(T.Text);
    return Text;
}

TLineErrors CommErrorLineErrors(uint32_t Flags) {
    TLineErrors E = 0;
    if ((Flags & kCeRxParity) != 0) E |= leParity;
    if ((Flags & (kCeFrame | kCeBreak)) != 0) E |= leFrame;
    if ((Flags & (kCeOverrun | kCeRxOver)) != 0) E |= leOverrun;
    return E;
}

TComPort::TComPort() = default;

TComPort::~TComPort() {
    Close();
}

void TComPort::SetFactory(TPortFactory Factory) {
    this->Factory = std::move(Factory);
}

void TComPort::Open() {
    if (Connected()) return;
    Backend.reset();
    if (!Factory) throw EComPort(PortOpenErrorText(0), 0);
    std::unique_ptr<TSerialPort> Port;
    try {
        Port = Factory(this->Port);
        if (!Port) throw EComPort(PortOpenErrorText(0), 0);
        Port->Open(this->Port, Settings);
    } catch (const EComPort& E) {
        const std::string Text = PortOpenErrorText(E.Code);
        throw EComPort(E.Cause.empty() ? Text : Text + ": " + E.Cause, E.Code, E.Group, E.Cause);
    } catch (const std::exception&) {
        throw EComPort(PortOpenErrorText(0), 0);
    }
    Backend = std::move(Port);
}

void TComPort::Close() {
    if (!Backend) return;
    try {
        Backend->Close();
    } catch (...) {
        // closing never fails for the caller
    }
    Backend.reset();
}

bool TComPort::Connected() const {
    return Backend && Backend->Connected();
}

void TComPort::ClearBuffer(bool Input, bool Output) {
    if (!Connected()) throw EComPort(kNotOpenText);
    Backend->ClearBuffer(Input, Output);
}

int32_t TComPort::WriteStr(const TBytes& Str) {
    if (!Connected()) throw EComPort(kNotOpenText);
    return Backend->WriteStr(Str);
}

int32_t TComPort::ReadStr(TBytes& Str, int32_t Count) {
    Str.clear();
    if (!Connected()) throw EComPort(kNotOpenText);
    Backend->ReadStr(Str, Count);
    if (Count >= 0 && Str.size() > static_cast<size_t>(Count)) Str.resize(Count);
    return static_cast<int32_t>(Str.size());
}

bool TComPort::WaitReadable(uint32_t Ms, TClock& Clock) {
    if (!Connected()) throw EComPort(kNotOpenText);
    return Backend->WaitReadable(Ms, Clock);
}

TLineErrors TComPort::TakeLineErrors() {
    if (!Connected()) throw EComPort(kNotOpenText);
    return Backend->TakeLineErrors();
}

}  // namespace kv
