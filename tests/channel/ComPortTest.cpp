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
    EXPECT_EQ(WithPortErrorCause("Не могу открыть COM порт (win error code: 2)", 2, O),
              "Не могу открыть COM порт (win error code: 2): " + NotFound);
    EXPECT_EQ(WithPortErrorCause("ошибка", 0, X), "ошибка");
    // A backend's own text says first that the device has gone, by the same causes.
    const bool Posix = kThisPortSystem == P;
    EXPECT_EQ(PortFailureText("read: x", Posix ? EIO : 1167), "устройство отключено (read: x)");
    EXPECT_EQ(PortFailureText("write: x", Posix ? ENXIO : 5), "устройство отключено (write: x)");
    EXPECT_EQ(PortFailureText("read: x", Posix ? ENOTTY : 87), "ошибка COM порта (read: x)");
}

}  // namespace
