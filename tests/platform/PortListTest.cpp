// The natural order of port names; the ports a user chooses from.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/uPortList.h"

using namespace kv;  // the program's names

namespace {

TEST(PortListTest, NaturalOrderComparesNumbersByValue) {
    struct TCase {
        const char* A;
        const char* B;
        bool Less;
    };
    const TCase Cases[] = {
        {"ttyS2", "ttyS10", true},   {"ttyS10", "ttyS2", false}, {"COM9", "COM10", true},
        {"ttyS10", "ttyUSB0", true}, {"ttyS1", "ttyS1", false},  {"ttyUSB0", "ttyUSB1", true},
        {"ttyS", "ttyS0", true},     {"ttyS0", "ttyS", false},   {"ttyS007", "ttyS10", true},
        {"ttyACM0", "ttyS0", true},  {"COM2", "COM10", true},    {"a99b", "a100a", true},
    };
    for (const auto& C : Cases) EXPECT_EQ(NaturalLess(C.A, C.B), C.Less) << C.A << " " << C.B;
}

TEST(PortListTest, ChoicesAreTheFoundPortsThenTheTypedAndTheKeptOneThenTheSimulator) {
    const std::string Here = std::filesystem::temp_directory_path().string();  // present
    const std::string Gone = (std::filesystem::temp_directory_path() / "no-such-port").string();
    const std::vector<TPortInfo> Found = {{"/dev/ttyUSB0", "FT232R USB UART"}, {"/dev/ttyS0", ""}};
    const auto Names = [](const std::vector<TPortInfo>& Ports) {
        std::vector<std::string> N;
        for (const TPortInfo& P : Ports) N.push_back(P.Name);
        return N;
    };
    struct TCase {
        std::string Other, Kept;
        std::vector<std::string> Expected;
    };
    const TCase Cases[] = {
        {"", "", {"/dev/ttyUSB0", "/dev/ttyS0", "Sim"}},
        {Here, "", {"/dev/ttyUSB0", "/dev/ttyS0", Here, "Sim"}},
        {Gone, "", {"/dev/ttyUSB0", "/dev/ttyS0", "Sim"}},  // typed, but not there
        {"", "/dev/ttyACM0", {"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0", "Sim"}},  // vanished
        {"", "/DEV/TTYS0", {"/dev/ttyUSB0", "/dev/ttyS0", "Sim"}},  // listed already
        {"", "sim", {"/dev/ttyUSB0", "/dev/ttyS0", "Sim"}},         // the simulator stays last
        {Here, Here, {"/dev/ttyUSB0", "/dev/ttyS0", Here, "Sim"}},
    };
    for (const TCase& C : Cases) {
        const std::vector<TPortInfo> Choices = PortChoices(Found, C.Other, C.Kept, "Sim");
        EXPECT_EQ(Names(Choices), C.Expected) << C.Other << " | " << C.Kept;
        EXPECT_EQ(Choices.front().Description, "FT232R USB UART");
    }
    EXPECT_EQ(Names(PortChoices({}, "", "", "Sim")), std::vector<std::string>{"Sim"});
    // A typed device name that the system does not know is not there (on Windows too, where a
    // name without a path cannot be looked up as a file).
    EXPECT_FALSE(PortPresent("COM97"));
    EXPECT_EQ(Names(PortChoices({}, "COM97", "", "Sim")), std::vector<std::string>{"Sim"});
}

// With no stored port: COM1 where it is there, else a USB adapter, else the simulator; a built-in
// UART other than COM1 never.
TEST(PortListTest, APreferredPortIsCom1ElseAUsbAdapterElseTheFallback) {
    struct TCase {
        std::vector<TPortInfo> Ports;
        size_t Index;
    };
    const TCase Cases[] = {
        {{}, 0},
        {{{"/dev/ttyS0", ""}, {"/dev/ttyS1", ""}}, 2},  // no fallback listed: none
        {{{"/dev/ttyS0", ""}, {"Sim", ""}}, 1},
        {{{"/dev/ttyS0", ""}, {"/dev/ttyUSB0", "FT232R USB UART"}, {"Sim", ""}}, 1},
        {{{"/dev/ttyS0", ""}, {"/dev/ttyACM0", ""}, {"/dev/ttyUSB0", ""}, {"Sim", ""}}, 1},
        {{{"/dev/ttyS0", ""}, {"/dev/serial/by-id/usb-FTDI_X-if00-port0", ""}, {"Sim", ""}}, 1},
        {{{"/dev/ttyS0", ""}, {"/dev/ttyS4", "PCI USB Serial"}, {"Sim", ""}}, 1},
        {{{"COM1", "Communications Port"}, {"COM3", "USB Serial Port"}, {"Sim", ""}}, 0},
        {{{"COM3", "USB Serial Port"}, {"com1", ""}, {"Sim", ""}}, 1},  // letter case aside
        {{{"COM2", "Communications Port"}, {"COM4", "USB Serial Port"}, {"Sim", ""}}, 1},
        {{{"COM2", "Communications Port"}, {"Sim", ""}}, 1},
        {{{"COM10", ""}, {"COM11", ""}, {"sim", ""}}, 2},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(PreferredPort(C.Ports, "Sim"), C.Index)
            << C.Ports.size() << " " << (C.Ports.empty() ? "" : C.Ports.front().Name);
}

}  // namespace
