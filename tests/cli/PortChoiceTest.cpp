// The port a command uses when none is named.
#include <gtest/gtest.h>

#include "cli/uCli.h"
#include "platform/uPortList.h"

using namespace kv;  // the program's names

namespace {

TEST(ChooseDefaultPort, StoredPortElseCom1OrTheAdapterNeverAUartOrTheSimulatorUnasked) {
    struct TCase {
        std::string Stored;
        std::vector<std::string> Found;
        bool Ok;
        std::string Port;
    };
    const TCase Cases[] = {
        {"/dev/ttyUSB1", {"/dev/ttyUSB0", "/dev/ttyUSB1"}, true, "/dev/ttyUSB1"},
        {"com3", {"COM1", "COM3"}, true, "COM3"},            // letter case ignored
        {"/dev/ttyS0", {"/dev/ttyS0"}, true, "/dev/ttyS0"},  // a UART when it is the one stored
        {"COM1", {"/dev/ttyUSB0"}, true, "/dev/ttyUSB0"},    // stored one gone: the adapter
        {"", {"COM1", "COM3"}, true, "COM1"},
        {"COM5", {"COM3", "COM1"}, true, "COM1"},  // COM1 before an adapter (COM3 unnamed)
        {"", {"/dev/ttyS0", "/dev/ttyUSB0"}, true, "/dev/ttyUSB0"},  // an adapter, not a UART
        {"COM9", {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyACM0"}, true, "/dev/ttyACM0"},
        {"симулятор", {"/dev/ttyS0"}, true, "Симулятор"},  // the simulator when it is stored
        {"Симулятор", {}, true, "Симулятор"},
        {"", {"/dev/ttyS0"}, false, ""},  // only a UART: where the window starts on the simulator
        {"/dev/ttyUSB0", {"/dev/ttyS0", "/dev/ttyS1"}, false, ""},
        {"", {"COM2"}, false, ""},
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
