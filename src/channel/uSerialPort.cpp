#include "channel/uSerialPort.h"

#include <cerrno>

namespace kv {

std::string BaudRateText(int32_t BaudRate) {
    return std::to_string(BaudRate);
}

std::string DataBitsText(TDataBits Bits) {
    // The enumerators hold the bit count itself, so dbSeven gives "7".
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
    // Reached only by a value cast from outside the enumeration; LineFormNotTaken checks the range
    // first so that such a code is not shown as "1".
    return "1";
}

std::string PortOpenErrorText(int SystemCode) {
    return "Не могу открыть COM порт (win error code: " + std::to_string(SystemCode) + ")";
}

bool IsSimPortName(const std::string& Name) {
    return SameText(Name, kSimPortName) || Name == "sim";
}

namespace {

const char* const kNotOpenText = "COM порт не открыт";

// What each error number a serial port gives means, on either system, at each stage: while the
// port is opened, while its line is set up, during an exchange. Any other number has no cause.
struct TCauseRow {
    TPortSystem System;
    int Code;
    TPortCause Open, Setup, Exchange;
};
constexpr TPortSystem kPosix = TPortSystem::psPosix, kWin32 = TPortSystem::psWin32;
constexpr TPortCause kRights = TPortCause::pcRights, kBusy = TPortCause::pcBusy,
                     kNotFound = TPortCause::pcNotFound, kLost = TPortCause::pcLost,
                     kSettings = TPortCause::pcSettings, kNotSerial = TPortCause::pcNotSerial,
                     kDriver = TPortCause::pcDriver, kResources = TPortCause::pcResources,
                     kNone = TPortCause::pcNone;
constexpr TCauseRow kPortCauses[] = {
    // errno values of the POSIX calls (open, tcgetattr, tcsetattr, tcflush, read, write, poll)
    {kPosix, EACCES, kRights, kRights, kRights},
    {kPosix, EPERM, kRights, kRights, kRights},
    {kPosix, EBUSY, kBusy, kBusy, kBusy},
    {kPosix, ENOENT, kNotFound, kNotFound, kNotFound},
    {kPosix, ENODEV, kNotFound, kLost, kLost},
    {kPosix, ENXIO, kNotFound, kLost, kLost},
    {kPosix, EIO, kLost, kLost, kLost},
    {kPosix, EINVAL, kNone, kSettings, kNone},   // tcsetattr: the driver refuses the line
    {kPosix, ENOTTY, kNone, kNotSerial, kNone},  // tcgetattr on a device that is no terminal

    // Win32 error codes of CreateFile; of SetupComm, GetCommState, SetCommState, SetCommTimeouts,
    // PurgeComm, ClearCommError, EscapeCommFunction on the port being opened; and of ReadFile,
    // WriteFile, ClearCommError, WaitCommEvent, GetOverlappedResult and the calls above during an
    // exchange. (Windows tells no missing right apart from a port open elsewhere: both are 5.)
    {kWin32, 1, kNotSerial, kNotSerial, kLost},  // ERROR_INVALID_FUNCTION: no serial driver's
                                                 // call; during I/O, the adapter removed
    {kWin32, 2, kNotFound, kLost, kLost},        // ERROR_FILE_NOT_FOUND
    {kWin32, 3, kNotFound, kLost, kLost},        // ERROR_PATH_NOT_FOUND
    {kWin32, 5, kBusy, kLost, kLost},  // ERROR_ACCESS_DENIED: open elsewhere; later, the device
                                       // gone from under its handle
    // ERROR_INVALID_HANDLE: the handle of a device that is no serial port (Wine's, at once), or
    // one the driver dropped with its device
    {kWin32, 6, kNotFound, kNotSerial, kLost},
    {kWin32, 8, kResources, kResources, kResources},   // ERROR_NOT_ENOUGH_MEMORY
    {kWin32, 13, kNone, kSettings, kNone},             // ERROR_INVALID_DATA
    {kWin32, 14, kResources, kResources, kResources},  // ERROR_OUTOFMEMORY
    {kWin32, 21, kNotFound, kLost, kLost},             // ERROR_NOT_READY
    {kWin32, 22, kLost, kLost, kLost},                 // ERROR_BAD_COMMAND
    {kWin32, 24, kDriver, kSettings, kDriver},         // ERROR_BAD_LENGTH
    {kWin32, 31, kLost, kLost, kLost},                 // ERROR_GEN_FAILURE
    {kWin32, 32, kBusy, kBusy, kBusy},                 // ERROR_SHARING_VIOLATION
    {kWin32, 50, kNotSerial, kSettings, kNotSerial},   // ERROR_NOT_SUPPORTED
    {kWin32, 55, kNotFound, kLost, kLost},             // ERROR_DEV_NOT_EXIST
    {kWin32, 87, kNotSerial, kSettings, kDriver},      // ERROR_INVALID_PARAMETER
    {kWin32, 121, kLost, kLost, kLost},  // ERROR_SEM_TIMEOUT: an adapter that no longer answers
    {kWin32, 122, kDriver, kDriver, kDriver},        // ERROR_INSUFFICIENT_BUFFER
    {kWin32, 123, kNotFound, kNotFound, kNotFound},  // ERROR_INVALID_NAME
    {kWin32, 170, kBusy, kBusy, kBusy},              // ERROR_BUSY
    {kWin32, 433, kNotFound, kLost, kLost},          // ERROR_NO_SUCH_DEVICE
    {kWin32, 995, kLost, kLost, kLost},  // ERROR_OPERATION_ABORTED: I/O ended by the removal
    // ERROR_IO_PENDING: the port is opened for synchronous I/O, whose calls end only when done,
    // so a call that says its work is still pending comes from a driver that failed it.
    {kWin32, 997, kDriver, kDriver, kDriver},
    {kWin32, 1117, kLost, kLost, kLost},                 // ERROR_IO_DEVICE
    {kWin32, 1167, kNotFound, kLost, kLost},             // ERROR_DEVICE_NOT_CONNECTED
    {kWin32, 1359, kDriver, kDriver, kDriver},           // ERROR_INTERNAL_ERROR
    {kWin32, 1450, kResources, kResources, kResources},  // ERROR_NO_SYSTEM_RESOURCES
    {kWin32, 1453, kResources, kResources, kResources},  // ERROR_WORKING_SET_QUOTA
    {kWin32, 1460, kLost, kLost, kLost},      // ERROR_TIMEOUT: an adapter that no longer answers
    {kWin32, 1617, kNotFound, kLost, kLost},  // ERROR_DEVICE_REMOVED
    {kWin32, 1784, kNotSerial, kSettings, kDriver},  // ERROR_INVALID_USER_BUFFER
    {kWin32, 4319, kNotFound, kLost, kLost},         // ERROR_DEVICE_NOT_AVAILABLE
};

// The words of each parity: as a setting's value ("четность четная"), and in a line's list as
// Windows' settings dialog names it ("4800 бод, 7 бит, чет, …").
struct TParityWords {
    TParityBits Parity;
    const char* Value;
    const char* InLine;
};
constexpr TParityWords kParityWords[] = {
    {TParityBits::prNone, "нет", "без четности"}, {TParityBits::prOdd, "нечетная", "нечет"},
    {TParityBits::prEven, "четная", "чет"},       {TParityBits::prMark, "маркер", "маркер"},
    {TParityBits::prSpace, "пробел", "пробел"},
};

const TParityWords* ParityWords(TParityBits P) {
    for (const TParityWords& W : kParityWords)
        if (W.Parity == P) return &W;
    return nullptr;
}

std::string ParityText(TParityBits P) {
    const TParityWords* W = ParityWords(P);
    return W != nullptr ? W->Value : "код " + std::to_string(static_cast<int>(P));
}

std::string LineParityText(TParityBits P) {
    const TParityWords* W = ParityWords(P);
    return W != nullptr ? W->InLine : "четность код " + std::to_string(static_cast<int>(P));
}

std::string LineStopBitsText(TStopBits B) {
    switch (B) {
        case TStopBits::sbOneStopBit:
            return "1 стоп-бит";
        case TStopBits::sbOne5StopBits:
            return "1.5 стоп-бита";
        case TStopBits::sbTwoStopBits:
            return "2 стоп-бита";
    }
    return "стоп-биты код " + std::to_string(static_cast<int>(B));
}

// The words of a cause; Line, when given, names the line a driver refused.
std::string CauseText(TPortCause Cause, const std::string& Group, const TLineForm* Line) {
    switch (Cause) {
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
        case TPortCause::pcSettings:
            return "драйвер порта не принимает настройки линии" +
                   (Line != nullptr ? " (" + LineFormText(*Line) + ")" : std::string()) +
                   ": подключите другой адаптер или установите для него другой драйвер";
        case TPortCause::pcNotSerial:
            return "устройство не работает как последовательный порт или его драйвер не "
                   "выполняет эту операцию: выберите другой порт или переустановите драйвер "
                   "адаптера";
        case TPortCause::pcDriver:
            return "драйвер адаптера не выполнил операцию: отключите адаптер, подключите его "
                   "снова и повторите команду; если ошибка повторится, переустановите драйвер";
        case TPortCause::pcResources:
            return "системе не хватает памяти для работы с портом: закройте лишние программы и "
                   "повторите команду";
        case TPortCause::pcNone:
            break;
    }
    return {};
}

}  // namespace

TPortCause PortCause(int Code, TPortStage Stage, TPortSystem System) {
    for (const TCauseRow& R : kPortCauses) {
        if (R.System != System || R.Code != Code) continue;
        switch (Stage) {
            case TPortStage::stOpen:
                return R.Open;
            case TPortStage::stSetup:
                return R.Setup;
            case TPortStage::stExchange:
                return R.Exchange;
        }
    }
    return TPortCause::pcNone;
}

std::string PortFailureText(const std::string& Detail, int Code, TPortSystem System) {
    const bool Gone = PortCause(Code, TPortStage::stExchange, System) == TPortCause::pcLost;
    return std::string(Gone ? "устройство отключено (" : "ошибка COM порта (") + Detail + ")";
}

std::string PortErrorCause(int Code, TPortStage Stage, const std::string& Group,
                           TPortSystem System) {
    return CauseText(PortCause(Code, Stage, System), Group, nullptr);
}

std::string WithPortErrorCause(const std::string& Message, int Code, TPortStage Stage,
                               const std::string& Group, TPortSystem System) {
    // TComPort::Open's message with the cause its backend gave has it said already.
    const std::string Said = PortOpenErrorText(Code) + ": ";
    if (Message.size() > Said.size() && Message.compare(0, Said.size(), Said) == 0) return Message;
    const std::string Cause = PortErrorCause(Code, Stage, Group, System);
    return Cause.empty() ? Message : Message + ": " + Cause;
}

std::string LineFormText(const TLineForm& Line) {
    return BaudRateText(Line.BaudRate) + " бод, " + DataBitsText(Line.DataBits) + " бит, " +
           LineParityText(Line.Parity) + ", " + LineStopBitsText(Line.StopBits);
}

std::string PortStepCause(const std::string& Call, int Code, TPortStage Stage,
                          const TLineForm& Line, TPortSystem System) {
    const std::string Cause = CauseText(PortCause(Code, Stage, System), {}, &Line);
    return Cause.empty() ? Call : Call + ": " + Cause;
}

EComPort PortCallError(const std::string& Call, const std::string& Detail, int Code,
                       TPortStage Stage, const TLineForm& Line, TPortSystem System) {
    return EComPort(PortFailureText(Detail, Code, System), Code, {},
                    Stage == TPortStage::stSetup ? PortStepCause(Call, Code, Stage, Line, System)
                                                 : std::string());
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
    // Holds only when the port reads back exactly 8 bits without parity: asking a pseudo-terminal
    // for 7 bits with even parity then reports nothing. Any other read-back is compared as usual,
    // and speed and stop bits are compared in every case.
    const bool Carried =
        EightBitsOnly && Got.DataBits == TDataBits::dbEight && Got.Parity == TParityBits::prNone;
    std::string List;
    const auto Add = [&](const std::string& Name, const std::string& Want,
                         const std::string& Have) {
        // Each difference adds one item, such as "скорость 9600 (у порта 4800)", with a comma
        // before all but the first.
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
    // The table's order, not the bit values, sets the order of the words. leParity with leOverrun
    // (1 + 8 = 9) gives the first and last texts joined by a comma; 0 gives an empty string.
    for (const auto& T : kTexts)
        if ((Errors & T.Bit) != 0) Text += (Text.empty() ? "" : ", ") + std::string(T.Text);
    return Text;
}

// Several flags can fall on one bit, so the result tells kinds of error, not their number. Flags
// 0x0014 (parity and break) give leParity | leFrame = 3.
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
    // The parameter hides the member, hence this->. A backend already open stays in use; the new
    // factory serves the next Open that has to make one.
    this->Factory = std::move(Factory);
}

void TComPort::Open() {
    // An open port is left as it is, so a changed Port or Settings takes effect only after Close
    // and another Open.
    if (Connected()) return;
    // A backend that is present but no longer connected is destroyed before its successor is made.
    Backend.reset();
    if (!Factory) throw EComPort(PortOpenErrorText(0), 0);
    // This local hides the member Port, so this->Port is the name string. The backend stays local
    // until it has opened: if anything throws, it is destroyed here and Backend remains empty.
    std::unique_ptr<TSerialPort> Port;
    try {
        Port = Factory(this->Port);
        if (!Port) throw EComPort(PortOpenErrorText(0), 0);
        Port->Open(this->Port, Settings);
    } catch (const EComPort& E) {
        // Every EComPort from the block, the one for a null backend included, gets the standard
        // message in place of its own. Code, Group and Cause are carried over, so callers can
        // still work out advice from them.
        const std::string Text = PortOpenErrorText(E.Code);
        throw EComPort(E.Cause.empty() ? Text : Text + ": " + E.Cause, E.Code, E.Group, E.Cause);
    } catch (const std::exception&) {
        // Other standard exceptions carry no system error number, so they are reported with code
        // 0.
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
    // Runs even when the backend's Close threw, so the component always ends up without a backend
    // and a second Close does nothing.
    Backend.reset();
}

bool TComPort::Connected() const {
    // A backend can exist and still report itself disconnected, so both are asked; the calls below
    // rely on this check before they touch Backend.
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
    // Cleared before the check, so that a throw for a closed port does not leave an earlier read's
    // bytes in Str.
    Str.clear();
    if (!Connected()) throw EComPort(kNotOpenText);
    Backend->ReadStr(Str, Count);
    // The backend's returned number is ignored and the size of Str counts. With Count 4 and 6
    // bytes delivered, Str is cut to 4 and 4 is returned; a negative Count sets no limit here.
    if (Count >= 0 && Str.size() > static_cast<size_t>(Count)) Str.resize(Count);
    return static_cast<int32_t>(Str.size());
}

bool TComPort::WaitReadable(uint32_t Ms, TClock& Clock) {
    // A closed port throws at once instead of sleeping for Ms.
    if (!Connected()) throw EComPort(kNotOpenText);
    return Backend->WaitReadable(Ms, Clock);
}

TLineErrors TComPort::TakeLineErrors() {
    if (!Connected()) throw EComPort(kNotOpenText);
    return Backend->TakeLineErrors();
}

}  // namespace kv
