// Serial ports on Windows: the COM device opened with CreateFile, its DCB and time-outs.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "common/uWin32Text.h"
#include "platform/uSystemPort.h"

namespace kv {

// The error flags and numbers the shared tables name by value.
static_assert(kCeRxOver == CE_RXOVER && kCeOverrun == CE_OVERRUN && kCeRxParity == CE_RXPARITY &&
              kCeFrame == CE_FRAME && kCeBreak == CE_BREAK);
static_assert(ERROR_INVALID_FUNCTION == 1 && ERROR_FILE_NOT_FOUND == 2 &&
              ERROR_PATH_NOT_FOUND == 3 && ERROR_ACCESS_DENIED == 5 && ERROR_INVALID_HANDLE == 6 &&
              ERROR_NOT_ENOUGH_MEMORY == 8 && ERROR_INVALID_DATA == 13 && ERROR_OUTOFMEMORY == 14 &&
              ERROR_NOT_READY == 21 && ERROR_BAD_COMMAND == 22 && ERROR_BAD_LENGTH == 24 &&
              ERROR_GEN_FAILURE == 31 && ERROR_SHARING_VIOLATION == 32 &&
              ERROR_NOT_SUPPORTED == 50 && ERROR_DEV_NOT_EXIST == 55 &&
              ERROR_INVALID_PARAMETER == 87 && ERROR_SEM_TIMEOUT == 121 &&
              ERROR_INSUFFICIENT_BUFFER == 122 && ERROR_INVALID_NAME == 123 && ERROR_BUSY == 170 &&
              ERROR_OPERATION_ABORTED == 995 && ERROR_IO_PENDING == 997 &&
              ERROR_IO_DEVICE == 1117 && ERROR_DEVICE_NOT_CONNECTED == 1167 &&
              ERROR_INTERNAL_ERROR == 1359 && ERROR_NO_SYSTEM_RESOURCES == 1450 &&
              ERROR_WORKING_SET_QUOTA == 1453 && ERROR_TIMEOUT == 1460 &&
              ERROR_DEVICE_REMOVED == 1617 && ERROR_INVALID_USER_BUFFER == 1784 &&
              ERROR_DEVICE_NOT_AVAILABLE == 4319);
static_assert(NOPARITY == 0 && ODDPARITY == 1 && EVENPARITY == 2 && MARKPARITY == 3 &&
              SPACEPARITY == 4 && ONESTOPBIT == 0 && ONE5STOPBITS == 1 && TWOSTOPBITS == 2);

namespace {

BYTE ParityCode(TParityBits P) {
    switch (P) {
        case TParityBits::prNone:
            return NOPARITY;
        case TParityBits::prOdd:
            return ODDPARITY;
        case TParityBits::prEven:
            return EVENPARITY;
        case TParityBits::prMark:
            return MARKPARITY;
        case TParityBits::prSpace:
            return SPACEPARITY;
    }
    return NOPARITY;
}

BYTE StopBitsCode(TStopBits S) {
    switch (S) {
        case TStopBits::sbOneStopBit:
            return ONESTOPBIT;
        case TStopBits::sbOne5StopBits:
            return ONE5STOPBITS;
        case TStopBits::sbTwoStopBits:
            return TWOSTOPBITS;
    }
    return ONESTOPBIT;
}

// One opened COM device.
class TWin32Port : public TSerialPort {
public:
    ~TWin32Port() override { Close(); }

    void Open(const std::string& Name, const TPortSettings& Settings) override {
        Close();
        // "\\.\COMn" reaches every port, COM10 and above included.
        const std::wstring Path =
            Name.rfind("\\\\.\\", 0) == 0 ? Widen(Name) : L"\\\\.\\" + Widen(Name);
        Stage = TPortStage::stOpen;
        Line = LineFormOf(Settings);
        HANDLE H = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (H == INVALID_HANDLE_VALUE) Fail("CreateFile", GetLastError());
        Handle = H;
        Stage = TPortStage::stSetup;
        try {
            Configure(Settings);
        } catch (...) {
            Close();
            throw;
        }
        Stage = TPortStage::stExchange;
    }

    void Close() override {
        if (Handle == INVALID_HANDLE_VALUE) return;
        CloseHandle(Handle);
        Handle = INVALID_HANDLE_VALUE;
    }

    bool Connected() const override { return Handle != INVALID_HANDLE_VALUE; }

    void ClearBuffer(bool Input, bool Output) override {
        RequireOpen();
        DWORD Flags = 0;
        if (Input) Flags |= PURGE_RXCLEAR | PURGE_RXABORT;
        if (Output) Flags |= PURGE_TXCLEAR | PURGE_TXABORT;
        if (Flags != 0 && !PurgeComm(Handle, Flags)) Fail("PurgeComm", GetLastError());
        if (Input) {
            HasAhead = false;
            TakeLineErrors();  // what the driver met so far is no error of what comes next
        }
    }

    int32_t WriteStr(const TBytes& Str) override {
        RequireOpen();
        if (Str.empty()) return 0;
        // RTS raised for the write by ourselves where the driver refused to toggle it: up before
        // the first byte, down once the last one has left the port.
        if (ManualRts) EscapeCommFunction(Handle, SETRTS);
        DWORD Written = 0;
        DWORD Code = ERROR_SUCCESS;
        if (!WriteFile(Handle, Str.data(), static_cast<DWORD>(Str.size()), &Written, nullptr))
            Code = GetLastError();
        if (ManualRts) {
            if (Code == ERROR_SUCCESS && !FlushFileBuffers(Handle)) Code = GetLastError();
            EscapeCommFunction(Handle, CLRRTS);
        }
        // A write time-out is a short count, not an error.
        if (Code != ERROR_SUCCESS && Code != ERROR_TIMEOUT && Code != ERROR_SEM_TIMEOUT)
            Fail("WriteFile", Code);
        return static_cast<int32_t>(Written);
    }

    int32_t ReadStr(TBytes& Str, int32_t Count) override {
        RequireOpen();
        Str.clear();
        if (Count <= 0) return 0;
        SetReadWait(0);
        Str.resize(static_cast<size_t>(Count));
        size_t Have = 0;
        if (HasAhead) {
            Str[Have++] = Ahead;
            HasAhead = false;
        }
        DWORD Read = 0;
        if (Have < Str.size() && !ReadFile(Handle, Str.data() + Have,
                                           static_cast<DWORD>(Str.size() - Have), &Read, nullptr)) {
            const DWORD Code = GetLastError();
            Str.clear();
            Fail("ReadFile", Code);
        }
        Str.resize(Have + Read);
        return static_cast<int32_t>(Str.size());
    }

    // A read of one byte that waits at most Ms (the read time-outs' "wait for the first byte"
    // form); the byte is kept for the next ReadStr.
    bool WaitReadable(uint32_t Ms, TClock& /*Caller*/) override {
        RequireOpen();
        if (HasAhead) return true;
        const DWORD InQueue = ClearErrors();
        if (InQueue > 0) return true;
        if (Ms == 0) return false;
        SetReadWait(Ms);
        DWORD Read = 0;
        if (!ReadFile(Handle, &Ahead, 1, &Read, nullptr)) Fail("ReadFile", GetLastError());
        HasAhead = Read == 1;
        return HasAhead;
    }

    TLineErrors TakeLineErrors() override {
        RequireOpen();
        ClearErrors();
        const TLineErrors Taken = Errors;
        Errors = 0;
        return Taken;
    }

private:
    // A failed call: the open error says the call and its cause when it set up the line (the
    // settings asked for named where the driver refused them), and a failure of the device gone
    // away says so first.
    [[noreturn]] void Fail(const char* Call, DWORD Code) const {
        const int N = static_cast<int>(Code);
        throw PortCallError(Call, std::string(Call) + ", win error code: " + std::to_string(N), N,
                            Stage, Line);
    }

    void RequireOpen() const {
        if (Handle == INVALID_HANDLE_VALUE) throw EComPort("COM порт не открыт");
    }

    // Takes the driver's error flags into Errors (ClearCommError clears them); returns the number
    // of bytes waiting.
    DWORD ClearErrors() {
        DWORD Flags = 0;
        COMSTAT Stat{};
        if (!ClearCommError(Handle, &Flags, &Stat)) Fail("ClearCommError", GetLastError());
        Errors |= CommErrorLineErrors(Flags);
        return Stat.cbInQue;
    }

    // Wine's COM ports are Unix ttys, a pseudo-terminal among them, which carries 8 bits without
    // parity whatever is asked; the Windows drivers refuse what they cannot do.
    static bool UnderWine() {
        const HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
        return Ntdll != nullptr && GetProcAddress(Ntdll, "wine_get_version") != nullptr;
    }

    void Configure(const TPortSettings& S) {
        if (!SetupComm(Handle, 4096, 4096)) Fail("SetupComm", GetLastError());
        DCB Dcb{};
        Dcb.DCBlength = sizeof(Dcb);
        if (!GetCommState(Handle, &Dcb)) Fail("GetCommState", GetLastError());
        Dcb.BaudRate = static_cast<DWORD>(S.BaudRate);
        Dcb.fBinary = TRUE;
        Dcb.fParity = TRUE;  // received parity errors are reported (ClearCommError)
        Dcb.ByteSize = static_cast<BYTE>(S.DataBits);
        Dcb.Parity = ParityCode(S.Parity);
        Dcb.StopBits = StopBitsCode(S.StopBits);
        Dcb.fOutxCtsFlow = S.OutCTSFlow ? TRUE : FALSE;
        Dcb.fOutxDsrFlow = S.OutDSRFlow ? TRUE : FALSE;
        Dcb.fDsrSensitivity = FALSE;
        switch (S.ControlDTR) {
            case TDTRFlowControl::dtrDisable:
                Dcb.fDtrControl = DTR_CONTROL_DISABLE;
                break;
            case TDTRFlowControl::dtrEnable:
                Dcb.fDtrControl = DTR_CONTROL_ENABLE;
                break;
            case TDTRFlowControl::dtrHandshake:
                Dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
                break;
        }
        switch (S.ControlRTS) {
            case TRTSFlowControl::rtsDisable:
                Dcb.fRtsControl = RTS_CONTROL_DISABLE;
                break;
            case TRTSFlowControl::rtsEnable:
                Dcb.fRtsControl = RTS_CONTROL_ENABLE;
                break;
            case TRTSFlowControl::rtsHandshake:
                Dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
                break;
            case TRTSFlowControl::rtsToggle:
                Dcb.fRtsControl = RTS_CONTROL_TOGGLE;
                break;
        }
        Dcb.fOutX = S.XonXoffOut ? TRUE : FALSE;
        Dcb.fInX = S.XonXoffIn ? TRUE : FALSE;
        Dcb.XonChar = static_cast<char>(S.XonChar);
        Dcb.XoffChar = static_cast<char>(S.XoffChar);
        Dcb.fTXContinueOnXoff = TRUE;
        Dcb.fErrorChar = FALSE;
        Dcb.fNull = FALSE;
        Dcb.fAbortOnError = FALSE;
        ManualRts = false;
        if (!SetCommState(Handle, &Dcb)) {
            const DWORD Code = GetLastError();
            // Some drivers (Wine's, some USB-serial ones) cannot toggle RTS themselves: then RTS
            // is held low and raised around each write, as the POSIX backend does.
            if (Dcb.fRtsControl != RTS_CONTROL_TOGGLE) Fail("SetCommState", Code);
            Dcb.fRtsControl = RTS_CONTROL_DISABLE;
            if (!SetCommState(Handle, &Dcb)) Fail("SetCommState", GetLastError());
            ManualRts = true;
        }
        // A driver may take part of the state and still succeed: what it took is read back.
        DCB Back{};
        Back.DCBlength = sizeof(Back);
        if (!GetCommState(Handle, &Back)) Fail("GetCommState", GetLastError());
        const std::string NotTaken = LineFormNotTaken(
            LineFormOf(S), Win32LineForm(Back.BaudRate, Back.ByteSize, Back.Parity, Back.StopBits),
            UnderWine());
        if (!NotTaken.empty())
            throw EComPort(PortFailureText("GetCommState: " + NotTaken, ERROR_INVALID_PARAMETER),
                           ERROR_INVALID_PARAMETER, {}, "GetCommState: " + NotTaken);

        COMMTIMEOUTS& T = Timeouts;
        T.ReadIntervalTimeout = static_cast<DWORD>(S.ReadInterval);  // -1 = MAXDWORD
        T.ReadTotalTimeoutMultiplier = static_cast<DWORD>(S.ReadTotalMultiplier);
        T.ReadTotalTimeoutConstant = static_cast<DWORD>(S.ReadTotalConstant);
        T.WriteTotalTimeoutMultiplier = static_cast<DWORD>(S.WriteTotalMultiplier);
        T.WriteTotalTimeoutConstant = static_cast<DWORD>(S.WriteTotalConstant);
        if (!SetCommTimeouts(Handle, &T)) Fail("SetCommTimeouts", GetLastError());
        ReadWait = 0;
        HasAhead = false;
        PurgeComm(Handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
        ClearErrors();
        Errors = 0;
    }

    // The read time-outs: the settings' own for Ms 0, else a read that returns with the first
    // byte or after Ms. Set only when they change.
    void SetReadWait(uint32_t Ms) {
        if (Ms == ReadWait) return;
        COMMTIMEOUTS T = Timeouts;
        if (Ms > 0) {
            T.ReadIntervalTimeout = MAXDWORD;
            T.ReadTotalTimeoutMultiplier = MAXDWORD;
            T.ReadTotalTimeoutConstant = Ms;
        }
        if (!SetCommTimeouts(Handle, &T)) Fail("SetCommTimeouts", GetLastError());
        ReadWait = Ms;
    }

    HANDLE Handle = INVALID_HANDLE_VALUE;
    TPortStage Stage = TPortStage::stOpen;  // of the calls made now
    TLineForm Line;                         // the line the settings ask for
    bool ManualRts = false;                 // RTS raised around each write by WriteStr
    COMMTIMEOUTS Timeouts{};                // those of the settings
    uint32_t ReadWait = 0;                  // the wait the read time-outs are set for now
    char Ahead = 0;                         // a byte taken by WaitReadable, not yet read
    bool HasAhead = false;
    TLineErrors Errors = 0;  // met since the last TakeLineErrors
};

}  // namespace

std::unique_ptr<TSerialPort> CreateSystemPort() {
    return std::make_unique<TWin32Port>();
}

}  // namespace kv
