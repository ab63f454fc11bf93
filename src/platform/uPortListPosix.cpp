// The computer's serial ports on Linux, from the tty class of sysfs.

#include "platform/uPortListPosix.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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

std::vector<std::string> ScanSerialPorts(const std::string& SysClassTty, const std::string& DevDir,
                                         const TPortProbe& Probe) {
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
    std::vector<std::string> Paths;
    Paths.reserve(Names.size());
    for (const auto& N : Names) Paths.push_back((fs::path(DevDir) / N).string());
    return Paths;
}

std::vector<std::string> EnumSerialPorts() {
    return ScanSerialPorts("/sys/class/tty", "/dev", Probe8250);
}

}  // namespace kv
