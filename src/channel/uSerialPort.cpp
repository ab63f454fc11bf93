#include "channel/uSerialPort.h"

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
        throw EComPort(PortOpenErrorText(E.Code), E.Code);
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
