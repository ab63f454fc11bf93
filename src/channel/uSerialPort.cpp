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

// The kind of a Windows GetLastError code.
TPortCause Win32Cause(int Code, TPortStage Stage) {
    switch (Code) {
        case 5:  // ERROR_ACCESS_DENIED: the port is open elsewhere; during I/O, the device is gone
            return Stage == TPortStage::stOpen ? TPortCause::pcBusy : TPortCause::pcLost;
        case 32:  // ERROR_SHARING_VIOLATION
            return TPortCause::pcBusy;
        case 2:    // ERROR_FILE_NOT_FOUND
        case 3:    // ERROR_PATH_NOT_FOUND
        case 123:  // ERROR_INVALID_NAME
            return TPortCause::pcNotFound;
        case 22:    // ERROR_BAD_COMMAND
        case 31:    // ERROR_GEN_FAILURE
        case 1167:  // ERROR_DEVICE_NOT_CONNECTED
        case 1617:  // ERROR_DEVICE_REMOVED
            return TPortCause::pcLost;
        default:
            return TPortCause::pcNone;
    }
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
        throw EComPort(PortOpenErrorText(E.Code), E.Code, E.Group);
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

}  // namespace kv
