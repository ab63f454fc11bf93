// The port a command uses when none is named.
#include <gtest/gtest.h>

#include "cli/uCli.h"

using namespace kv;  // the program's names

namespace {

TEST(ChooseDefaultPort, StoredPortElseFirstFoundNeverTheSimulatorUnasked) {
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
        {"симулятор", {"/dev/ttyS0"}, true, "Симулятор"},  // the simulator when it is stored
        {"Симулятор", {}, true, "Симулятор"},
        {"COM1", {}, false, ""},  // no port at all: not the simulator in its place
        {"", {}, false, ""},
    };
    for (const TCase& C : Cases) {
        std::string Port;
        std::vector<std::string> Choices = C.Found;
        Choices.push_back("Симулятор");
        EXPECT_EQ(ChooseDefaultPort(C.Stored, Choices, Port), C.Ok) << C.Stored;
        if (C.Ok) {
            EXPECT_EQ(Port, C.Port) << C.Stored;
        }
    }
}

}  // namespace
