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

enum class TCause : uint8_t { None, Rights, Busy, NotFound, Lost };

// The kind of a POSIX errno.
TCause PosixCause(int Code, TPortStage Stage) {
    switch (Code) {
        case EACCES:
        case EPERM:
            return TCause::Rights;
        case EBUSY:
            return TCause::Busy;
        case ENOENT:
            return TCause::NotFound;
        case ENODEV:
        case ENXIO:
            return Stage == TPortStage::stOpen ? TCause::NotFound : TCause::Lost;
        case EIO:
            return TCause::Lost;
        default:
            return TCause::None;
    }
}

// The kind of a Windows GetLastError code.
TCause Win32Cause(int Code, TPortStage Stage) {
    switch (Code) {
        case 5:  // ERROR_ACCESS_DENIED: the port is open elsewhere; during I/O, the device is gone
            return Stage == TPortStage::stOpen ? TCause::Busy : TCause::Lost;
        case 32:  // ERROR_SHARING_VIOLATION
            return TCause::Busy;
        case 2:    // ERROR_FILE_NOT_FOUND
        case 3:    // ERROR_PATH_NOT_FOUND
        case 123:  // ERROR_INVALID_NAME
            return TCause::NotFound;
        case 22:    // ERROR_BAD_COMMAND
        case 31:    // ERROR_GEN_FAILURE
        case 1167:  // ERROR_DEVICE_NOT_CONNECTED
        case 1617:  // ERROR_DEVICE_REMOVED
            return TCause::Lost;
        default:
            return TCause::None;
    }
}

}  // namespace

std::string PortErrorCause(int Code, TPortStage Stage, const std::string& Group,
                           TPortSystem System) {
    const TCause Cause =
        System == TPortSystem::psPosix ? PosixCause(Code, Stage) : Win32Cause(Code, Stage);
    switch (Cause) {
        case TCause::Rights: {
            const std::string Owner = Group.empty() ? "dialout" : Group;
            return "нет прав на порт: устройство принадлежит группе " + Owner +
                   "; добавьте пользователя в группу (sudo usermod -aG " + Owner +
                   " $USER) и войдите заново";
        }
        case TCause::Busy:
            return "порт занят другой программой: закройте ее и повторите команду";
        case TCause::NotFound:
            return "порт не найден: адаптер отключен? Подключите его или выберите другой порт";
        case TCause::Lost:
            return "связь с адаптером потеряна: проверьте, что адаптер подключен, и повторите "
                   "команду";
        case TCause::None:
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
