// The port list on Linux: the scan of the tty class for real devices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/uPortList.h"
#include "platform/uPortListPosix.h"

using namespace kv;  // the program's names

namespace fs = std::filesystem;

namespace {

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

    // A tty class entry whose device is Device (a folder under Root/devices) with a driver.
    void DeviceEntry(const std::string& Name, const std::string& Device) {
        const fs::path E = Root / "tty" / Name;
        fs::create_directories(E);
        fs::create_directories(Root / "drivers" / "usb");
        fs::create_directories(Root / "devices" / Device);
        fs::create_directory_symlink(Root / "drivers" / "usb",
                                     Root / "devices" / Device / "driver");
        fs::create_directory_symlink(Root / "devices" / Device, E / "device");
        std::ofstream(Root / "dev" / Name).put('\n');
    }
    // A sysfs attribute file under Root/devices.
    void Attribute(const std::string& File, const std::string& Text) {
        fs::create_directories((Root / "devices" / File).parent_path());
        std::ofstream(Root / "devices" / File) << Text << "\n";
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

TEST_F(PortScanTest, EachPortSaysWhatItIsWhenItsUsbDeviceTellsIt) {
    // usb-serial: the tty's device is a child of the interface, whose device has the product.
    DeviceEntry("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0");
    Attribute("usb1/1-1/product", "FT232R USB UART");
    Attribute("usb1/1-1/manufacturer", "FTDI");
    Attribute("usb1/1-1/1-1:1.0/interface", "FT232R interface");
    // cdc_acm: the tty's device is the interface itself.
    DeviceEntry("ttyACM0", "usb1/1-2/1-2:1.0");
    Attribute("usb1/1-2/product", "Arduino Uno");
    // A device with no product name: its interface's text.
    DeviceEntry("ttyACM1", "usb1/1-3/1-3:1.0");
    Attribute("usb1/1-3/1-3:1.0/interface", "CDC Abstract Control Model");
    Entry("ttyS1", "serial");  // a port on the mainboard tells nothing
    const std::string Dev = (Root / "dev").string();
    const auto Ports = ScanSerialPortInfos((Root / "tty").string(), Dev, nullptr);
    EXPECT_EQ(Ports, (std::vector<TPortInfo>{{Dev + "/ttyACM0", "Arduino Uno"},
                                             {Dev + "/ttyACM1", "CDC Abstract Control Model"},
                                             {Dev + "/ttyS1", ""},
                                             {Dev + "/ttyUSB0", "FT232R USB UART"}}));
    EXPECT_EQ(ScanSerialPorts((Root / "tty").string(), Dev, nullptr),
              (std::vector<std::string>{Dev + "/ttyACM0", Dev + "/ttyACM1", Dev + "/ttyS1",
                                        Dev + "/ttyUSB0"}));
}

TEST_F(PortScanTest, MissingClassFolderGivesNoPorts) {
    EXPECT_TRUE(ScanSerialPorts((Root / "none").string(), "/dev", nullptr).empty());
}

TEST(PortListTest, ThisComputersPortsAreDeviceNodesInOrder) {
    std::vector<std::string> Ports;
    for (const TPortInfo& P : ListSerialPorts()) Ports.push_back(P.Name);
    for (const auto& P : Ports) {
        EXPECT_EQ(P.rfind("/dev/", 0), 0u) << P;
        EXPECT_TRUE(fs::exists(P)) << P;
        EXPECT_EQ(P.find("pts"), std::string::npos) << P;
    }
    EXPECT_TRUE(std::is_sorted(Ports.begin(), Ports.end(), NaturalLess));
}

}  // namespace
