// The Linux device scan behind the port list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/uPortList.h"

namespace kv {

// The device path of a port name: a name without "/" is under /dev.
std::string PortDevicePath(const std::string& Name);

// Tells whether a port of the legacy 8250 driver is real hardware (it reports a UART type).
using TPortProbe = std::function<bool(const std::string& DevPath)>;
bool Probe8250(const std::string& DevPath);

// The tty entries of SysClassTty ("/sys/class/tty") that belong to a device with a driver, as
// paths in DevDir ("/dev"), in natural order; 8250 placeholders that Probe rejects are left out.
std::vector<std::string> ScanSerialPorts(const std::string& SysClassTty, const std::string& DevDir,
                                         const TPortProbe& Probe);
// The same ports with the product name of the USB device behind each (its "product", else its
// interface's "interface" text), empty for a port that has none.
std::vector<TPortInfo> ScanSerialPortInfos(const std::string& SysClassTty,
                                           const std::string& DevDir, const TPortProbe& Probe);

}  // namespace kv
