// Port enumeration: natural order and the scan of the tty class for real devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/uPlatform.h"
#include "platform/uPortList.h"

namespace fs = std::filesystem;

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

#ifndef _WIN32
class PortScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
        Root = fs::temp_directory_path() /
               ("kv-portscan-" + std::to_string(::getpid()) + "-" + Info->name());
        fs::remove_all(Root);
        fs::create_directories(Root / "drivers");
        fs::create_directories(Root / "dev");
        fs::create_directories(Root / "tty");
    }
    void TearDown() override { fs::remove_all(Root); }

    // A tty class entry; Driver empty = no device behind it (virtual terminals, ptmx).
    void Entry(const std::string& Name, const std::string& Driver, bool Node = true) {
        const fs::path E = Root / "tty" / Name;
        fs::create_directories(E);
        if (!Driver.empty()) {
            fs::create_directories(Root / "drivers" / Driver);
            fs::create_directories(Root / "devices" / Name);
            fs::create_directory_symlink(Root / "drivers" / Driver,
                                         Root / "devices" / Name / "driver");
            fs::create_directory_symlink(Root / "devices" / Name, E / "device");
        }
        if (Node) std::ofstream(Root / "dev" / Name).put('\n');
    }

    fs::path Root;
};

TEST_F(PortScanTest, RealDevicesOnlyInNaturalOrder) {
    Entry("tty0", "");
    Entry("ptmx", "");
    Entry("console", "");
    Entry("ttyUSB0", "ftdi_sio");
    Entry("ttyS10", "serial");  // a PnP port of another driver: no probe needed
    Entry("ttyS2", "serial8250");
    Entry("ttyS1", "serial8250");
    Entry("ttyS0", "serial8250");        // placeholder: the probe says no
    Entry("ttyS3", "serial8250");        // placeholder
    Entry("ttyACM0", "cdc_acm", false);  // gone from the device folder
    std::vector<std::string> Probed;
    const std::string Dev = (Root / "dev").string();
    auto Probe = [&](const std::string& Path) {
        Probed.push_back(Path);
        return Path == Dev + "/ttyS1" || Path == Dev + "/ttyS2";
    };
    const auto Ports = ScanSerialPorts((Root / "tty").string(), Dev, Probe);
    EXPECT_EQ(Ports, (std::vector<std::string>{Dev + "/ttyS1", Dev + "/ttyS2", Dev + "/ttyS10",
                                               Dev + "/ttyUSB0"}));
    std::sort(Probed.begin(), Probed.end());
    EXPECT_EQ(Probed, (std::vector<std::string>{Dev + "/ttyS0", Dev + "/ttyS1", Dev + "/ttyS2",
                                                Dev + "/ttyS3"}));
}

TEST_F(PortScanTest, MissingClassFolderGivesNoPorts) {
    EXPECT_TRUE(ScanSerialPorts((Root / "none").string(), "/dev", nullptr).empty());
}

TEST(PortListTest, ThisComputersPortsAreDeviceNodesInOrder) {
    const auto Ports = EnumSerialPorts();
    for (const auto& P : Ports) {
        EXPECT_EQ(P.rfind("/dev/", 0), 0u) << P;
        EXPECT_TRUE(fs::exists(P)) << P;
        EXPECT_EQ(P.find("pts"), std::string::npos) << P;
    }
    EXPECT_TRUE(std::is_sorted(Ports.begin(), Ports.end(), NaturalLess));
}
#endif

}  // namespace
