// The port component: backend made on open, errors of opening, operations on a closed port, the
// plain causes of port errors.
#include <gtest/gtest.h>

#include <cerrno>

#include "channel/uSerialPort.h"
#include "support/ScriptedPort.h"

using namespace kv;  // the program's names

namespace {

TEST(ComPortTest, OpenMakesTheBackendForThePortNameWithTheSettings) {
    TFakeClock Clock;
    TScriptedPort Port{Clock};
    TComPort C;
    std::string Asked;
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
    C.Close();
    EXPECT_EQ(Port.Calls[TScriptedPort::opClose], 1);
}

TEST(ComPortTest, OpenFailureRaisesTheOpenErrorWithTheSystemCode) {
    TFakeClock Clock;
    TScriptedPort Port{Clock};
    Port.FailOn(TScriptedPort::opOpen, 1, 2);
    TComPort C;
    C.SetFactory(Port.Factory());
    try {
        C.Open();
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
    C.SetFactory([](const std::string&) { return std::unique_ptr<TSerialPort>(); });
    EXPECT_THROW(C.Open(), EComPort);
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
    EXPECT_EQ(PortOpenErrorText(13), "Не могу открыть COM порт (win error code: 13)");
}

TEST(ComPortTest, OpenKeepsTheBackendsCodeAndGroup) {
    TComPort C;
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
    const std::string Busy = "порт занят другой программой: закройте ее и повторите команду";
    const std::string NotFound =
        "порт не найден: адаптер отключен? Подключите его или выберите другой порт";
    const std::string Lost =
        "связь с адаптером потеряна: проверьте, что адаптер подключен, и повторите команду";
    struct TCase {
        TPortSystem System;
        int Code;
        TPortStage Stage;
        std::string Cause;
    };
    const TPortSystem P = TPortSystem::psPosix, W = TPortSystem::psWin32;
    const TPortStage O = TPortStage::stOpen, X = TPortStage::stExchange;
    const TCase Cases[] = {
        {P, EACCES, O, Rights},   {P, EPERM, O, Rights},    {P, EBUSY, O, Busy},
        {P, ENOENT, O, NotFound}, {P, ENODEV, O, NotFound}, {P, ENXIO, O, NotFound},
        {P, ENODEV, X, Lost},     {P, ENXIO, X, Lost},      {P, EIO, X, Lost},
        {P, EIO, O, Lost},        {P, ENOTTY, O, ""},       {P, 0, O, ""},
        {W, 5, O, Busy},          {W, 5, X, Lost},          {W, 32, O, Busy},
        {W, 2, O, NotFound},      {W, 3, O, NotFound},      {W, 123, O, NotFound},
        {W, 22, X, Lost},         {W, 31, X, Lost},         {W, 1167, X, Lost},
        {W, 1617, X, Lost},       {W, 13, O, ""},           {W, 87, X, ""},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(PortErrorCause(C.Code, C.Stage, "uucp", C.System), C.Cause)
            << (C.System == P ? "errno " : "win ") << C.Code << (C.Stage == O ? " open" : " I/O");
    // The group the system did not tell: the usual one.
    EXPECT_EQ(PortErrorCause(EACCES, O, "", P),
              "нет прав на порт: устройство принадлежит группе dialout; добавьте пользователя в "
              "группу (sudo usermod -aG dialout $USER) и войдите заново");
    // A device no group may read and write: nobody to join, the administrator to ask.
    EXPECT_EQ(PortErrorCause(EACCES, O, OwnerOnlyGroup("root"), P),
              "нет прав на порт: открыть устройство может только его владелец (root); попросите "
              "администратора дать вам доступ к порту");
    EXPECT_EQ(WithPortErrorCause("Не могу открыть COM порт (win error code: 2)", 2, O),
              "Не могу открыть COM порт (win error code: 2): " + NotFound);
    EXPECT_EQ(WithPortErrorCause("ошибка", 0, X), "ошибка");
    // A backend's own text says first that the device has gone, by the same causes.
    const bool Posix = kThisPortSystem == P;
    EXPECT_EQ(PortFailureText("read: x", Posix ? EIO : 1167), "устройство отключено (read: x)");
    EXPECT_EQ(PortFailureText("write: x", Posix ? ENXIO : 5), "устройство отключено (write: x)");
    EXPECT_EQ(PortFailureText("read: x", Posix ? ENOTTY : 87), "ошибка COM порта (read: x)");
}

// Every error a Win32 serial port gives has the cause of the POSIX side at either stage, and so
// a cause and its advice in the message (losing the device under Wine gives ClearCommError 21).
TEST(ComPortTest, Win32SerialErrorsHaveTheCausesOfThePosixSide) {
    // (Windows tells no missing right apart from a port open elsewhere.)
    const TPortCause B = TPortCause::pcBusy, N = TPortCause::pcNotFound, L = TPortCause::pcLost,
                     None = TPortCause::pcNone;
    struct TCase {
        int Code;
        TPortCause Open, Exchange;
    };
    const TCase Cases[] = {
        {2, N, L},       {3, N, L},        {5, B, L},        {6, N, L},          {21, N, L},
        {22, L, L},      {31, L, L},       {32, B, B},       {121, L, L},        {123, N, N},
        {433, N, L},     {995, L, L},      {1167, N, L},     {1617, N, L},       {0, None, None},
        {1, None, None}, {50, None, None}, {87, None, None}, {1460, None, None},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(PortCause(C.Code, TPortStage::stOpen, TPortSystem::psWin32), C.Open) << C.Code;
        EXPECT_EQ(PortCause(C.Code, TPortStage::stExchange, TPortSystem::psWin32), C.Exchange)
            << C.Code;
        // The same words as for the POSIX errors of that cause.
        const int Posix = C.Exchange == L   ? EIO
                          : C.Exchange == N ? ENOENT
                          : C.Exchange == B ? EBUSY
                                            : 0;
        EXPECT_EQ(PortErrorCause(C.Code, TPortStage::stExchange, {}, TPortSystem::psWin32),
                  PortErrorCause(Posix, TPortStage::stExchange, {}, TPortSystem::psPosix))
            << C.Code;
    }
    EXPECT_EQ(PortErrorCause(21, TPortStage::stExchange, {}, TPortSystem::psWin32),
              "связь с адаптером потеряна: проверьте, что адаптер подключен, и повторите команду");
}

// The settings a port read back against those asked, in the Win32 backend's DCB codes: what it
// did not take is named; under Wine a pseudo-terminal's 8 bits without parity are none of it.
TEST(ComPortTest, SettingsNotTakenAreNamedFromTheReadBack) {
    const TLineForm Asked{4800, TDataBits::dbSeven, TParityBits::prEven, TStopBits::sbTwoStopBits};
    EXPECT_EQ(Win32LineForm(4800, 7, 2, 2), Asked);  // EVENPARITY, TWOSTOPBITS
    struct TCase {
        uint32_t Baud;
        uint8_t Size, Parity, Stop;
        bool EightBitsOnly;
        std::string NotTaken;
    };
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
    const int Code = kThisPortSystem == TPortSystem::psPosix ? EINVAL : 87;
    C.SetFactory([&](const std::string&) -> std::unique_ptr<TSerialPort> {
        throw EComPort("ошибка COM порта (tcsetattr: …)", Code, {}, Cause);
    });
    try {
        C.Open();
        FAIL() << "opened";
    } catch (const EComPort& E) {
        EXPECT_EQ(std::string(E.what()), PortOpenErrorText(Code) + ": " + Cause);
        EXPECT_EQ(E.Code, Code);
        EXPECT_EQ(E.Cause, Cause);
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
    EXPECT_EQ(LineErrorText(leMarked), "байт принят с ошибкой четности или кадра");
    EXPECT_EQ(LineErrorText(leOverrun), "потеря байтов (переполнение приемника)");
    EXPECT_EQ(LineErrorText(leParity | leOverrun),
              "ошибка четности, потеря байтов (переполнение приемника)");
}

}  // namespace
