// The port component: backend made on open, errors of opening, operations on a closed port, the
// plain causes of port errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "channel/uSerialPort.h"
#include "support/ScriptedPort.h"

using namespace kv;  // the program's names

namespace {

// The causes of port errors, as both systems' tests expect them.
const std::string kBusyCause = "порт занят другой программой: закройте ее и повторите команду";
const std::string kNotFoundCause =
    "порт не найден: адаптер отключен? Подключите его или выберите другой порт";
const std::string kLostCause =
    "связь с адаптером потеряна: проверьте, что адаптер подключен, и повторите команду";
const std::string kSettingsCause =
    "драйвер порта не принимает настройки линии: подключите другой адаптер или установите для "
    "него другой драйвер";
const std::string kNotSerialCause =
    "устройство не работает как последовательный порт или его драйвер не выполняет эту "
    "операцию: выберите другой порт или переустановите драйвер адаптера";
const std::string kDriverCause =
    "драйвер адаптера не выполнил операцию: отключите адаптер, подключите его снова и "
    "повторите команду; если ошибка повторится, переустановите драйвер";

// Runs TComPort against backends supplied by a factory function, so no real device is needed, and
// checks the functions that turn system codes, line settings and receiver flags into causes and
// Russian messages. A test sets the factory before Open; Open calls it with the port name, and
// whether it returns a backend, returns null or throws decides between a connected port and an
// EComPort. The cause tables pass the system as an argument, so POSIX and Win32 rows both run on
// either platform; where a function is called without a system, kThisPortSystem picks a code that
// fits.
TEST(ComPortTest, OpenMakesTheBackendForThePortNameWithTheSettings) {
    TFakeClock Clock;
    TScriptedPort Port{Clock};
    TComPort C;
    std::string Asked;
    // Notes the name the component passed, then makes the scripted factory and calls it at once,
    // so the name can be checked both at the factory and at the backend's open.
    C.SetFactory([&](const std::string& Name) {
        Asked = Name;
        return Port.Factory()(Name);
    });
    C.Port = "/dev/ttyUSB0";
    C.Settings.BaudRate = 4800;
    C.Settings.WriteTotalConstant = 400;
    EXPECT_FALSE(C.Connected());
    C.Open();
    EXPECT_TRUE(C.Connected());
    EXPECT_EQ(Asked, "/dev/ttyUSB0");
    EXPECT_EQ(Port.OpenName, "/dev/ttyUSB0");
    EXPECT_EQ(Port.OpenSettings.BaudRate, 4800);
    EXPECT_EQ(Port.OpenSettings.WriteTotalConstant, 400);
    C.Open();  // already open: nothing happens
    EXPECT_EQ(Port.Calls[TScriptedPort::opOpen], 1);
    C.Close();
    EXPECT_FALSE(C.Connected());
    EXPECT_EQ(Port.Calls[TScriptedPort::opClose], 1);
    // A second Close does not reach the backend: its close count stays at 1.
    C.Close();
    EXPECT_EQ(Port.Calls[TScriptedPort::opClose], 1);
}

TEST(ComPortTest, OpenFailureRaisesTheOpenErrorWithTheSystemCode) {
    TFakeClock Clock;
    TScriptedPort Port{Clock};
    // Only the first open fails, with code 2; the same component and factory then serve the retry
    // at the end of the test.
    Port.FailOn(TScriptedPort::opOpen, 1, 2);
    TComPort C;
    C.SetFactory(Port.Factory());
    try {
        C.Open();
        // FAIL returns from the test, so an Open that raises nothing cannot pass by skipping the
        // catch block.
        FAIL() << "no error";
    } catch (const EComPort& E) {
        EXPECT_STREQ(E.what(), "Не могу открыть COM порт (win error code: 2)");
        EXPECT_EQ(E.Code, 2);
    }
    EXPECT_FALSE(C.Connected());
    C.Open();  // the second try succeeds
    EXPECT_TRUE(C.Connected());
}

TEST(ComPortTest, OpenWithoutABackendRaisesTheOpenError) {
    TComPort C;
    EXPECT_THROW(C.Open(), EComPort);
    // A factory that returns a null pointer counts as a failed open, just like having set no
    // factory.
    C.SetFactory([](const std::string&) { return std::unique_ptr<TSerialPort>(); });
    EXPECT_THROW(C.Open(), EComPort);
    // An exception of another type must not escape Open as it is: it becomes an EComPort. It
    // carries no system code, so the message shows 0, and its own text is dropped.
    C.SetFactory([](const std::string&) -> std::unique_ptr<TSerialPort> {
        throw std::runtime_error("no such port");
    });
    try {
        C.Open();
        FAIL() << "no error";
    } catch (const EComPort& E) {
        EXPECT_STREQ(E.what(), "Не могу открыть COM порт (win error code: 0)");
    }
}

TEST(ComPortTest, OperationsOnAClosedPortRaise) {
    TComPort C;
    // Starts non-empty to show that ReadStr clears the string even when it raises, so a caller
    // never mistakes old bytes for a reply.
    TBytes S = "old";
    EXPECT_THROW(C.ClearBuffer(true, true), EComPort);
    EXPECT_THROW(C.WriteStr("x"), EComPort);
    EXPECT_THROW(C.ReadStr(S, 100), EComPort);
    EXPECT_EQ(S, "");
    EXPECT_NO_THROW(C.Close());
}

TEST(ComPortTest, ReadStrReplacesTheStringWithAtMostCountBytes) {
    TFakeClock Clock;
    TScriptedPort Port{Clock};
    TComPort C;
    C.SetFactory(Port.Factory());
    C.Open();
    // Six bytes read at most four at a time come as 4 ("abcd"), 2 ("ef") and 0 (""). A short or
    // empty read is a normal result, not an error, and each read replaces S instead of appending
    // to it.
    Port.AddReply({{0, "abcdef"}});
    EXPECT_EQ(C.WriteStr("q"), 1);
    TBytes S = "old";
    EXPECT_EQ(C.ReadStr(S, 4), 4);
    EXPECT_EQ(S, "abcd");
    EXPECT_EQ(C.ReadStr(S, 4), 2);
    EXPECT_EQ(S, "ef");
    EXPECT_EQ(C.ReadStr(S, 4), 0);
    EXPECT_EQ(S, "");
}

TEST(ComPortTest, SettingTexts) {
    EXPECT_EQ(BaudRateText(4800), "4800");
    EXPECT_EQ(DataBitsText(TDataBits::dbSeven), "7");
    EXPECT_EQ(DataBitsText(TDataBits::dbFive), "5");
    EXPECT_EQ(StopBitsText(TStopBits::sbOneStopBit), "1");
    EXPECT_EQ(StopBitsText(TStopBits::sbOne5StopBits), "1.5");
    EXPECT_EQ(StopBitsText(TStopBits::sbTwoStopBits), "2");
    // Pins the wording as a literal, because later tests build their expected messages with this
    // same function. The words "win error code" stay the same on both systems.
    EXPECT_EQ(PortOpenErrorText(13), "Не могу открыть COM порт (win error code: 13)");
}

TEST(ComPortTest, OpenKeepsTheBackendsCodeAndGroup) {
    TComPort C;
    // The backend's text "refused" gives way to the standard open message, while its code and
    // group survive for the caller to explain the failure with.
    C.SetFactory([](const std::string&) -> std::unique_ptr<TSerialPort> {
        throw EComPort("refused", EACCES, "uucp");
    });
    try {
        C.Open();
        FAIL() << "opened";
    } catch (const EComPort& E) {
        EXPECT_STREQ(E.what(), PortOpenErrorText(EACCES).c_str());
        EXPECT_EQ(E.Code, EACCES);
        EXPECT_EQ(E.Group, "uucp");
    }
}

TEST(ComPortTest, PortErrorCausesOfBothSystems) {
    const std::string Rights =
        "нет прав на порт: устройство принадлежит группе uucp; добавьте пользователя в группу "
        "(sudo usermod -aG uucp $USER) и войдите заново";
    struct TCase {
        TPortSystem System;
        int Code;
        TPortStage Stage;
        std::string Cause;
    };
    const TPortSystem P = TPortSystem::psPosix, W = TPortSystem::psWin32;
    const TPortStage O = TPortStage::stOpen, S = TPortStage::stSetup, X = TPortStage::stExchange;
    const TCase Cases[] = {
        {P, EACCES, O, Rights},
        {P, EPERM, O, Rights},
        {P, EBUSY, O, kBusyCause},
        {P, ENOENT, O, kNotFoundCause},
        {P, ENODEV, O, kNotFoundCause},
        {P, ENXIO, O, kNotFoundCause},
        {P, ENODEV, X, kLostCause},
        {P, ENXIO, X, kLostCause},
        {P, EIO, X, kLostCause},
        {P, EIO, O, kLostCause},
        {P, ENOTTY, O, ""},
        {P, 0, O, ""},
        {W, 5, O, kBusyCause},
        {W, 5, X, kLostCause},
        {W, 32, O, kBusyCause},
        {W, 2, O, kNotFoundCause},
        {W, 3, O, kNotFoundCause},
        {W, 123, O, kNotFoundCause},
        {W, 22, X, kLostCause},
        {W, 31, X, kLostCause},
        {W, 1167, X, kLostCause},
        {W, 1617, X, kLostCause},
        {W, 13, O, ""},
        {W, 87, X, kDriverCause},
        {P, EINVAL, S, kSettingsCause},
        {P, ENOTTY, S, kNotSerialCause},
        {P, EINVAL, X, ""},
        {W, 87, S, kSettingsCause},
        {W, 1, O, kNotSerialCause},
        {W, 1, X, kLostCause},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(PortErrorCause(C.Code, C.Stage, "uucp", C.System), C.Cause)
            << (C.System == P ? "errno " : "win ") << C.Code
            << (C.Stage == O   ? " open"
                : C.Stage == S ? " setup"
                               : " I/O");
    // The group the system did not tell: the usual one.
    EXPECT_EQ(PortErrorCause(EACCES, O, "", P),
              "нет прав на порт: устройство принадлежит группе dialout; добавьте пользователя в "
              "группу (sudo usermod -aG dialout $USER) и войдите заново");
    // A device no group may read and write: nobody to join, the administrator to ask.
    EXPECT_EQ(PortErrorCause(EACCES, O, OwnerOnlyGroup("root"), P),
              "нет прав на порт: открыть устройство может только его владелец (root); попросите "
              "администратора дать вам доступ к порту");
    EXPECT_EQ(WithPortErrorCause("Не могу открыть COM порт (win error code: 2)", 2, O),
              "Не могу открыть COM порт (win error code: 2): " + kNotFoundCause);
    EXPECT_EQ(WithPortErrorCause("ошибка", 0, X), "ошибка");
    // A backend's own text says first that the device has gone, by the same causes.
    const bool Posix = kThisPortSystem == P;
    EXPECT_EQ(PortFailureText("read: x", Posix ? EIO : 1167), "устройство отключено (read: x)");
    EXPECT_EQ(PortFailureText("write: x", Posix ? ENXIO : 5), "устройство отключено (write: x)");
    EXPECT_EQ(PortFailureText("read: x", Posix ? ENOTTY : 87), "ошибка COM порта (read: x)");
}

// Every error a Win32 serial port gives has a cause at each stage: the causes of the POSIX side
// where both systems know it (losing the device under Wine gives ClearCommError 21), and at the
// line's setup and during an exchange the causes only the Win32 codes tell.
TEST(ComPortTest, Win32SerialErrorsHaveTheCausesOfThePosixSide) {
    // (Windows tells no missing right apart from a port open elsewhere.)
    const TPortCause B = TPortCause::pcBusy, N = TPortCause::pcNotFound, L = TPortCause::pcLost,
                     S = TPortCause::pcSettings, U = TPortCause::pcNotSerial,
                     D = TPortCause::pcDriver, M = TPortCause::pcResources,
                     None = TPortCause::pcNone;
    struct TCase {
        int Code;
        TPortCause Open, Setup, Exchange;
    };
    const TCase Cases[] = {
        {1, U, U, L},          {2, N, L, L},
        {3, N, L, L},          {5, B, L, L},
        {6, N, U, L},          {8, M, M, M},
        {13, None, S, None},   {14, M, M, M},
        {21, N, L, L},         {22, L, L, L},
        {24, D, S, D},         {31, L, L, L},
        {32, B, B, B},         {50, U, S, U},
        {55, N, L, L},         {87, U, S, D},
        {121, L, L, L},        {122, D, D, D},
        {123, N, N, N},        {170, B, B, B},
        {433, N, L, L},        {995, L, L, L},
        {997, D, D, D},        {1117, L, L, L},
        {1167, N, L, L},       {1359, D, D, D},
        {1450, M, M, M},       {1453, M, M, M},
        {1460, L, L, L},       {1617, N, L, L},
        {1784, U, S, D},       {4319, N, L, L},
        {0, None, None, None}, {1168, None, None, None},
    };
    const auto Cause = [](int Code, TPortStage Stage) {
        return PortCause(Code, Stage, TPortSystem::psWin32);
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(Cause(C.Code, TPortStage::stOpen), C.Open) << C.Code;
        EXPECT_EQ(Cause(C.Code, TPortStage::stSetup), C.Setup) << C.Code;
        EXPECT_EQ(Cause(C.Code, TPortStage::stExchange), C.Exchange) << C.Code;
        // The same words as for the POSIX errors of that cause.
        const int Posix = C.Exchange == L      ? EIO
                          : C.Exchange == N    ? ENOENT
                          : C.Exchange == B    ? EBUSY
                          : C.Exchange == None ? 0
                                               : -1;
        if (Posix < 0) continue;
        EXPECT_EQ(PortErrorCause(C.Code, TPortStage::stExchange, {}, TPortSystem::psWin32),
                  PortErrorCause(Posix, TPortStage::stExchange, {}, TPortSystem::psPosix))
            << C.Code;
    }
    EXPECT_EQ(PortErrorCause(21, TPortStage::stExchange, {}, TPortSystem::psWin32),
              "связь с адаптером потеряна: проверьте, что адаптер подключен, и повторите команду");
    EXPECT_EQ(PortErrorCause(8, TPortStage::stSetup, {}, TPortSystem::psWin32),
              "системе не хватает памяти для работы с портом: закройте лишние программы и "
              "повторите команду");
}

// A backend that fails one call with a Win32 code at the stage the call is made in, raising what
// the Win32 backend raises for it: at the open or the line's setup in Open, during an exchange in
// ReadStr.
class TFailingWin32Port : public TSerialPort {
public:
    TFailingWin32Port(std::string Call, int Code, TPortStage Stage)
        : Call(std::move(Call)), Code(Code), Stage(Stage) {}
    void Open(const std::string&, const TPortSettings& S) override {
        if (Stage != TPortStage::stExchange) Raise(S);
        Asked = S;
        IsOpen = true;
    }
    void Close() override { IsOpen = false; }
    bool Connected() const override { return IsOpen; }
    void ClearBuffer(bool, bool) override {}
    int32_t WriteStr(const TBytes& Str) override { return static_cast<int32_t>(Str.size()); }
    int32_t ReadStr(TBytes&, int32_t) override { Raise(Asked); }

private:
    [[noreturn]] void Raise(const TPortSettings& S) const {
        throw PortCallError(Call, Call + ", win error code: " + std::to_string(Code), Code, Stage,
                            LineFormOf(S), TPortSystem::psWin32);
    }
    std::string Call;
    int Code;
    TPortStage Stage;
    TPortSettings Asked;
    bool IsOpen = false;
};

// The message of every Win32 error as the commands give it (the open error, or the exchange's
// failure, with its cause added at the stage it came at): the system's own text first, then the
// call that failed and its cause with what to do. A driver refusing the line's settings names the
// line asked for.
TEST(ComPortTest, Win32ErrorsSayTheCallAndTheCauseAtEachStage) {
    const std::string Refused = "драйвер порта не принимает настройки линии (";
    const std::string OtherDriver =
        "): подключите другой адаптер или установите для него другой драйвер";
    const std::string Line7E2 = "4800 бод, 7 бит, чет, 2 стоп-бита";
    const std::string Line8N1 = "9600 бод, 8 бит, без четности, 1 стоп-бит";
    const std::string Open = "Не могу открыть COM порт (win error code: ";
    const TPortStage O = TPortStage::stOpen, S = TPortStage::stSetup, X = TPortStage::stExchange;
    struct TCase {
        int Code;
        TPortStage Stage;
        const char* Call;
        bool Device;  // the 4800 7E2 line of the device, else 9600 8N1
        std::string Message;
    };
    const TCase Cases[] = {
        {87, O, "CreateFile", true, Open + "87): " + kNotSerialCause},
        {87, S, "SetCommState", true,
         Open + "87): SetCommState: " + Refused + Line7E2 + OtherDriver},
        {87, S, "SetCommState", false,
         Open + "87): SetCommState: " + Refused + Line8N1 + OtherDriver},
        {87, S, "SetCommTimeouts", true,
         Open + "87): SetCommTimeouts: " + Refused + Line7E2 + OtherDriver},
        {87, X, "ReadFile", true,
         "ошибка COM порта (ReadFile, win error code: 87): " + kDriverCause},
        {87, X, "SetCommTimeouts", true,
         "ошибка COM порта (SetCommTimeouts, win error code: 87): " + kDriverCause},
        {1, O, "CreateFile", true, Open + "1): " + kNotSerialCause},
        {1, S, "SetupComm", true, Open + "1): SetupComm: " + kNotSerialCause},
        {1, S, "GetCommState", true, Open + "1): GetCommState: " + kNotSerialCause},
        {6, S, "SetupComm", true, Open + "6): SetupComm: " + kNotSerialCause},
        {6, X, "ReadFile", true,
         "устройство отключено (ReadFile, win error code: 6): " + kLostCause},
        {1, X, "ReadFile", true,
         "устройство отключено (ReadFile, win error code: 1): " + kLostCause},
        {1, X, "ClearCommError", true,
         "устройство отключено (ClearCommError, win error code: 1): " + kLostCause},
        {1, X, "WriteFile", true,
         "устройство отключено (WriteFile, win error code: 1): " + kLostCause},
        {50, S, "SetCommState", true,
         Open + "50): SetCommState: " + Refused + Line7E2 + OtherDriver},
        {1784, S, "SetCommState", true,
         Open + "1784): SetCommState: " + Refused + Line7E2 + OtherDriver},
        {22, S, "SetCommState", true, Open + "22): SetCommState: " + kLostCause},
        {2, O, "CreateFile", true,
         Open + "2): порт не найден: адаптер отключен? Подключите его или выберите другой порт"},
        {5, O, "CreateFile", true,
         Open + "5): порт занят другой программой: закройте ее и повторите команду"},
        {13, O, "CreateFile", true, Open + "13)"},                      // no cause known
        {1168, S, "SetCommState", true, Open + "1168): SetCommState"},  // the call alone
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Code) + " " + C.Call);
        TComPort Port;
        Port.SetFactory([&](const std::string&) {
            return std::make_unique<TFailingWin32Port>(C.Call, C.Code, C.Stage);
        });
        if (C.Device) {
            Port.Settings.BaudRate = 4800;
            Port.Settings.DataBits = TDataBits::dbSeven;
            Port.Settings.Parity = TParityBits::prEven;
            Port.Settings.StopBits = TStopBits::sbTwoStopBits;
        }
        bool Opened = false;
        try {
            Port.Open();
            Opened = true;
            TBytes Got;
            Port.ReadStr(Got, 10);
            FAIL() << "no error";
        } catch (const EComPort& E) {
            EXPECT_EQ(Opened, C.Stage == X);
            EXPECT_EQ(E.Code, C.Code);
            // As the commands say it.
            EXPECT_EQ(
                WithPortErrorCause(E.what(), E.Code, Opened ? X : O, E.Group, TPortSystem::psWin32),
                C.Message);
        }
    }
}

// The line of a port's settings in the words of its settings dialog.
TEST(ComPortTest, LineFormTextNamesEverySetting) {
    struct TCase {
        TLineForm Line;
        std::string Text;
    };
    const TCase Cases[] = {
        {{4800, TDataBits::dbSeven, TParityBits::prEven, TStopBits::sbTwoStopBits},
         "4800 бод, 7 бит, чет, 2 стоп-бита"},
        {{9600, TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOneStopBit},
         "9600 бод, 8 бит, без четности, 1 стоп-бит"},
        {{110, TDataBits::dbFive, TParityBits::prOdd, TStopBits::sbOne5StopBits},
         "110 бод, 5 бит, нечет, 1.5 стоп-бита"},
        {{1200, TDataBits::dbSix, TParityBits::prMark, TStopBits::sbOneStopBit},
         "1200 бод, 6 бит, маркер, 1 стоп-бит"},
        {{2400, TDataBits::dbSeven, TParityBits::prSpace, TStopBits::sbOneStopBit},
         "2400 бод, 7 бит, пробел, 1 стоп-бит"},
        {Win32LineForm(4800, 8, 9, 7), "4800 бод, 8 бит, четность код 9, стоп-биты код 7"},
    };
    for (const TCase& C : Cases) EXPECT_EQ(LineFormText(C.Line), C.Text);
}

// The settings a port read back against those asked, in the Win32 backend's DCB codes: what it
// did not take is named; under Wine a pseudo-terminal's 8 bits without parity are none of it.
TEST(ComPortTest, SettingsNotTakenAreNamedFromTheReadBack) {
    // Seven bits, even parity and two stop bits, so that a port left at 8 bits without parity
    // differs in two settings.
    const TLineForm Asked{4800, TDataBits::dbSeven, TParityBits::prEven, TStopBits::sbTwoStopBits};
    EXPECT_EQ(Win32LineForm(4800, 7, 2, 2), Asked);  // EVENPARITY, TWOSTOPBITS
    struct TCase {
        uint32_t Baud;
        uint8_t Size, Parity, Stop;
        bool EightBitsOnly;
        std::string NotTaken;
    };
    // EightBitsOnly excuses just the pair of 8 bits and no parity. With it, {8, 0} gives no text,
    // but {8, 1} names both settings and {7, 0} names the parity; a wrong speed or stop bits are
    // named regardless. An unknown code is shown by its number, as with parity 9.
    const TCase Cases[] = {
        {4800, 7, 2, 2, false, ""},
        {4800, 7, 2, 2, true, ""},
        {9600, 7, 2, 2, false, "скорость 4800 (у порта 9600)"},
        {4800, 8, 2, 2, false, "биты данных 7 (у порта 8)"},
        {4800, 7, 0, 2, false, "четность четная (у порта нет)"},
        {4800, 7, 1, 2, false, "четность четная (у порта нечетная)"},
        {4800, 7, 3, 2, false, "четность четная (у порта маркер)"},
        {4800, 7, 4, 2, false, "четность четная (у порта пробел)"},
        {4800, 7, 9, 2, false, "четность четная (у порта код 9)"},
        {4800, 7, 2, 0, false, "стоп-биты 2 (у порта 1)"},
        {4800, 7, 2, 1, false, "стоп-биты 2 (у порта 1.5)"},
        {4800, 7, 2, 7, false, "стоп-биты 2 (у порта код 7)"},
        {4800, 8, 0, 2, true, ""},
        {4800, 8, 0, 2, false, "биты данных 7 (у порта 8), четность четная (у порта нет)"},
        {4800, 8, 1, 2, true, "биты данных 7 (у порта 8), четность четная (у порта нечетная)"},
        {4800, 7, 0, 2, true, "четность четная (у порта нет)"},
        {4800, 8, 0, 0, true, "стоп-биты 2 (у порта 1)"},
        {19200, 8, 0, 2, true, "скорость 4800 (у порта 19200)"},
    };
    for (const TCase& C : Cases) {
        const std::string Text = LineFormNotTaken(
            Asked, Win32LineForm(C.Baud, C.Size, C.Parity, C.Stop), C.EightBitsOnly);
        // An empty NotTaken expects an entirely empty text, without the opening words or the
        // advice. The casts to int are for the failure output, where a uint8_t would print as a
        // character.
        EXPECT_EQ(Text, C.NotTaken.empty() ? ""
                                           : "порт не принял настройки линии: " + C.NotTaken +
                                                 "; драйвер адаптера их не поддерживает: "
                                                 "подключите другой адаптер")
            << C.Baud << " " << int(C.Size) << " " << int(C.Parity) << " " << int(C.Stop)
            << (C.EightBitsOnly ? " 8 bits only" : "");
    }
}

// The cause a backend gives for a port it refused follows the open error's message, and the
// system's code of such a refusal (EINVAL, ERROR_INVALID_PARAMETER) adds no cause of its own.
TEST(ComPortTest, OpenErrorCarriesTheBackendsCause) {
    TComPort C;
    const std::string Cause = "порт не принял настройки линии: биты данных 7 (у порта 8)";
    // WithPortErrorCause below looks the code up for the running system, so the code must be that
    // system's own.
    const int Code = kThisPortSystem == TPortSystem::psPosix ? EINVAL : 87;
    C.SetFactory([&](const std::string&) -> std::unique_ptr<TSerialPort> {
        throw EComPort("ошибка COM порта (tcsetattr: …)", Code, {}, Cause);
    });
    try {
        C.Open();
        FAIL() << "opened";
    } catch (const EComPort& E) {
        // The backend's text with the failed call is left out; only its cause is joined to the
        // open message.
        EXPECT_EQ(std::string(E.what()), PortOpenErrorText(Code) + ": " + Cause);
        EXPECT_EQ(E.Code, Code);
        EXPECT_EQ(E.Cause, Cause);
        // Passing the finished message through again adds nothing, so the cause is not repeated.
        EXPECT_EQ(WithPortErrorCause(E.what(), E.Code, TPortStage::stOpen), E.what());
    }
    EXPECT_FALSE(C.Connected());
    EXPECT_THROW(C.TakeLineErrors(), EComPort);  // not open
}

// ClearCommError's flags as line errors, and the words of each.
TEST(ComPortTest, CommErrorFlagsAndLineErrorTexts) {
    struct TCase {
        uint32_t Flags;
        TLineErrors Errors;
    };
    // Several flags share one error: a break counts as a frame error, and both overrun flags as
    // lost bytes. Combined flags give combined errors.
    const TCase Cases[] = {
        {0, 0},
        {kCeRxParity, leParity},
        {kCeFrame, leFrame},
        {kCeBreak, leFrame},
        {kCeOverrun, leOverrun},
        {kCeRxOver, leOverrun},
        {kCeRxParity | kCeFrame | kCeOverrun, leParity | leFrame | leOverrun},
        {0x0100 | 0x8000, 0},  // CE_TXFULL, CE_MODE: no error of received bytes
    };
    for (const TCase& C : Cases) EXPECT_EQ(CommErrorLineErrors(C.Flags), C.Errors) << C.Flags;
    EXPECT_EQ(LineErrorText(0), "");
    EXPECT_EQ(LineErrorText(leParity), "ошибка четности");
    EXPECT_EQ(LineErrorText(leFrame), "ошибка кадра (нет стоп-бита)");
    // leMarked comes from none of the flags above, but still has its own words.
    EXPECT_EQ(LineErrorText(leMarked), "байт принят с ошибкой четности или кадра");
    EXPECT_EQ(LineErrorText(leOverrun), "потеря байтов (переполнение приемника)");
    // Several errors are joined with a comma into one text.
    EXPECT_EQ(LineErrorText(leParity | leOverrun),
              "ошибка четности, потеря байтов (переполнение приемника)");
}

}  // namespace
