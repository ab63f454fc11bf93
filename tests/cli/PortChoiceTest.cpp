// The port a command uses when none is named.
#include <gtest/gtest.h>

#include "cli/uCli.h"
#include "platform/uPortList.h"

using namespace kv;  // the program's names

namespace {

TEST(ChooseDefaultPort, StoredPortElseTheAdapterOrTheFirstNeverTheSimulatorUnasked) {
    struct TCase {
        std::string Stored;
        std::vector<std::string> Found;
        bool Ok;
        std::string Port;
    };
    const TCase Cases[] = {
        {"/dev/ttyUSB1", {"/dev/ttyUSB0", "/dev/ttyUSB1"}, true, "/dev/ttyUSB1"},
        {"com3", {"COM1", "COM3"}, true, "COM3"},          // letter case ignored
        {"COM1", {"/dev/ttyUSB0"}, true, "/dev/ttyUSB0"},  // stored one gone: the first found
        {"", {"/dev/ttyS0"}, true, "/dev/ttyS0"},
        {"", {"/dev/ttyS0", "/dev/ttyUSB0"}, true, "/dev/ttyUSB0"},  // an adapter before a UART
        {"COM9", {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyACM0"}, true, "/dev/ttyACM0"},
        {"симулятор", {"/dev/ttyS0"}, true, "Симулятор"},  // the simulator when it is stored
        {"Симулятор", {}, true, "Симулятор"},
        {"COM1", {}, false, ""},  // no port at all: not the simulator in its place
        {"", {}, false, ""},
    };
    for (const TCase& C : Cases) {
        std::string Port;
        std::vector<TPortInfo> Choices;
        for (const std::string& Name : C.Found) Choices.push_back({Name, {}});
        Choices.push_back({"Симулятор", {}});
        EXPECT_EQ(ChooseDefaultPort(C.Stored, Choices, Port), C.Ok) << C.Stored;
        if (C.Ok) {
            EXPECT_EQ(Port, C.Port) << C.Stored;
        }
    }
}

}  // namespace
