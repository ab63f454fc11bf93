// The computer's own serial ports as the channel's backends: POSIX termios or Win32, chosen by
// the build.
#pragma once

#include <memory>
#include <string>

#include "channel/uSerialPort.h"

namespace kv {

// A backend for a system port name (a path such as /dev/ttyUSB0, or COM3 on Windows).
std::unique_ptr<TSerialPort> CreateSystemPort();
TPortFactory SystemPortFactory();

}  // namespace kv
