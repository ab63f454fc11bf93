// The Win32 serial backend on a real COM port under Wine: scripts/test-windows links the port
// named by KV_TEST_COM to a kvset540-sim pseudo-terminal (ID 12345). Skipped without one.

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

// Whether the port's driver refuses to toggle RTS by itself (Wine's does, as do some USB ones).
bool DriverRefusesRtsToggle(const std::string& Port, DWORD& Error) {
    const std::wstring Path = L"\\\\.\\" + std::wstring(Port.begin(), Port.end());
    HANDLE H = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(H, INVALID_HANDLE_VALUE) << GetLastError();
    DCB Dcb{};
    Dcb.DCBlength = sizeof Dcb;
    GetCommState(H, &Dcb);
    Dcb.BaudRate = 4800;
    Dcb.ByteSize = 8;
    Dcb.Parity = NOPARITY;
    Dcb.fRtsControl = RTS_CONTROL_TOGGLE;
    const bool Refused = !SetCommState(H, &Dcb);
    Error = Refused ? GetLastError() : 0;
    CloseHandle(H);
    return Refused;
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
