// The Win32 serial backend on real devices under Wine: a COM port, which scripts/test-windows
// links to a kvset540-sim pseudo-terminal (ID 12345) and names by KV_TEST_COM (those tests are
// skipped without one), and the NUL device, which is no serial port.

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <string>

#include "channel/uCanal.h"
#include "platform/uSystemPort.h"
#include "protocol/u2_0.h"
#include "protocol/uBase20.h"
#include "support/ScriptedPort.h"

using namespace kv;  // the program's names

namespace {

const char* TestPort() {
    const char* Port = std::getenv("KV_TEST_COM");
    return Port != nullptr && *Port != 0 ? Port : nullptr;
}

// Whether the port's driver refuses its state at 4800 baud as Ask changes it, and with which error.
template <class TAsk>
bool DriverRefuses(const std::string& Port, TAsk Ask, DWORD& Error) {
    const std::wstring Path = L"\\\\.\\" + std::wstring(Port.begin(), Port.end());
    HANDLE H = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(H, INVALID_HANDLE_VALUE) << GetLastError();
    DCB Dcb{};
    Dcb.DCBlength = sizeof Dcb;
    GetCommState(H, &Dcb);
    Dcb.BaudRate = 4800;
    Ask(Dcb);
    const bool Refused = !SetCommState(H, &Dcb);
    Error = Refused ? GetLastError() : 0;
    CloseHandle(H);
    return Refused;
}

// Whether the port's driver refuses to toggle RTS by itself (Wine's does, as do some USB ones).
bool DriverRefusesRtsToggle(const std::string& Port, DWORD& Error) {
    return DriverRefuses(
        Port,
        [](DCB& Dcb) {
            Dcb.ByteSize = 8;
            Dcb.Parity = NOPARITY;
            Dcb.fRtsControl = RTS_CONTROL_TOGGLE;
        },
        Error);
}

// Whether the port's driver refuses the device's line, 7 bits, even parity, 2 stop bits (Wine's
// does on a pseudo-terminal, with 87, unless tests/wine/pty_line_settings carries it).
bool DriverRefusesTheLine(const std::string& Port, DWORD& Error) {
    return DriverRefuses(
        Port,
        [](DCB& Dcb) {
            Dcb.ByteSize = 7;
            Dcb.Parity = EVENPARITY;
            Dcb.StopBits = TWOSTOPBITS;
            Dcb.fRtsControl = RTS_CONTROL_DISABLE;
        },
        Error);
}

TEST(SerialWin32, PortOpensAndTalksWhenTheDriverRefusesTheRtsToggle) {
    const char* Port = TestPort();
    if (Port == nullptr) GTEST_SKIP() << "KV_TEST_COM names no COM port linked to kvset540-sim";
    DWORD Error = 0;
    const bool Refused = DriverRefusesRtsToggle(Port, Error);
    if (Refused) {
        EXPECT_EQ(Error, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    }

    // The channel asks for the toggle; the backend holds RTS low and raises it around each write
    // instead, and the exchange goes through with nothing said about it.
    TCanal Canal;
    TRecordedLines Lines;
    Canal.Log().Lines = &Lines;
    Canal.SetTimeout(2000);
    Canal.ComPort().SetFactory(SystemPortFactory());
    Canal.ComPort().Port = Port;
    ASSERT_NO_THROW(Canal.ComPort().Open());
    T20 Engine{[&](const TBytes& Q, TBytes& A) { return Canal.Exchange(Q, A); }};
    for (int Round = 0; Round < 2; ++Round) {  // RTS dropped after the first write, raised again
        uint32_t ID = 0;
        EXPECT_EQ(Engine.ReadIdNumber(ID), 0) << "round " << Round;
        EXPECT_EQ(ID, 12345u);
    }
    Canal.ComPort().Close();
    EXPECT_FALSE(Canal.ComPort().Connected());
}

// A driver that refuses the device's line: the open error says the call and that the driver
// refuses this line, naming it, and what to do; a driver that takes it opens the port.
TEST(SerialWin32, ALineTheDriverRefusesIsNamedWithTheCallThatFailed) {
    const char* Port = TestPort();
    if (Port == nullptr) GTEST_SKIP() << "KV_TEST_COM names no COM port linked to kvset540-sim";
    DWORD Error = 0;
    const bool Refused = DriverRefusesTheLine(Port, Error);
    TCanal Canal;  // the device's line, as every command opens the port
    TComPort& P = Canal.ComPort();
    P.SetFactory(SystemPortFactory());
    P.Port = Port;
    if (!Refused) {
        EXPECT_NO_THROW(P.Open());
        EXPECT_TRUE(P.Connected());
        P.Close();
        return;
    }
    EXPECT_EQ(Error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    try {
        P.Open();
        FAIL() << "opened";
    } catch (const EComPort& E) {
        EXPECT_EQ(E.Code, static_cast<int>(Error));
        const std::string Said =
            "Не могу открыть COM порт (win error code: " + std::to_string(Error) +
            "): SetCommState: драйвер порта не принимает настройки линии (4800 бод, 7 бит, чет, "
            "2 стоп-бита): подключите другой адаптер или установите для него другой драйвер";
        EXPECT_EQ(std::string(E.what()), Said);
        EXPECT_EQ(WithPortErrorCause(E.what(), E.Code, TPortStage::stOpen), Said);
    }
    EXPECT_FALSE(P.Connected());
}

// A device that is no serial port opens, and its first serial call fails: the open error names
// that call after the system's text, and says that the device is no serial port. (Wine fails
// SetupComm on it with ERROR_INVALID_HANDLE, Windows a serial call on another driver with
// ERROR_INVALID_FUNCTION.)
TEST(SerialWin32, ADeviceThatIsNoSerialPortIsRefusedNamingTheCall) {
    TCanal Canal;
    TComPort& P = Canal.ComPort();
    P.SetFactory(SystemPortFactory());
    P.Port = "NUL";
    try {
        P.Open();
        FAIL() << "NUL opened as a serial port";
    } catch (const EComPort& E) {
        const std::string What = E.what();
        EXPECT_TRUE(E.Code == ERROR_INVALID_HANDLE || E.Code == ERROR_INVALID_FUNCTION) << What;
        const std::string Open = PortOpenErrorText(E.Code) + ": ";
        ASSERT_EQ(What.rfind(Open, 0), 0u) << What;
        const std::string Call =
            What.substr(Open.size(), What.find(':', Open.size()) - Open.size());
        EXPECT_TRUE(Call == "SetupComm" || Call == "GetCommState") << What;
        EXPECT_EQ(What, Open + Call +
                            ": устройство не работает как последовательный порт или его драйвер "
                            "не выполняет эту операцию: выберите другой порт или переустановите "
                            "драйвер адаптера");
        // The commands add no other cause to it.
        EXPECT_EQ(WithPortErrorCause(What, E.Code, TPortStage::stOpen), What);
    }
    EXPECT_FALSE(P.Connected());
}

// The wait for bytes ends with the reply's first byte, which the next read hands out first.
TEST(SerialWin32, WaitReadableWakesForTheReplyAndKeepsItsFirstByte) {
    const char* Port = TestPort();
    if (Port == nullptr) GTEST_SKIP() << "KV_TEST_COM names no COM port linked to kvset540-sim";
    TCanal Canal;
    TComPort& P = Canal.ComPort();
    P.SetFactory(SystemPortFactory());
    P.Port = Port;
    ASSERT_NO_THROW(P.Open());
    EXPECT_FALSE(P.WaitReadable(20, RealClock()));  // a quiet line
    const TBytes Request = TBase20::BuildFrame("W1?", 0);
    ASSERT_EQ(P.WriteStr(Request), static_cast<int32_t>(Request.size()));
    EXPECT_TRUE(P.WaitReadable(2000, RealClock()));
    EXPECT_TRUE(P.WaitReadable(2000, RealClock()));  // the byte taken is still there
    TBytes Reply, Chunk;
    for (int Round = 0; Round < 200 && Reply.size() < 2; ++Round) {
        P.ReadStr(Chunk, 100);
        Reply += Chunk;
        if (Chunk.empty()) P.WaitReadable(10, RealClock());
    }
    EXPECT_EQ(Reply.substr(0, 2), "\x7F\x02");
    P.Close();
}

}  // namespace
