// The serial port as the channel uses it: one opened device, its line settings and the port
// component that picks a backend by the port's name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "channel/uClock.h"
#include "common/uCommonUtils.h"

namespace kv {

// An error raised by a port operation (open refused, clearing or I/O failed). Code is the
// system's error number, 0 when there is none; Group names, for a device refused for want of
// rights, the group whose members may read and write it, when the system tells it, or holds
// OwnerOnlyGroup(owner) when no group may (crw------- root root); Cause says in plain words what
// the error number cannot (the line settings a port did not take), empty when the number says it
// all.
class EComPort : public std::runtime_error {
public:
    EComPort(const std::string& Message, int Code = 0, std::string Group = {},
             std::string Cause = {})
        : std::runtime_error(Message),
          Code(Code),
          Group(std::move(Group)),
          Cause(std::move(Cause)) {}
    int Code;
    std::string Group;
    std::string Cause;
};

// The Group of a port error for a device only its owner may open: a colon, which no group name
// holds, and the owner's name.
inline std::string OwnerOnlyGroup(const std::string& Owner) {
    return ":" + Owner;
}

// The system whose error numbers a port error carries: errno or GetLastError.
enum class TPortSystem : uint8_t { psPosix, psWin32 };
#ifdef _WIN32
inline constexpr TPortSystem kThisPortSystem = TPortSystem::psWin32;
#else
inline constexpr TPortSystem kThisPortSystem = TPortSystem::psPosix;
#endif
// When a port error came: while the port was opened (CreateFile, open), while the line of the
// port being opened was set up (SetupComm, GetCommState, SetCommState, SetCommTimeouts, PurgeComm,
// ClearCommError, EscapeCommFunction; tcgetattr, tcsetattr, tcflush), or during an exchange (a
// command's reads, writes and waits, and whatever they set on the port).
enum class TPortStage : uint8_t { stOpen, stSetup, stExchange };

// What a port error means, as the system's error number tells it at its stage: no rights, a port
// another program holds, a port that is not there, an adapter lost, line settings the driver
// refuses, a device that is no serial port (or a driver without the operation), a driver that
// failed the operation, a system short of memory. One table gives every error number a serial
// port gives on either system its cause at each stage.
enum class TPortCause : uint8_t {
    pcNone,
    pcRights,
    pcBusy,
    pcNotFound,
    pcLost,
    pcSettings,
    pcNotSerial,
    pcDriver,
    pcResources
};
TPortCause PortCause(int Code, TPortStage Stage, TPortSystem System = kThisPortSystem);
// A backend's text of a failed operation, Detail naming the operation and the system's error:
// "устройство отключено (Detail)" when the error means the device has gone, else "ошибка COM
// порта (Detail)".
std::string PortFailureText(const std::string& Detail, int Code,
                            TPortSystem System = kThisPortSystem);

// The cause of a port error and what to do, in plain words ("порт занят другой программой: …");
// empty for an error number that has none. Group: for a refused permission, the group to join
// (the usual one when empty), or OwnerOnlyGroup: then the administrator is the one to ask.
std::string PortErrorCause(int Code, TPortStage Stage, const std::string& Group = {},
                           TPortSystem System = kThisPortSystem);
// Message followed by ": " and the cause of Code, or Message alone when Code has none or when
// Message is the open error already followed by the cause a backend gave (TComPort::Open).
std::string WithPortErrorCause(const std::string& Message, int Code, TPortStage Stage,
                               const std::string& Group = {}, TPortSystem System = kThisPortSystem);

enum class TDataBits : uint8_t { dbFive = 5, dbSix = 6, dbSeven = 7, dbEight = 8 };
enum class TStopBits : uint8_t { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum class TParityBits : uint8_t { prNone, prOdd, prEven, prMark, prSpace };
enum class TDTRFlowControl : uint8_t { dtrDisable, dtrEnable, dtrHandshake };
enum class TRTSFlowControl : uint8_t { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };

// The component's texts of its settings, as CharTime reads them.
std::string BaudRateText(int32_t BaudRate);  // "4800"
std::string DataBitsText(TDataBits Bits);    // "7"
std::string StopBitsText(TStopBits Bits);    // "1", "1.5", "2"

struct TPortSettings {
    int32_t BaudRate = 9600;
    TDataBits DataBits = TDataBits::dbEight;
    TParityBits Parity = TParityBits::prNone;
    TStopBits StopBits = TStopBits::sbOneStopBit;
    TDTRFlowControl ControlDTR = TDTRFlowControl::dtrDisable;
    TRTSFlowControl ControlRTS = TRTSFlowControl::rtsDisable;
    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    bool XonXoffOut = false;
    bool XonXoffIn = false;
    uint8_t XonChar = 17;
    uint8_t XoffChar = 19;
    // ReadInterval -1 with both totals 0: a read returns at once with whatever has arrived.
    int32_t ReadInterval = -1;
    int32_t ReadTotalMultiplier = 0;
    int32_t ReadTotalConstant = 0;
    int32_t WriteTotalMultiplier = 0;  // ms per byte written
    int32_t WriteTotalConstant = 0;    // ms added to every write
};

// The form of the line a port runs: speed, character size, parity, stop bits.
struct TLineForm {
    int32_t BaudRate = 0;
    TDataBits DataBits = TDataBits::dbEight;
    TParityBits Parity = TParityBits::prNone;
    TStopBits StopBits = TStopBits::sbOneStopBit;
    bool operator==(const TLineForm&) const = default;
};
TLineForm LineFormOf(const TPortSettings& S);
// A DCB's line form (its BaudRate, ByteSize, Parity and StopBits codes) as GetCommState reads it.
TLineForm Win32LineForm(uint32_t BaudRate, uint8_t ByteSize, uint8_t Parity, uint8_t StopBits);
// Which settings of Asked a port did not take, as its driver reads them back (Got), with what to
// do: "порт не принял настройки линии: 7 бит данных (у порта 8), …"; empty when it took them all.
// A pseudo-terminal (EightBitsOnly) carries 8 bits without parity whatever is asked: that alone
// is no refusal.
std::string LineFormNotTaken(const TLineForm& Asked, const TLineForm& Got, bool EightBitsOnly);

// A line form as the port's settings name it: "4800 бод, 7 бит, чет, 2 стоп-бита".
std::string LineFormText(const TLineForm& Line);

// The cause of a failed call while the line of the port being opened is set up: the call, then
// the cause of Code at Stage with what to do, naming the line asked for (Line) when the driver
// refused it: "SetCommState: драйвер порта не принимает настройки линии (4800 бод, …): …"; the
// call alone for an error number that has no cause.
std::string PortStepCause(const std::string& Call, int Code, TPortStage Stage,
                          const TLineForm& Line, TPortSystem System = kThisPortSystem);
// What a backend raises for a call that failed with the system's error Code. Its message is
// PortFailureText of Detail (the call and the system's error: "SetCommState, win error code:
// 87"). A call that sets up the line of the port being opened (stSetup) gives PortStepCause as
// the Cause, which the open error says after its own text; at the other stages the call is in the
// message and the caller adds the cause (WithPortErrorCause).
EComPort PortCallError(const std::string& Call, const std::string& Detail, int Code,
                       TPortStage Stage, const TLineForm& Line,
                       TPortSystem System = kThisPortSystem);

// Errors the receiver met in the bytes of the line: a set of these bits.
using TLineErrors = uint8_t;
inline constexpr TLineErrors leParity = 1;   // a byte with a parity error
inline constexpr TLineErrors leFrame = 2;    // a byte without its stop bit (a break too)
inline constexpr TLineErrors leMarked = 4;   // a byte with a parity or framing error, not which
inline constexpr TLineErrors leOverrun = 8;  // bytes lost: the receiver or its buffer overran
// The errors in plain words, joined by ", " ("ошибка четности, потеря байтов (переполнение)").
std::string LineErrorText(TLineErrors Errors);
// The errors of ClearCommError's flags (CE_RXPARITY, CE_FRAME, CE_BREAK, CE_OVERRUN, CE_RXOVER);
// other flags are no error of received bytes.
TLineErrors CommErrorLineErrors(uint32_t Flags);
inline constexpr uint32_t kCeRxOver = 0x0001, kCeOverrun = 0x0002, kCeRxParity = 0x0004,
                          kCeFrame = 0x0008, kCeBreak = 0x0010;  // ClearCommError's CE_ flags

// One backend: a real serial device, the simulator's port or a test's scripted port.
class TSerialPort {
public:
    virtual ~TSerialPort() = default;
    virtual void Open(const std::string& Name,
                      const TPortSettings& Settings) = 0;  // throws EComPort
    virtual void Close() = 0;                              // never throws
    virtual bool Connected() const = 0;
    // Discards what waits in the receive and/or transmit buffers; throws EComPort when not open.
    virtual void ClearBuffer(bool Input, bool Output) = 0;
    // Writes all bytes within the write time-out; returns the number written. Throws EComPort.
    virtual int32_t WriteStr(const TBytes& Str) = 0;
    // Replaces Str with at most Count bytes that have already arrived, without waiting (empty
    // when none); returns their number. Throws EComPort, also when the device has gone away.
    virtual int32_t ReadStr(TBytes& Str, int32_t Count) = 0;
    // Waits until a byte can be read or Ms milliseconds have passed, whichever comes first;
    // true when a byte can be read. Throws EComPort. A port that cannot tell when bytes come
    // sleeps the whole time on the caller's Clock.
    virtual bool WaitReadable(uint32_t Ms, TClock& Clock) {
        Clock.Sleep(Ms);
        return false;
    }
    // The line errors met since the last call or since the input was last cleared (bytes read
    // with a parity or framing error, bytes lost); 0 for none, and always for a port that cannot
    // tell. Throws EComPort.
    virtual TLineErrors TakeLineErrors() { return 0; }
};

// Makes the backend for a port name.
using TPortFactory = std::function<std::unique_ptr<TSerialPort>(const std::string& Port)>;

// The port component the channel owns: name, settings, and the backend made on Open.
class TComPort {
public:
    TComPort();
    ~TComPort();

    std::string Name;  // component name
    std::string Port;  // port name: "COM1", "/dev/ttyUSB0", "Симулятор"
    TPortSettings Settings;

    void SetFactory(TPortFactory Factory);
    // Throws EComPort "Не могу открыть COM порт (win error code: N)" when the port cannot be
    // opened, with the backend's error number and group, and ": " and its cause when the backend
    // gave one.
    void Open();
    void Close();
    bool Connected() const;
    void ClearBuffer(bool Input, bool Output);  // throws EComPort when not open
    int32_t WriteStr(const TBytes& Str);        // throws EComPort when not open
    int32_t ReadStr(TBytes& Str, int32_t Count);
    bool WaitReadable(uint32_t Ms, TClock& Clock);  // throws EComPort when not open
    TLineErrors TakeLineErrors();                   // throws EComPort when not open

private:
    TPortFactory Factory;
    std::unique_ptr<TSerialPort> Backend;
};

// The message of a port that cannot be opened.
std::string PortOpenErrorText(int SystemCode);

// The port list's entry for the built-in simulator, and the names that open it.
inline const std::string kSimPortName = "Симулятор";
bool IsSimPortName(const std::string& Name);  // "Симулятор" (any letter case) or "sim"

}  // namespace kv
