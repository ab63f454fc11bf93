// The computer's serial ports on Linux, from the tty class of sysfs.

#include "platform/uPortListPosix.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/uPortList.h"

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace kv {

namespace fs = std::filesystem;

bool Probe8250(const std::string& DevPath) {
#if defined(__linux__) && defined(TIOCGSERIAL)
    const int Fd = ::open(DevPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) return false;
    serial_struct Info{};
    const bool Real = ::ioctl(Fd, TIOCGSERIAL, &Info) == 0 && Info.type != PORT_UNKNOWN;
    ::close(Fd);
    return Real;
#else
    (void)DevPath;
    return true;
#endif
}

namespace {

// The first line of a sysfs attribute file; empty when there is none.
std::string Attribute(const fs::path& File) {
    std::ifstream In(File);
    std::string Line;
    if (!In || !std::getline(In, Line)) return {};
    return TrimRight(Line, " \t\r\n\v\f");
}

// What the device of a tty entry is: the "product" of the USB device at most two levels above
// the tty's device (the interface of a usb-serial adapter, then the device), else the
// interface's own "interface" text.
std::string DeviceDescription(const fs::path& Entry) {
    std::error_code Ec;
    fs::path Dir = fs::canonical(Entry / "device", Ec);
    if (Ec) return {};
    std::string Interface;
    for (int Level = 0; Level < 3 && !Dir.empty(); ++Level, Dir = Dir.parent_path()) {
        if (std::string Product = Attribute(Dir / "product"); !Product.empty()) return Product;
        if (Interface.empty()) Interface = Attribute(Dir / "interface");
        if (Dir == Dir.root_path()) break;
    }
    return Interface;
}

}  // namespace

std::vector<std::string> ScanSerialPorts(const std::string& SysClassTty, const std::string& DevDir,
                                         const TPortProbe& Probe) {
    std::vector<std::string> Paths;
    for (TPortInfo& P : ScanSerialPortInfos(SysClassTty, DevDir, Probe))
        Paths.push_back(std::move(P.Name));
    return Paths;
}

std::vector<TPortInfo> ScanSerialPortInfos(const std::string& SysClassTty,
                                           const std::string& DevDir, const TPortProbe& Probe) {
    std::vector<std::string> Names;
    std::error_code Ec;
    for (fs::directory_iterator It(SysClassTty, Ec), End; !Ec && It != End; It.increment(Ec)) {
        const fs::path Entry = It->path();
        std::error_code E2;
        const fs::path DriverLink = Entry / "device" / "driver";
        if (!fs::exists(DriverLink, E2)) continue;  // virtual terminals, pseudo-terminals
        const std::string Name = Entry.filename().string();
        const std::string Path = (fs::path(DevDir) / Name).string();
        if (!fs::exists(Path, E2)) continue;
        const std::string DriverName = fs::canonical(DriverLink, E2).filename().string();
        if (DriverName == "serial8250" && !(Probe && Probe(Path))) continue;
        Names.push_back(Name);
    }
    std::sort(Names.begin(), Names.end(), NaturalLess);
    std::vector<TPortInfo> Ports;
    Ports.reserve(Names.size());
    for (const auto& N : Names)
        Ports.push_back(
            {(fs::path(DevDir) / N).string(), DeviceDescription(fs::path(SysClassTty) / N)});
    return Ports;
}

std::string PortDevicePath(const std::string& Name) {
    return Name.find('/') == std::string::npos ? "/dev/" + Name : Name;
}

bool PortPresent(const std::string& Name) {
    std::error_code Ec;
    return !Name.empty() && std::filesystem::exists(PortDevicePath(Name), Ec);
}

std::vector<TPortInfo> ListSerialPorts() {
    return ScanSerialPortInfos("/sys/class/tty", "/dev", Probe8250);
}

}  // namespace kv
